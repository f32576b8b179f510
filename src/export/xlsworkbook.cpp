/*
 * Writes tables as a BIFF8 workbook stream inside a compound file. planSheets splits each table
 * into sheets of at most MaxSheetRows rows, counting the header rows, and gives each a unique
 * name. write() builds every sheet's stream first, which fills the shared string table, then the
 * globals stream with its styles, sheet entries and string table. Last it patches each sheet entry
 * with the byte offset of that sheet's stream. In each data row, numbers that can be packed are
 * buffered by RowWriter so that neighbouring cells share one record.
 */
#include "export/xlsworkbook.h"

#include "export/biffrecords.h"
#include "export/compoundfile.h"
#include "export/exportfile.h"
#include "export/exportvalue.h"
#include "export/sharedstrings.h"
#include "settings/tolvaneerror.h"

#include <QDateTime>
#include <QSet>
#include <QVarLengthArray>

namespace XlsWorkbook {

namespace {

using namespace BiffRecords;

// Excel's limit on a sheet name's length; uniqueName cuts the base so a " (n)" suffix still fits.
constexpr int MaxSheetName = 31;
// Column widths are judged from the captions and this many rows.
constexpr int WidthSampleRows = 500;

// One worksheet: a slice of a table's rows under the table's captions.
struct Sheet {
    QString name;
    const ExportTable* table = nullptr;
    int firstRow = 0;
    int rowCount = 0;
};

// One caption row, plus a row above it for band captions when the table has bands.
int headerRows(const ExportTable& table)
{
    return table.bands.isEmpty() ? 1 : 2;
}

// Trims, then replaces each forbidden or control character with '_', so "Q1/Q2: x" becomes "Q1_Q2_
// x". An apostrophe at either end is replaced the same way. Length is left to uniqueName.
QString cleanSheetName(const QString& title)
{
    QString name = title.trimmed();
    for (QChar& c : name) {
        if (QStringView(u"[]:*?/\\").contains(c) || c.unicode() < 0x20)
            c = QLatin1Char('_');
    }
    if (name.startsWith(QLatin1Char('\'')))
        name[0] = QLatin1Char('_');
    if (name.endsWith(QLatin1Char('\'')))
        name[name.size() - 1] = QLatin1Char('_');
    return name;
}

// Excel compares sheet names without regard to case; the name with " (n)" appended
// is cut so that it still fits into 31 characters.
QString uniqueName(const QString& base, int number, QSet<QString>& taken)
{
    // Starts at the part number, so a table's second part tries " (2)" first. With a 31-character
    // base and n = 2, the 4-character suffix cuts the base to 27. The trim drops a space left at
    // the cut.
    for (int n = number;; ++n) {
        const QString suffix = n > 1 ? QStringLiteral(" (%1)").arg(n) : QString();
        const QString name = base.left(MaxSheetName - suffix.size()).trimmed() + suffix;
        // The case-folded form is both checked and stored, so "Load" and "LOAD" count as the same
        // name.
        if (!taken.contains(name.toCaseFolded())) {
            taken.insert(name.toCaseFolded());
            return name;
        }
    }
}

QList<Sheet> planSheets(const QList<ExportTable>& tables)
{
    QList<Sheet> sheets;
    QSet<QString> taken;
    for (qsizetype t = 0; t < tables.size(); ++t) {
        const ExportTable& table = tables[t];
        // Checked before any sheet is planned, so an over-wide table fails before anything is
        // written.
        if (table.columnCount() > MaxSheetColumns)
            throw TolvaneError(QStringLiteral("The grid has %1 columns; a worksheet holds at most %2.")
                                   .arg(table.columnCount())
                                   .arg(MaxSheetColumns));
        QString base = cleanSheetName(table.title);
        // The fallback uses the table's 1-based position, so an untitled third table becomes
        // "Sheet3".
        if (base.isEmpty())
            base = QStringLiteral("Sheet%1").arg(t + 1);
        // Example: 100000 rows under one caption row give a sheet of 65535 rows and a second one
        // of 34465 rows.
        const int perSheet = MaxSheetRows - headerRows(table);
        const int rows = table.rowCount();
        int part = 1;
        int first = 0;
        // do-while, so a table with no rows still gets one sheet holding only its captions.
        do {
            const int count = qMin(perSheet, rows - first);
            sheets.append({uniqueName(base, part, taken), &table, first, count});
            first += count;
            ++part;
        } while (first < rows);
    }
    return sheets;
}

// Days since 30 December 1899, the day Excel's serial numbers count from (as long as
// the date is after February 1900, where Excel counts a 29 February that never was).
bool serialDate(const QDate& date, const QTime& time, double& serial)
{
    static const QDate epoch(1899, 12, 30);
    static const QDate firstExact(1900, 3, 1);
    // Earlier dates return false; the caller then writes them as text.
    if (date < firstExact)
        return false;
    // Example: 1 March 1900 at 12:00 is 61 days after the epoch plus half a day, which gives 61.5.
    serial = double(epoch.daysTo(date)) + time.msecsSinceStartOfDay() / 86400000.0;
    return true;
}

// The number formats the tables' columns ask for, each once, in the order first met.
QStringList numberFormats(const QList<ExportTable>& tables)
{
    // A workbook holds about 4000 cell formats; no grid comes near this.
    constexpr int MaxNumberFormats = 1000;
    // Formats past the cap are not listed, so numberXfs gives their columns the General format.
    QStringList formats;
    for (const ExportTable& table : tables)
        for (const ExportColumn& column : table.columns())
            if (!column.numberFormat.isEmpty() && !formats.contains(column.numberFormat) &&
                formats.size() < MaxNumberFormats)
                formats.append(column.numberFormat);
    return formats;
}

// The cell format of each column's numbers.
QList<quint16> numberXfs(const ExportTable& table, const QStringList& formats)
{
    QList<quint16> xfs;
    for (const ExportColumn& column : table.columns()) {
        // A column's format at index i maps to cell format FirstNumber + i. For example, with
        // ["0.00", "#,##0"], a "#,##0" column gets FirstNumber + 1.
        const qsizetype i = column.numberFormat.isEmpty() ? -1 : formats.indexOf(column.numberFormat);
        xfs.append(i < 0 ? Xf::General : quint16(Xf::FirstNumber + i));
    }
    return xfs;
}

// A number cell's value and format, or false when the value is not a number. Numbers
// take their column's format (numberXf).
bool numericCell(const QVariant& value, ValueKind kind, quint16 numberXf, double& number, quint16& xf)
{
    // Integers and reals take the column's format; date and time kinds take fixed formats.
    switch (kind) {
    case ValueKind::Integer:
    case ValueKind::Real:
        number = value.toDouble();
        xf = numberXf;
        return true;
    case ValueKind::DateTime: {
        const QDateTime dt = value.toDateTime();
        xf = Xf::DateTime;
        // For a date before March 1900 this returns false. The xf set above is then unused, and
        // the cell is written as text.
        return serialDate(dt.date(), dt.time(), number);
    }
    case ValueKind::Date:
        xf = Xf::Date;
        return serialDate(value.toDate(), QTime(0, 0), number);
    case ValueKind::Time:
        // A time is a fraction of a day, so 06:00 gives 0.25.
        number = value.toTime().msecsSinceStartOfDay() / 86400000.0;
        xf = Xf::Time;
        return true;
    default:
        return false;
    }
}

int widthOf(const QVariant& value)
{
    const ValueKind kind = valueKind(value);
    switch (kind) {
    case ValueKind::Empty:
        return 0;
    case ValueKind::DateTime:
        return 19;
    case ValueKind::Date:
        return 10;
    case ValueKind::Time:
        return 8;
    default:
        // Other kinds are measured by their text, at most 60 characters.
        return int(qMin<qsizetype>(valueText(value, kind).size(), 60));
    }
}

QList<int> columnWidths(const Sheet& sheet)
{
    const ExportTable& table = *sheet.table;
    QList<int> widths;
    for (int c = 0; c < table.columnCount(); ++c) {
        // Captions are bold, so give them a character more.
        int width = int(table.columns()[c].caption.size()) + 1;
        // Only the first WidthSampleRows rows of this sheet's own slice are read.
        const int last = sheet.firstRow + qMin(sheet.rowCount, WidthSampleRows);
        for (int r = sheet.firstRow; r < last; ++r)
            width = qMax(width, widthOf(table.value(r, c)));
        // Two characters of padding, kept between 6 and 60. For example, caption "Id" with short
        // values gives 3 + 2 = 5, which is raised to 6.
        widths.append(qBound(6, width + 2, 60));
    }
    return widths;
}

// Consecutive RK cells of one row go out as one MULRK record.
class RowWriter final {
public:
    // Buffers the run for one row. The destructor flushes it, so a run still open at the row's end
    // is written when the writer goes out of scope.
    RowWriter(BiffStream& s, int row)
        : m_s(s)
        , m_row(row)
    {}
    ~RowWriter() { flush(); }
    Q_DISABLE_COPY_MOVE(RowWriter)

