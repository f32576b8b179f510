// The file writers on their own: what check_readback.py does not see from outside.
#include "export/biffrecords.h"
#include "export/chartpicturefile.h"
#include "export/csvfile.h"
#include "export/exporttable.h"
#include "export/plantextfile.h"
#include "export/tablefromstore.h"
#include "export/xlsworkbook.h"
#include "fixturetables.h"
#include "sampling/memtable.h"
#include "sampling/sampleschema.h"
#include "settings/tolvaneerror.h"

#include <QBuffer>
#include <QDir>
#include <QImageReader>
#include <QPainter>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cmath>
#include <limits>

// Each private slot is one test; a slot ending in _data fills the table of rows that QTest runs
// the slot of the same name with, once per row.
class TestExportFiles final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // RK is the compact BIFF number cell: a 30-bit signed integer or the top 30 bits of a double,
    // either one optionally divided by 100. The rows mark which values that form holds exactly.
    void rkNumbers_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("fits");
        QTest::newRow("zero") << 0.0 << true;
        QTest::newRow("negative integer") << -70000.0 << true;
        // 2^29 - 1 is the largest positive 30-bit signed integer.
        QTest::newRow("largest 30-bit integer") << 536870911.0 << true;
        // 2^29 no longer fits as an integer, but a power of two has no low mantissa bits, so the
        // truncated double still holds it exactly.
        QTest::newRow("power of two beyond") << 536870912.0 << true;
        // 0.1 fits as the integer 10 with the divide-by-100 flag set; -12.34 fits the same way as
        // -1234.
        QTest::newRow("hundredths") << 0.1 << true;
        QTest::newRow("negative hundredths") << -12.34 << true;
        // 12.5 needs only a few mantissa bits, so the truncated-double form holds it exactly.
        QTest::newRow("short binary fraction") << 12.5 << true;
        // 3.14159 times 100 is still not whole, and its mantissa needs the low bits that the
        // format drops.
        QTest::newRow("long fraction") << 3.14159 << false;
        QTest::newRow("large integer") << 123456789012.0 << false;
        QTest::newRow("tiny") << 1e-300 << false;
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << false;
    }
    // encodeRk reports whether the value fits, and only then is rk meaningful; decoding it must
    // give back the exact value, not a near one.
    void rkNumbers()
    {
        QFETCH(double, value);
        QFETCH(bool, fits);
        quint32 rk = 0;
        QCOMPARE(BiffRecords::encodeRk(value, rk), fits);
        if (fits)
            QCOMPARE(BiffRecords::decodeRk(rk), value);
    }

    // The extension is written in lower case whatever case was given, and one is appended when it
    // is missing; the dot in the folder name /e.d is not taken for an extension.
    void workbookNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("extension given upper case")
            << "/e/March 07  2014/H - I_Table.07 March 2014 at 9.05.09 PM.XLS"
            << "/e/March 07  2014/H - I_Table.07 March 2014 at 9.05.09 PM.xls";
        QTest::newRow("fragmentation") << "/e/H_Fragmentation .07 March 2014 at 9.05.09 PM.XLS"
                                       << "/e/H_Fragmentation .07 March 2014 at 9.05.09 PM.xls";
        QTest::newRow("no extension") << "/e.d/name"
                                      << "/e.d/name.xls";
    }
    void workbookNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(XlsWorkbook::fileName(name), expected);
    }

    void sheetNames()
    {
        // 70000 rows are more than one sheet takes, so this table yields two sheets and the
        // expected list has six names for five tables.
        ExportTable a = FixtureTables::longTable(70000);
        a.title = QStringLiteral("Wait [stats]: a/b?*\\ and a name far too long for a sheet");
        ExportTable b;
        b.title = QStringLiteral("'Quoted'");
        ExportTable c;
        c.title = QStringLiteral("quoted'");
        ExportTable d;
        // quoted' and QUOTED' clash once case is ignored, so the second one gets the suffix.
        d.title = QStringLiteral("QUOTED'");
        const QStringList names = XlsWorkbook::sheetNames({a, b, c, d, ExportTable()});
        QCOMPARE(names, QStringList({"Wait _stats__ a_b___ and a name", "Wait _stats__ a_b___ and a (2)",
                                     "_Quoted_", "quoted_", "QUOTED_ (2)", "Sheet5"}));
    }

    // 300 columns are more than a sheet can hold, so the write must fail before the target is
    // touched: the old bytes stay, and no temporary file is left in the folder.
    void tooManyColumnsLeavesTheOldFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("t.xls");
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();

        QStringList fields;
        for (int i = 0; i < 300; ++i)
            fields.append(QStringLiteral("c%1").arg(i));
        // One row of 300 ones under the 300 field names.
        const ExportTable wide = ExportTable::fromRows(fields, {QVariantList(300, 1)});
        QVERIFY_THROWS_EXCEPTION(TolvaneError, XlsWorkbook::write(path, {wide}));
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("old"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"t.xls"});
    }

    // A plain file named day stands where the folder must go, so the folder cannot be created. The
    // message must begin with the full path, and nothing besides the blocker may be left behind.
    void unwritableFolderNamesTheFile()
    {
        QTemporaryDir dir;
        QFile blocker(dir.filePath("day"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString path = dir.filePath("day/x.CSV");
        try {
            CsvFile::write(path, FixtureTables::plain());
            QFAIL("no error");
        } catch (const TolvaneError& e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("Cannot create file \"%1\". ").arg(path)),
                     qPrintable(e.message()));
        }
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"day"});
    }

    // Small workbooks live in the mini stream. A workbook of 40000 rows needs so many FAT sectors
    // that the header cannot list them all, and DIFAT sectors take over.
    void workbookIsACompoundFile_data()
    {
        QTest::addColumn<int>("rows");
        QTest::newRow("small: in the mini stream") << 3;
        QTest::newRow("large: listed by DIFAT sectors") << 40000;
    }
    void workbookIsACompoundFile()
    {
        QFETCH(int, rows);
        QBuffer buffer;
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        XlsWorkbook::write(buffer, {FixtureTables::longTable(rows)});
        const QByteArray bytes = buffer.data();
        // A compound file is a whole number of 512-byte sectors, and it starts with the compound
        // file signature.
        QCOMPARE(bytes.size() % 512, 0);
        QCOMPARE(bytes.left(8), QByteArray::fromHex("D0CF11E0A1B11AE1"));
        // Reads a little-endian 32-bit header field at a byte offset; offsets 44, 64 and 72 hold
        // the FAT, mini FAT and DIFAT sector counts.
        const auto u32 = [&bytes](int at) { return qFromLittleEndian<quint32>(bytes.constData() + at); };
        // A 512-byte FAT sector lists 128 four-byte entries. The check below counts sectors
        // without the header, hence size / 512 - 1.
        const quint32 fatSectors = u32(44);
        const quint32 difatSectors = u32(72);
        // The FAT covers every sector of the file.
        QVERIFY(qint64(fatSectors) * 128 >= bytes.size() / 512 - 1);
        // The header itself lists up to 109 FAT sectors, so DIFAT sectors must appear exactly when
        // there are more than that.
        QCOMPARE(difatSectors > 0, fatSectors > 109);
        QCOMPARE(u32(64) > 0, rows < 10); // mini FAT sectors only for the small workbook
        // The 40000-row case must be large enough to pass the 109 mark.
        if (rows > 10)
            QVERIFY(difatSectors > 0);
    }

    // Every text field, header included, is quoted with its inner quotes doubled, and numbers stay
    // bare. Each record ends in CRLF, and the comma inside x,"y" is kept within the quotes.
    void csvFollowsRfc4180()
    {
        const ExportTable table = ExportTable::fromRows({"a", "b\"c"}, {{QStringLiteral("x,\"y\""), 2.5}});
        QBuffer buffer;
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        CsvFile::write(buffer, table);
        QCOMPARE(buffer.data(), QByteArray("\"a\",\"b\"\"c\"\r\n\"x,\"\"y\"\"\",2.5\r\n"));
    }

    // Plan text is written as UTF-8 with CRLF line ends: a lone LF, a CRLF and a lone CR each
    // become one CRLF. A declared utf-16 encoding is rewritten to utf-8 to match the bytes.
    void planText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("line ends") << "<a>\n<b/>\r\n<c/>\r</a>" << QByteArray("<a>\r\n<b/>\r\n<c/>\r\n</a>");
        QTest::newRow("utf-16 declaration")
            << "<?xml version=\"1.0\" encoding=\"utf-16\"?>\n<ShowPlanXML/>"
            << QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<ShowPlanXML/>");
        // Cyrillic names must come out as their UTF-8 bytes.
        QTest::newRow("non-Latin names")
            << QStringLiteral("<Object Table=\"[\u0417\u0430\u043A\u0430\u0437]\"/>")
            << QStringLiteral("<Object Table=\"[\u0417\u0430\u043A\u0430\u0437]\"/>").toUtf8();
    }
    void planText()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const QString path = dir.filePath("p.sqlplan");
        PlanTextFile::write(path, text);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), bytes); // no byte-order mark either
    }

    // The left half is transparent and the right half dark blue. JPEG has no alpha, so the
    // transparency must come out as white rather than black.
    void chartPictureIsJpegOnWhite()
    {
        QImage chart(320, 200, QImage::Format_ARGB32);
        chart.fill(Qt::transparent);
        QPainter painter(&chart);
        painter.fillRect(QRect(160, 0, 160, 200), Qt::darkBlue);
        painter.end();

        QTemporaryDir dir;
        const QString path = dir.filePath("H_DailyPerf.07 March 2014 at 9.05.09 PM.jpeg");
        ChartPictureFile::write(path, chart);
        QImageReader reader(path);
        // The format is judged from the bytes, not from the .jpeg suffix.
        reader.setDecideFormatFromContent(true);
        QCOMPARE(reader.format(), QByteArray("jpeg"));
        QCOMPARE(reader.size(), QSize(320, 200));
        const QImage back = reader.read();
        // The thresholds leave room for the losses of JPEG compression.
        QVERIFY(qGray(back.pixel(40, 100)) > 245);  // transparent: white
        QVERIFY(qBlue(back.pixel(240, 100)) > 100); // drawn: still blue
        QVERIFY(qRed(back.pixel(240, 100)) < 40);
        // A null image is refused before any file is created.
        QVERIFY_THROWS_EXCEPTION(TolvaneError, ChartPictureFile::write(dir.filePath("e.jpeg"), QImage()));
        QVERIFY(!QFile::exists(dir.filePath("e.jpeg")));
    }

    // A group row with children is replaced by its children, so two master rows plus tempdb give
    // three rows; the group's own empty Size cell never appears.
    void tableFromModelExpandsGroups()
    {
        QStandardItemModel model(0, 2);
        model.setHorizontalHeaderLabels({"Database", "Size"});
        auto* group = new QStandardItem("master");
        group->appendRow({new QStandardItem("master"), new QStandardItem("5")});
        group->appendRow({new QStandardItem("master"), new QStandardItem("7")});
        model.appendRow({group, new QStandardItem()});
        model.appendRow({new QStandardItem("tempdb"), new QStandardItem("9")});
        const ExportTable table = ExportTable::fromModel(model, Qt::DisplayRole);
        QCOMPARE(table.fieldNames(), QStringList({"Database", "Size"}));
        QCOMPARE(table.rowCount(), 3);
        QCOMPARE(table.value(1, 1).toString(), QStringLiteral("7"));
        QCOMPARE(table.value(2, 0).toString(), QStringLiteral("tempdb"));
    }

    // The table must hold its own copy: the store is cleared after the conversion and the rows are
    // still read back.
    void tableFromStoreCopiesTheRows()
    {
        MemTable samples(QStringLiteral("samples"), SampleSchema::columns());
        samples.open();
        const QDateTime when(QDate(2014, 3, 7), QTime(21, 5, 9));
        // Only two columns are given; every other column of the placeholder row stays null.
        samples.appendPlaceholder({{SampleSchema::SQLInstance, QStringLiteral("HOST\\INST")},
                                   {SampleSchema::CollectionTime, when}});
        const ExportTable table = tableFromStore(samples.store());
        samples.clear();
        QCOMPARE(table.rowCount(), 1);
        QCOMPARE(table.columnCount(), SampleSchema::ColumnCount);
        // Field names come from the schema in column order.
        QCOMPARE(table.fieldNames().first(), SampleSchema::column(0).columnName());
        QCOMPARE(table.value(0, 0).toString(), QStringLiteral("HOST\\INST"));
        QCOMPARE(table.value(0, 1).toDateTime(), when);
        QVERIFY(table.value(0, 2).isNull());
    }
};

// QTEST_MAIN creates the application object and runs the test slots in the order they are
// declared.
QTEST_MAIN(TestExportFiles)
#include "tst_exportfiles.moc"
