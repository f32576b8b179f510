#include "export/biffrecords.h"

#include <bit>
#include <cmath>

namespace BiffRecords {

namespace {

constexpr quint16 CodePageUtf16 = 1200;
constexpr int FirstCustomFormat = 164;
const char* const FontName = "Arial";

void simple(BiffStream& s, quint16 type, quint16 value)
{
    s.begin(type);
    s.u16(value);
    s.end();
}

void font(BiffStream& s, bool bold)
{
    s.begin(0x0031);
    s.u16(200);          // height in twips: 10 points
    s.u16(bold ? 1 : 0); // not italic, not struck out; bit 0 repeats bold for older readers
    s.u16(0x7FFF);       // the window's text colour
    s.u16(bold ? 700 : 400);
    s.u16(0); // no super- or subscript
    s.u8(0);  // not underlined
    s.u8(2);  // family: swiss
    s.u8(0);  // character set: ANSI
    s.u8(0);
    s.shortString(QString::fromLatin1(FontName));
    s.end();
}

void format(BiffStream& s, int id, const QString& pattern)
{
    s.begin(0x041E);
    s.u16(quint16(id));
    s.longString(pattern);
    s.end();
}

enum : quint8 {
    AlignBottom = 0x20,
    AlignCentre = 0x02,
    OwnFormat = 0x04,
    OwnFont = 0x08,
    OwnAlignment = 0x10,
    StyleDefaults = 0xF4,
};

void xf(BiffStream& s, quint16 fontIndex, quint16 formatId, bool style, quint8 alignment, quint8 own)
{
    s.begin(0x00E0);
    s.u16(fontIndex);
    s.u16(formatId);
    // Locked; a style XF has no parent (0xFFF), a cell XF inherits from Normal (0).
    s.u16(style ? 0xFFF5 : 0x0001);
    s.u8(alignment);
    s.u8(0); // no rotation
    s.u8(0); // no indent, left-to-right by context
    s.u8(own);
    s.u32(0);      // no borders
    s.u32(0);      // no border colours, no fill
    s.u16(0x20C0); // pattern colours: the system's foreground and background
    s.end();
}

} // namespace

void writeBof(BiffStream& s, Substream type)
{
    s.begin(Type::Bof);
    s.u16(0x0600); // BIFF8
    s.u16(quint16(type));
    s.u16(0x0DBB); // build
    s.u16(0x07CC); // year
    s.u32(0);
    s.u32(0x06); // lowest BIFF version that can read it
    s.end();
}

void writeEof(BiffStream& s)
{
    s.empty(Type::Eof);
}

void writeGlobalsPreamble(BiffStream& s, int sheetCount)
{
    simple(s, 0x00E1, CodePageUtf16); // INTERFACEHDR
    simple(s, 0x00C1, 0);             // MMS
    s.empty(0x00E2);                  // INTERFACEEND

    // WRITEACCESS: the author's name, padded with blanks to 112 bytes.
    s.begin(0x005C);
    s.longString(QStringLiteral("Tolvane"));
    const int padding = 112 - s.recordSize();
    s.bytes(QByteArray(padding, ' ').constData(), padding);
    s.end();

    simple(s, 0x0042, CodePageUtf16); // CODEPAGE
    simple(s, 0x0161, 0);             // DSF
    s.begin(0x013D);                  // TABID
    for (int i = 0; i < sheetCount && s.recordSize() + 2 <= BiffStream::MaxRecordData; ++i)
        s.u16(quint16(i + 1));
    s.end();
    simple(s, 0x0019, 0); // WINDOWPROTECT
    simple(s, 0x0012, 0); // PROTECT
    simple(s, 0x0013, 0); // PASSWORD
    simple(s, 0x01AF, 0); // PROT4REV
    simple(s, 0x01BC, 0); // PROT4REVPASS

    s.begin(0x003D); // WINDOW1
    s.u16(0);
    s.u16(0);
    s.u16(15000); // size in twips
    s.u16(9000);
    s.u16(0x0038); // scroll bars and sheet tabs shown
    s.u16(0);      // active sheet
    s.u16(0);      // first tab shown
    s.u16(1);      // one sheet selected
    s.u16(600);    // tab bar width, per mille
    s.end();

    simple(s, 0x0040, 0); // BACKUP
    simple(s, 0x008D, 0); // HIDEOBJ
    simple(s, 0x0022, 0); // DATE1904: dates count from 1900
    simple(s, 0x000E, 1); // CALCPRECISION
    simple(s, 0x01B7, 0); // REFRESHALL
    simple(s, 0x00DA, 0); // BOOKBOOL
}

void writeStyles(BiffStream& s, const QStringList& numberFormats)
{
    // Font 4 does not exist in BIFF: the fifth FONT record is font 5, the bold one.
    for (int i = 0; i < 4; ++i)
        font(s, false);
    font(s, true);
    constexpr quint16 BoldFont = 5;

    format(s, FirstCustomFormat, QStringLiteral("yyyy-mm-dd hh:mm:ss"));
    format(s, FirstCustomFormat + 1, QStringLiteral("yyyy-mm-dd"));
    format(s, FirstCustomFormat + 2, QStringLiteral("hh:mm:ss"));
    constexpr int FirstNumberFormat = FirstCustomFormat + 3;
    for (qsizetype i = 0; i < numberFormats.size(); ++i)
        format(s, FirstNumberFormat + int(i), numberFormats[i]);

    xf(s, 0, 0, true, AlignBottom, 0); // Normal
    for (int i = 1; i < 15; ++i)
        xf(s, 0, 0, true, AlignBottom, StyleDefaults);
    xf(s, 0, 0, false, AlignBottom, 0);                                           // General
    xf(s, 0, FirstCustomFormat, false, AlignBottom, OwnFormat);                   // DateTime
    xf(s, 0, FirstCustomFormat + 1, false, AlignBottom, OwnFormat);               // Date
    xf(s, 0, FirstCustomFormat + 2, false, AlignBottom, OwnFormat);               // Time
    xf(s, BoldFont, 0, false, AlignBottom, OwnFont);                              // Caption
    xf(s, BoldFont, 0, false, AlignBottom | AlignCentre, OwnFont | OwnAlignment); // Band
    for (qsizetype i = 0; i < numberFormats.size(); ++i)
        xf(s, 0, quint16(FirstNumberFormat + i), false, AlignBottom, OwnFormat);

    s.begin(0x0293); // STYLE: Normal, built in, on XF 0
    s.u16(0x8000);
    s.u8(0);
    s.u8(0xFF);
    s.end();
}

qsizetype writeBoundSheet(BiffStream& s, const QString& name)
{
    s.begin(Type::BoundSheet);
    const qsizetype position = s.size();
    s.u32(0);
    s.u8(0); // visible
    s.u8(0); // worksheet
    s.shortString(name);
    s.end();
    return position;
}

void writeSheetPreamble(BiffStream& s, const QList<int>& columnWidths, const CellRange& used)
{
    simple(s, 0x000D, 1);   // CALCMODE: automatic
    simple(s, 0x000C, 100); // CALCCOUNT
    simple(s, 0x000F, 1);   // REFMODE: A1
    simple(s, 0x0011, 0);   // ITERATION
    s.begin(0x0010);        // DELTA
    s.f64(0.001);
    s.end();
    simple(s, 0x005F, 1); // SAVERECALC
    simple(s, 0x002A, 0); // PRINTHEADERS
    simple(s, 0x002B, 0); // PRINTGRIDLINES
    simple(s, 0x0082, 1); // GRIDSET
    s.begin(0x0080);      // GUTS: no outline
    s.zeros(8);
    s.end();
    s.begin(0x0225); // DEFAULTROWHEIGHT
    s.u16(0);
    s.u16(255);
    s.end();
    simple(s, 0x0081, 0x04C1); // WSBOOL
    simple(s, 0x0055, 8);      // DEFCOLWIDTH

    for (int c = 0; c < columnWidths.size(); ++c) {
        s.begin(0x007D); // COLINFO
        s.u16(quint16(c));
        s.u16(quint16(c));
        s.u16(quint16(qBound(1, columnWidths[c], 255) * 256));
        s.u16(Xf::General);
        s.u16(0);
        s.u16(0);
        s.end();
    }

    s.begin(0x0200); // DIMENSIONS: first used row and column, last ones plus one
    const bool any = used.lastRow >= used.firstRow && used.lastColumn >= used.firstColumn;
    s.u32(any ? quint32(used.firstRow) : 0);
    s.u32(any ? quint32(used.lastRow + 1) : 0);
    s.u16(any ? quint16(used.firstColumn) : 0);
    s.u16(any ? quint16(used.lastColumn + 1) : 0);
    s.u16(0);
    s.end();
}

void writeSheetWindow(BiffStream& s, bool selected)
{
    s.begin(0x023E); // WINDOW2
    // Grid lines, headings, zeros, default header colour, outline symbols; the
    // selected sheet is also the one shown.
    s.u16(selected ? 0x06B6 : 0x00B6);
    s.u16(0);  // top row
    s.u16(0);  // left column
    s.u16(64); // heading colour: automatic
    s.u16(0);
    s.u16(0); // page-break preview zoom: default
    s.u16(0); // normal zoom: default
    s.u16(0);
    s.u16(0);
    s.end();
}

void writeMergedCells(BiffStream& s, const QList<CellRange>& ranges)
{
    constexpr int PerRecord = 1026;
    for (qsizetype first = 0; first < ranges.size(); first += PerRecord) {
        const qsizetype count = qMin<qsizetype>(PerRecord, ranges.size() - first);
        s.begin(0x00E5);
        s.u16(quint16(count));
        for (qsizetype i = first; i < first + count; ++i) {
            s.u16(quint16(ranges[i].firstRow));
            s.u16(quint16(ranges[i].lastRow));
            s.u16(quint16(ranges[i].firstColumn));
            s.u16(quint16(ranges[i].lastColumn));
        }
        s.end();
    }
}

// Every cell record starts with its row, column and format.
static void beginCell(BiffStream& s, quint16 type, int row, int column, quint16 xf)
{
    s.begin(type);
    s.u16(quint16(row));
    s.u16(quint16(column));
    s.u16(xf);
}

void writeNumber(BiffStream& s, int row, int column, quint16 xf, double value)
{
    beginCell(s, Type::Number, row, column, xf);
    s.f64(value);
    s.end();
}

void writeLabel(BiffStream& s, int row, int column, quint16 xf, quint32 stringIndex)
{
    beginCell(s, Type::LabelSst, row, column, xf);
    s.u32(stringIndex);
    s.end();
}

void writeBool(BiffStream& s, int row, int column, quint16 xf, bool value)
{
    beginCell(s, Type::BoolErr, row, column, xf);
    s.u8(value ? 1 : 0);
    s.u8(0); // a Boolean, not an error
    s.end();
}

double decodeRk(quint32 rk)
{
    double value;
    if (rk & 2)
        value = double(qint32(rk) >> 2);
    else
        value = std::bit_cast<double>(quint64(rk & 0xFFFFFFFCu) << 32);
    return (rk & 1) ? value / 100.0 : value;
}

bool encodeRk(double value, quint32& rk)
{
    if (!std::isfinite(value))
        return false;
    constexpr double Limit = 536870912.0; // 2^29: the 30-bit integer range
    const auto tryInteger = [&](double v, quint32 flag) {
        if (v != std::floor(v) || v < -Limit || v >= Limit)
            return false;
        const quint32 candidate = (quint32(qint32(v)) << 2) | 2u | flag;
        if (decodeRk(candidate) != value)
            return false;
        rk = candidate;
        return true;
    };
    const auto tryFloat = [&](double v, quint32 flag) {
        const quint64 bits = std::bit_cast<quint64>(v);
        if (bits & 0x3FFFFFFFFull)
            return false;
        const quint32 candidate = quint32(bits >> 32) | flag;
        if (decodeRk(candidate) != value)
            return false;
        rk = candidate;
        return true;
    };
    return tryInteger(value, 0) || tryFloat(value, 0) || tryInteger(value * 100.0, 1) ||
           tryFloat(value * 100.0, 1);
}

} // namespace BiffRecords