    void number(int column, quint16 xf, double value)
    {
        quint32 rk;
        // A value with no RK form ends the current run and goes out at once as a full number
        // record.
        if (!encodeRk(value, rk)) {
            flush();
            writeNumber(m_s, m_row, column, xf, value);
            return;
        }
        // Only adjacent columns share a run. For example, columns 2, 3 and 5 go out as a MULRK for
        // 2 to 3, then a new run for 5.
        if (!m_run.isEmpty() && m_run.last().column != column - 1)
            flush();
        m_run.append({column, xf, rk});
    }

    void flush()
    {
        // A run of one is written as an RK record. A longer run becomes one MULRK holding the
        // first column, each cell's format and value, then the last column.
        if (m_run.size() == 1) {
            m_s.begin(Type::Rk);
            m_s.u16(quint16(m_row));
            m_s.u16(quint16(m_run[0].column));
            m_s.u16(m_run[0].xf);
            m_s.u32(m_run[0].rk);
            m_s.end();
        } else if (m_run.size() > 1) {
            m_s.begin(Type::MulRk);
            m_s.u16(quint16(m_row));
            m_s.u16(quint16(m_run[0].column));
            for (const Rk& r : m_run) {
                m_s.u16(r.xf);
                m_s.u32(r.rk);
            }
            m_s.u16(quint16(m_run.last().column));
            m_s.end();
        }
        m_run.clear();
    }

private:
    struct Rk {
        int column;
        quint16 xf;
        quint32 rk;
    };
    BiffStream& m_s;
    int m_row;
    // Holds 64 cells in place and grows beyond that for wider rows.
    QVarLengthArray<Rk, 64> m_run;
};

// Empty text makes no cell. Text is cut to MaxCellText before it enters the string table, so texts
// that agree up to the cut share one entry.
void writeText(BiffStream& s, SharedStrings& strings, int row, int column, quint16 xf, const QString& text)
{
    if (!text.isEmpty())
        writeLabel(s, row, column, xf, strings.add(text.left(MaxCellText)));
}

QByteArray sheetStream(const Sheet& sheet, bool selected, SharedStrings& strings, const QStringList& formats)
{
    const ExportTable& table = *sheet.table;
    const int header = headerRows(table);
    const int columns = table.columnCount();
    const QList<quint16> numberXf = numberXfs(table, formats);

    BiffStream s;
    // Reserves about 10 bytes per cell plus room for the other records.
    s.reserve(qsizetype(sheet.rowCount) * columns * 10 + 4096);
    writeBof(s, Substream::Worksheet);
    CellRange used;
    // The used range covers the header and data rows. For example, 2 header rows and 10 data rows
    // give rows 0 to 11. With no columns the range stays at its default.
    if (columns > 0)
        used = {0, header + sheet.rowCount - 1, 0, columns - 1};
    writeSheetPreamble(s, columnWidths(sheet), used);

    QList<CellRange> merged;
    if (header == 2) {
        for (const ExportBand& band : table.bands) {
            // Band columns are clipped to the table. A band wholly outside it is skipped, and a
            // one-column band gets a caption but no merge.
            const int first = qMax(0, band.firstColumn);
            const int last = qMin(columns - 1, band.firstColumn + band.columnCount - 1);
            if (first > last)
                continue;
            writeText(s, strings, 0, first, Xf::Band, band.caption);
            if (last > first)
                merged.append({0, 0, first, last});
        }
    }
    for (int c = 0; c < columns; ++c)
        writeText(s, strings, header - 1, c, Xf::Caption, table.columns()[c].caption);

    // Data rows start below the header. Each iteration makes its own RowWriter, which flushes when
    // the iteration ends.
    for (int r = 0; r < sheet.rowCount; ++r) {
        const int row = header + r;
        RowWriter cells(s, row);
        for (int c = 0; c < columns; ++c) {
            const QVariant value = table.value(sheet.firstRow + r, c);
            const ValueKind kind = valueKind(value);
            double number;
            quint16 xf;
            if (kind == ValueKind::Empty) {
                // Every non-number cell flushes first, so the buffered numbers to its left are
                // written before this cell's record.
                cells.flush();
            } else if (numericCell(value, kind, numberXf[c], number, xf)) {
                cells.number(c, xf, number);
            } else if (kind == ValueKind::Bool) {
                cells.flush();
                writeBool(s, row, c, Xf::General, value.toBool());
            } else {
                // Text, bytes, and dates before March 1900, which Excel cannot hold as dates.
                cells.flush();
                writeText(s, strings, row, c, Xf::General, valueText(value, kind));
            }
        }
    }

    writeSheetWindow(s, selected);
    writeMergedCells(s, merged);
    writeEof(s);
    return s.take();
}

} // namespace

// "/d/run.csv" gives "/d/run.xls". For "a.b/report" the last dot comes before the last slash, so
// the result is "a.b/report.xls".
QString fileName(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const qsizetype slash = qMax(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    const QString stem = dot > slash ? name.left(dot) : name;
    return stem + QStringLiteral(".xls");
}

// Uses the same planSheets as write(), so the names match, and an over-wide table throws here too.
QStringList sheetNames(const QList<ExportTable>& tables)
{
    QStringList names;
    for (const Sheet& sheet : planSheets(tables))
        names.append(sheet.name);
    return names;
}

void write(QIODevice& out, const QList<ExportTable>& tables)
{
    // A workbook holds at least one sheet.
    const QList<ExportTable> source = tables.isEmpty() ? QList<ExportTable>(1) : tables;
    // An empty list becomes one default table, so the workbook still has one sheet.
    const QList<Sheet> sheets = planSheets(source);

    // The sheets come first: they fill the string table the globals carry.
    SharedStrings strings;
    const QStringList formats = numberFormats(source);
    // Slot 0 holds the globals stream, which is built after the sheets; sheet i goes into slot i +
    // 1.
    QList<QByteArray> parts(1);
    for (qsizetype i = 0; i < sheets.size(); ++i)
        parts.append(sheetStream(sheets[i], i == 0, strings, formats));

    BiffStream globals;
    writeBof(globals, Substream::Globals);
    writeGlobalsPreamble(globals, int(sheets.size()));
    writeStyles(globals, formats);
    QList<qsizetype> positions;
    for (const Sheet& sheet : sheets)
        positions.append(writeBoundSheet(globals, sheet.name));
    // Written only after every sheet has added its texts.
    strings.write(globals);
    writeEof(globals);

    // Each BOUNDSHEET8 gives where its worksheet's BOF begins in the stream.
    qint64 offset = globals.size();
    for (qsizetype i = 0; i < sheets.size(); ++i) {
        globals.patchU32(positions[i], quint32(offset));
        offset += parts[i + 1].size();
    }
    parts[0] = globals.take();
    // The globals and all sheets form the single "Workbook" stream of the compound file.
    CompoundFile::write(out, QStringLiteral("Workbook"), parts);
}

QString write(const QString& name, const QList<ExportTable>& tables)
{
    const QString path = fileName(name);
    ExportFile::write(path, [&tables](QIODevice& out) { write(out, tables); });
    return path;
}

} // namespace XlsWorkbook
