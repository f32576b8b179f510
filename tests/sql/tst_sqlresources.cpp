#include "settings/tolvaneerror.h"
#include "sql/gosplitter.h"
#include "sql/sqlresource.h"

#include <QDir>
#include <QTest>

class TestSqlResources final : public QObject {
    Q_OBJECT

private slots:
    void splitsAtGoLines_data();
    void splitsAtGoLines();
    void resourceStartsWithItsMarker_data();
    void resourceStartsWithItsMarker();
    void everyResourceIsListed();
    void connectionQueriesHaveTheirTexts_data();
    void connectionQueriesHaveTheirTexts();
    void installBatchesCarryDistinctMarkers();
    void missingResourceThrows();
};

namespace {

const QStringList kResources{
    QStringLiteral("MSQuery1"), QStringLiteral("MSScript1"), QStringLiteral("PermissionQry"),
    QStringLiteral("ServerDateQry"), QStringLiteral("dbQry"), QStringLiteral("zyn_sqlperfmonQry"),
    // the database-analysis pages
    QStringLiteral("TableQry"), QStringLiteral("IndexUsageQry"), QStringLiteral("IndexMissingQry"),
    QStringLiteral("IndexFragmentationQry"), QStringLiteral("IndexActionQry"),
    // the session, blocking and server pages
    QStringLiteral("ActiveQuery"), QStringLiteral("ActiveQueryPlan"), QStringLiteral("SessionAllQry"),
    QStringLiteral("BlockingQry"), QStringLiteral("ServerQry"), QStringLiteral("ServerQry2005"),
    QStringLiteral("KillCandidateQry")};

QString firstLine(const QString& text)
{
    return text.section(QLatin1Char('\n'), 0, 0).trimmed();
}

} // namespace

void TestSqlResources::splitsAtGoLines_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("batches");

    QTest::newRow("no GO") << "SELECT 1;\nSELECT 2;\n" << QStringList{"SELECT 1;\nSELECT 2;\n"};
    QTest::newRow("upper case") << "SELECT 1;\nGO\nSELECT 2;\n" << QStringList{"SELECT 1;\n", "SELECT 2;\n"};
    QTest::newRow("lower case") << "a\ngo\nb" << QStringList{"a\n", "b"};
    QTest::newRow("mixed case") << "a\nGo\nb\ngO\nc" << QStringList{"a\n", "b\n", "c"};
    QTest::newRow("blanks around") << "a\n  \tGO \t\nb" << QStringList{"a\n", "b"};
    QTest::newRow("CRLF lines") << "a\r\nGO\r\nb\r\n" << QStringList{"a\r\n", "b\r\n"};
    QTest::newRow("GO on the last line") << "a\nGO" << QStringList{"a\n"};
    QTest::newRow("GO in a string") << "PRINT 'GO';\nPRINT 'x\nGO'"
                                    << QStringList{"PRINT 'GO';\nPRINT 'x\nGO'"};
    QTest::newRow("GO inside a line") << "SELECT 1 GO\nGOTO done\nGO;\nGO 2\n-- GO\n"
                                      << QStringList{"SELECT 1 GO\nGOTO done\nGO;\nGO 2\n-- GO\n"};
    QTest::newRow("word containing GO") << "a\nGOGO\nb" << QStringList{"a\nGOGO\nb"};
    QTest::newRow("empty batches dropped") << "GO\nGO\n \n\t\nGO\na\nGO\n\nGO\n" << QStringList{"a\n"};
    QTest::newRow("blank script") << " \n" << QStringList{};
    QTest::newRow("empty script") << "" << QStringList{};
}

void TestSqlResources::splitsAtGoLines()
{
    QFETCH(QString, script);
    QFETCH(QStringList, batches);
    QCOMPARE(splitGoBatches(script), batches);
}

void TestSqlResources::resourceStartsWithItsMarker_data()
{
    QTest::addColumn<QString>("name");
    for (const QString& name : kResources)
        QTest::newRow(qPrintable(name)) << name;
}

void TestSqlResources::resourceStartsWithItsMarker()
{
    QFETCH(QString, name);
    const QString text = SqlResource::text(name);
    const QString marker = firstLine(text);
    // A script sent in several batches names each batch: "-- tolvane:<name>/<step>".
    QVERIFY2(marker == "-- tolvane:" + name || marker.startsWith("-- tolvane:" + name + "/"),
             qPrintable(marker));
    QVERIFY(text.size() > marker.size() + 10);
}

void TestSqlResources::everyResourceIsListed()
{
    SqlResource::text(kResources.first()); // the first read registers the resources
    QStringList names = QDir(QStringLiteral(":/sql")).entryList(QDir::Files, QDir::Name);
    for (QString& name : names)
        name.chop(int(qstrlen(".sql")));
    QStringList expected = kResources;
    expected.sort();
    names.sort();
    QCOMPARE(names, expected);
}

void TestSqlResources::connectionQueriesHaveTheirTexts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("body");
    QTest::newRow("MSQuery1") << "MSQuery1"
                              << "SELECT @@VERSION as [Server]";
    QTest::newRow("dbQry") << "dbQry"
                           << "SET NOCOUNT ON\nSELECT [name] AS dbname FROM sys.databases ORDER BY [name]";
}

void TestSqlResources::connectionQueriesHaveTheirTexts()
{
    QFETCH(QString, name);
    QFETCH(QString, body);
    const QString text = SqlResource::text(name);
    QCOMPARE(text.section(QLatin1Char('\n'), 1).trimmed(), body);
}

void TestSqlResources::installBatchesCarryDistinctMarkers()
{
    const QStringList batches = splitGoBatches(SqlResource::text(QStringLiteral("MSScript1")));
    QCOMPARE(batches.size(), 20);
    QStringList markers;
    for (const QString& batch : batches) {
        const QString marker = firstLine(batch);
        QVERIFY2(marker.startsWith(QLatin1String("-- tolvane:MSScript1/")), qPrintable(marker));
        QVERIFY2(!markers.contains(marker), qPrintable(marker));
        markers.append(marker);
    }
    QCOMPARE(markers.first(), QStringLiteral("-- tolvane:MSScript1/use_tempdb"));
    QCOMPARE(markers.last(), QStringLiteral("-- tolvane:MSScript1/zyn_get_querystats"));
}

void TestSqlResources::missingResourceThrows()
{
    try {
        SqlResource::text(QStringLiteral("no_such_query"));
        QFAIL("no error for a missing resource");
    } catch (const TolvaneError& error) {
        QVERIFY2(error.message().contains(QLatin1String("no_such_query")), qPrintable(error.message()));
    }
}

QTEST_GUILESS_MAIN(TestSqlResources)
#include "tst_sqlresources.moc"
