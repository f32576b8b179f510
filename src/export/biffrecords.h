#pragma once

#include "export/biffstream.h"

#include <QList>
#include <QString>
#include <QStringList>

// The BIFF8 records of the workbooks we write: the fixed parts of the globals and of
// each worksheet, and the cell records.
namespace BiffRecords {

namespace Type {
constexpr quint16 Bof = 0x0809;
constexpr quint16 Eof = 0x000A;
constexpr quint16 Continue = 0x003C;
constexpr quint16 BoundSheet = 0x0085;
constexpr quint16 Sst = 0x00FC;
constexpr quint16 ExtSst = 0x00FF;
constexpr quint16 Number = 0x0203;
constexpr quint16 Rk = 0x027E;
constexpr quint16 MulRk = 0x00BD;
constexpr quint16 LabelSst = 0x00FD;
constexpr quint16 BoolErr = 0x0205;
} // namespace Type

// Cell formats written by writeStyles(): the first 15 are the style XFs every workbook
// carries, 15 the plain cell format; the number formats follow from FirstNumber on.
namespace Xf {
constexpr quint16 General = 15;
constexpr quint16 DateTime = 16;
constexpr quint16 Date = 17;
constexpr quint16 Time = 18;
constexpr quint16 Caption = 19;
constexpr quint16 Band = 20;
constexpr quint16 FirstNumber = 21;
} // namespace Xf

enum class Substream : quint16 { Globals = 0x0005, Worksheet = 0x0010 };

void writeBof(BiffStream& s, Substream type);
void writeEof(BiffStream& s);

// Globals, in file order: the preamble up to WINDOW1 and its companions, the fonts,
// number formats, XFs and the Normal style. Each of numberFormats (Excel notation, such
// as "#,##0.00") gets the cell format Xf::FirstNumber + its index.
void writeGlobalsPreamble(BiffStream& s, int sheetCount);
void writeStyles(BiffStream& s, const QStringList& numberFormats = {});
// BOUNDSHEET8 with a zero stream position; returns where to patch the position.
qsizetype writeBoundSheet(BiffStream& s, const QString& name);

// Worksheet records before the cells: calculation settings, column widths (in
// characters) and the used range.
struct CellRange {
    int firstRow = 0;
    int lastRow = -1; // -1: no cells
    int firstColumn = 0;
    int lastColumn = -1;
};
void writeSheetPreamble(BiffStream& s, const QList<int>& columnWidths, const CellRange& used);
// The sheet's window settings; the first sheet is the selected one.
void writeSheetWindow(BiffStream& s, bool selected);
void writeMergedCells(BiffStream& s, const QList<CellRange>& ranges);

void writeNumber(BiffStream& s, int row, int column, quint16 xf, double value);
void writeLabel(BiffStream& s, int row, int column, quint16 xf, quint32 stringIndex);
void writeBool(BiffStream& s, int row, int column, quint16 xf, bool value);

// The 30-bit RK form of a number, when it holds the number exactly.
bool encodeRk(double value, quint32& rk);
double decodeRk(quint32 rk);

} // namespace BiffRecords
