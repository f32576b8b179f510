/*
 * Checks the naming rules for exported files. A base name gets a dot, then the date as day, month
 * name and year, then "at" and a 12-hour time with dots, then the extension as given. Instance
 * names become file prefixes. exportFileName also creates the Export folder, with one subfolder
 * per day, below a given root, and throws TolvaneError when that folder cannot be made. The
 * default locale is fixed to US English first, so month names and AM/PM are the same on every
 * machine.
 */
#include "export/exportnames.h"
#include "settings/tolvaneerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

class TestExportNames final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void names_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("expected");
        // The hour runs from 0 to 12 with no leading zero: 00:15 becomes 0.15.30 AM, not 12.15.30
        // AM, while 12:15 becomes 12.15.30 PM.
        QTest::newRow("after midnight")
            << "A_Table" << QTime(0, 15, 30) << "A_Table.07 March 2014 at 0.15.30 AM.xls";
        QTest::newRow("noon") << "A_Table" << QTime(12, 15, 30) << "A_Table.07 March 2014 at 12.15.30 PM.xls";
        QTest::newRow("afternoon") << "A_Table" << QTime(13, 15, 30)
                                   << "A_Table.07 March 2014 at 1.15.30 PM.xls";
        QTest::newRow("evening") << "HOST - INST_Table" << QTime(21, 5, 9)
                                 << "HOST - INST_Table.07 March 2014 at 9.05.09 PM.xls";
        QTest::newRow("fragmentation")
            << "H_Fragmentation " << QTime(9, 0, 0) << "H_Fragmentation .07 March 2014 at 9.00.00 AM.xls";
        // Dots and slashes in the base become underscores: ../a/b turns into ___a_b.
        QTest::newRow("slash replaced")
            << "../a/b" << QTime(9, 0, 0) << "___a_b.07 March 2014 at 9.00.00 AM.xls";
    }
    void names()
    {
        QFETCH(QString, base);
        QFETCH(QTime, time);
        QFETCH(QString, expected);
        QCOMPARE(ExportNames::fileName(base, "xls", QDateTime(QDate(2014, 3, 7), time)), expected);
    }

    // Only the first backslash becomes " - ", and a second one stays, as A\B\C shows.
    void prefixes_data()
    {
        QTest::addColumn<QString>("instance");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("no backslash") << "HOST"
                                      << "HOST_";
        QTest::newRow("one backslash") << "SRV\\SQL01"
                                       << "SRV - SQL01_";
        QTest::newRow("two backslashes") << "A\\B\\C"
                                         << "A - B\\C_";
    }
    void prefixes()
    {
        QFETCH(QString, instance);
        QFETCH(QString, prefix);
        QCOMPARE(ExportNames::exportPrefix(instance), prefix);
    }

    void createsDayFolder()
    {
        QTemporaryDir dir;
        const QDateTime when(QDate(2014, 3, 7), QTime(21, 5, 9));
        // The day folder is named by month, two-digit day, two spaces and year, and the extension
        // keeps the case it was given.
        const QString path = ExportNames::exportFileName("SRV - SQL01_CurrentPerf", "CSV", when, dir.path());
        QCOMPARE(path, dir.path() +
                           "/Export/March 07  2014/SRV - SQL01_CurrentPerf.07 March 2014 at 9.05.09 PM.CSV");
        // The day folder must already exist once the name is returned.
        QVERIFY(QFileInfo(QFileInfo(path).path()).isDir());
    }

    void rootNotCreatable_data()
    {
        QTest::addColumn<bool>("fileInTheWay");
        // Only the Export folder itself is created, not a missing parent.
        QTest::newRow("parent missing") << false;
        // A file named Export is no folder, and none can be made there.
        QTest::newRow("file named Export") << true;
    }
    void rootNotCreatable()
    {
        // With fileInTheWay the root exists but holds a file called Export; otherwise the root
        // lies two missing levels deep.
        QFETCH(bool, fileInTheWay);
        QTemporaryDir dir;
        QString folder = dir.filePath("missing/deeper");
        if (fileInTheWay) {
            folder = dir.path();
            QFile file(dir.filePath("Export"));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        try {
            ExportNames::exportFileName("x", "CSV", QDateTime::currentDateTime(), folder);
            QFAIL("no error");
        } catch (const TolvaneError& e) {
            QCOMPARE(e.message(),
                     QStringLiteral("Can not create Report Folder. Create the 'Export' folder manually."));
        }
    }
};

QTEST_GUILESS_MAIN(TestExportNames)
#include "tst_exportnames.moc"
