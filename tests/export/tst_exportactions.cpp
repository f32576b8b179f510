// The export actions: their conditions, their file names, replacement within one
// second, writing on the worker thread, and what a failed export leaves.
#include "export/exporter.h"
#include "fixturetables.h"
#include "settings/logerror.h"
#include "tolvanelog.h"

#include <QDirIterator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

using Id = ExportActions::Id;
// QTest data columns and QFETCH of Id need the type registered as a metatype.
Q_DECLARE_METATYPE(ExportActions::Id)

namespace {

// Every export uses this fixed clock value, so the day folder and the time in every file name are
// known in advance.
const QDateTime Moment(QDate(2014, 3, 7), QTime(21, 5, 9));
// Note the two spaces between day and year in the expected folder name.
const QString DayFolder = QStringLiteral("/Export/March 07  2014/");

// Every file below a folder, as paths relative to it.
QStringList filesBelow(const QString& folder)
{
    QStringList files;
    // Hidden files are listed too, so nothing written by an export escapes the comparisons.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(folder).relativeFilePath(it.next()));
    files.sort();
    return files;
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    // An unreadable file yields an empty array, so a content comparison fails instead of stopping
    // the test.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Column n holds the row index and column text repeats the given text; the row count decides
// whether the exporter writes in place or on the worker thread.
ExportTable rowsTable(int rows, const QString& text)
{
    return ExportTable::fromCells(
        {"n", "text"}, rows, [text](int row, int column) { return column ? QVariant(text) : QVariant(row); });
}

// Runs an action of any kind with some content.
QString runAction(Exporter& exporter, const ExportAction& action, const ExportState& state)
{
    // Each kind needs its own export call and content; any kind not listed exports the banded
    // fixture table.
    switch (action.kind) {
    case ExportKind::PlanText:
        return exporter.exportPlan(action, state, QStringLiteral("<ShowPlanXML/>"));
    case ExportKind::ChartPicture: {
        QImage picture(64, 48, QImage::Format_ARGB32);
        picture.fill(Qt::red);
        return exporter.exportPicture(action, state, picture);
    }
    case ExportKind::DeadlockGraph:
        return exporter.exportDeadlockGraph(action, state, QStringLiteral("<deadlock/>"));
    default:
        return exporter.exportTable(action, state, FixtureTables::banded());
    }
}

} // namespace

class TestExportActions final : public QObject {
    Q_OBJECT
private:
    // Each test function gets a fresh temporary home, so file listings start empty.
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<Exporter> m_exporter;

    QString home() const { return m_home->path(); }
    QString logText() const { return QString::fromLocal8Bit(TolvaneLog::read(home())); }

private Q_SLOTS:
    // The US English locale fixes the month names and the PM marker in the expected file names.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        // This is set before the Exporter is created, and it points at this test's own temporary
        // folder.
        qputenv("TOLVANE_HOME", m_home->path().toLocal8Bit());
        m_exporter = std::make_unique<Exporter>();
        m_exporter->setDataFolder(home());
        m_exporter->setClock([] { return Moment; });
    }
    void cleanup()
    {
        // The exporter is destroyed before the folder it writes to is deleted.
        m_exporter.reset();
        m_home.reset();
    }

    void conditions_data()
    {
        QTest::addColumn<Id>("id");
        QTest::addColumn<bool>("connectionOpen");
        QTest::addColumn<bool>("hasRows");
        QTest::addColumn<bool>("autoSave");
        QTest::addColumn<bool>("writes");
        // The columns after id are the ExportState flags (connection open, has rows, auto save),
        // then whether a file is expected; for example, in-memory data writes with the connection
        // closed.
        QTest::newRow("in-memory data") << Id::InMemoryData << false << true << false << true;
        QTest::newRow("in-memory data, no rows") << Id::InMemoryData << true << false << true << false;
        QTest::newRow("active sessions") << Id::ActiveSessions << true << true << false << true;
        QTest::newRow("active sessions, closed") << Id::ActiveSessions << false << true << false << false;
        QTest::newRow("active sessions, no rows") << Id::ActiveSessions << true << false << false << false;
        QTest::newRow("plan, closed") << Id::ActiveSessionPlan << false << true << false << false;
        QTest::newRow("plan") << Id::ActiveSessionPlan << true << true << false << true;
        QTest::newRow("blocking auto save") << Id::BlockingAutoSave << true << true << true << true;
        QTest::newRow("blocking, auto save off") << Id::BlockingAutoSave << true << true << false << false;
        QTest::newRow("blocking, auto save, no rows")
            << Id::BlockingAutoSave << true << false << true << false;
        // BlockingCurrent writes with auto save off, unlike BlockingAutoSave on the row above.
        QTest::newRow("F6 ignores auto save") << Id::BlockingCurrent << true << true << false << true;
        QTest::newRow("statement plan, closed") << Id::StatementPlan << false << true << true << false;
        QTest::newRow("daily chart") << Id::DailyChart << false << true << false << true;
        QTest::newRow("summary grid, no rows") << Id::SummaryGrid << true << false << true << false;
        QTest::newRow("deadlock graph, closed") << Id::DeadlockGraph << false << true << false << true;
        QTest::newRow("deadlock graph, none selected")
            << Id::DeadlockGraph << true << false << false << false;
    }
    void conditions()
    {
        QFETCH(Id, id);
        QFETCH(bool, connectionOpen);
        QFETCH(bool, hasRows);
        QFETCH(bool, autoSave);
        QFETCH(bool, writes);
        QSignalSpy written(m_exporter.get(), &Exporter::written);
        const QString path = runAction(*m_exporter, ExportActions::action(id),
                                       {"HOST\\INST", connectionOpen, hasRows, autoSave});
        QCOMPARE(!path.isEmpty(), writes);
        QCOMPARE(written.size(), writes ? 1 : 0);
        if (writes) {
            QCOMPARE(written.first().first().toString(), path);
            // Exactly one file exists on success, the one reported by the export and the written
            // signal.
            QCOMPARE(filesBelow(home()), QStringList{QDir(home()).relativeFilePath(path)});
        } else {
            // Not even the export folder is made, and nothing is logged.
            QCOMPARE(filesBelow(home()), QStringList());
            QVERIFY(!QFileInfo::exists(home() + "/Export"));
        }
    }

    void fileNames_data()
    {
        QTest::addColumn<std::optional<PageId>>("page");
        QTest::addColumn<Id>("id");
        QTest::addColumn<QString>("instance");
        QTest::addColumn<QString>("name");
        // Only the first backslash of the instance becomes " - ": "A\B\C" turns into "A - B\C", as
        // the plan row shows.
        QTest::newRow("workbook") << std::optional<PageId>() << Id::ActiveSessions << "HOST\\INST"
                                  << "HOST - INST_ActiveSessions.07 March 2014 at 9.05.09 PM.xls";
        // The word for Fragmentation ends in a space, which shows up before the dot.
        QTest::newRow("fragmentation")
            << std::optional(PageId::Fragmentation) << Id::DatabasePage << "HOST\\INST"
            << "HOST - INST_Fragmentation .07 March 2014 at 9.05.09 PM.xls";
        QTest::newRow("tables") << std::optional(PageId::Tables) << Id::DatabasePage << "HOST"
                                << "HOST_Table.07 March 2014 at 9.05.09 PM.xls";
        QTest::newRow("csv") << std::optional<PageId>() << Id::InMemoryData << "HOST"
                             << "HOST_CurrentPerf.07 March 2014 at 9.05.09 PM.CSV";
        QTest::newRow("plan") << std::optional<PageId>() << Id::StatementPlan << "A\\B\\C"
                              << "A - B\\C_SQLStatementQueryPlan.07 March 2014 at 9.05.09 PM.sqlplan";
        QTest::newRow("chart") << std::optional<PageId>() << Id::SummaryChart << "HOST"
                               << "HOST_SummaryPerf.07 March 2014 at 9.05.09 PM.jpeg";
        QTest::newRow("deadlock graph") << std::optional<PageId>() << Id::DeadlockGraph << "HOST\\INST"
                                        << "HOST - INST_Deadlock.07 March 2014 at 9.05.09 PM.xdl";
    }
    void fileNames()
    {
        QFETCH(std::optional<PageId>, page);
        QFETCH(Id, id);
        QFETCH(QString, instance);
        QFETCH(QString, name);
        // databasePage returns an optional; the page rows only use pages that have an action.
        const ExportAction action =
            page ? ExportActions::databasePage(*page).value() : ExportActions::action(id);
        const QString path = runAction(*m_exporter, action, {instance, true, true, true});
        // Every name sits in the day folder derived from Moment.
        QCOMPARE(path, home() + DayFolder + name);
        QVERIFY(QFileInfo(path).isFile());
    }

    void databasePages()
    {
        // Every child page of DatabaseUsage has an export action, while Glance has none.
        for (PageId page : PageIds::children(PageId::DatabaseUsage))
            QVERIFY(ExportActions::databasePage(page));
        QCOMPARE(ExportActions::databasePage(PageId::TopStatements)->word,
                 QStringLiteral("ExpensiveSQLStatement"));
        QCOMPARE(ExportActions::databasePage(PageId::Fragmentation)->word, QStringLiteral("Fragmentation "));
        QCOMPARE(ExportActions::databasePage(PageId::TopStatements)->connection,
                 RequiredConnection::Analysis);
        QVERIFY(!ExportActions::databasePage(PageId::Glance));
    }

    void sameSecondReplaces_data()
    {
        QTest::addColumn<int>("firstRows");
        QTest::newRow("both in place") << 2;
        QTest::newRow("first on the worker thread") << 3000;
    }
    void sameSecondReplaces()
    {
        QFETCH(int, firstRows);
        // With a 1000-row threshold, the 3000-row first export takes the worker path and the
        // one-row second export is written in place.
        m_exporter->setBackgroundRows(1000);
        QSignalSpy written(m_exporter.get(), &Exporter::written);
        const ExportAction action = ExportActions::action(Id::DailyGrid);
        const QString first =
            m_exporter->exportTable(action, {"H", false, true, false}, rowsTable(firstRows, "first"));
        const QString second =
            m_exporter->exportTable(action, {"H", false, true, false}, rowsTable(1, "second"));
        // Both exports fall in the same clock second, so they resolve to one path, and the later
        // content must win whichever path the first export took.
        QCOMPARE(second, first);
        QTRY_COMPARE(written.size(), 2);
        QVERIFY(!m_exporter->isWriting());
        // In the CSV output the header and text are quoted, the number is not, and lines end in
        // CRLF.
        QCOMPARE(contents(second), QByteArray("\"n\",\"text\"\r\n0,\"second\"\r\n"));
        QCOMPARE(filesBelow(home()).size(), 1);
    }

    void largeTablesAreWrittenOffTheGuiThread()
    {
        // The cell callback stores the thread that asks for cells, and the atomic lets the test
        // read it from the main thread.
        auto writer = std::make_shared<std::atomic<QThread*>>(nullptr);
        ExportTable table = ExportTable::fromCells({"n"}, 70000, [writer](int row, int) {
            writer->store(QThread::currentThread());
            return QVariant(row);
        });
        QSignalSpy written(m_exporter.get(), &Exporter::written);
        const QString path =
            m_exporter->exportTable(ExportActions::action(Id::AllSessions), {"H", true, true, false}, table);
        QVERIFY(path.endsWith(".xls"));
        QTRY_COMPARE(written.size(), 1);
        QCOMPARE(written.first().first().toString(), path);
        QVERIFY(writer->load() != nullptr);
        QVERIFY(writer->load() != QThread::currentThread());
        // The file must hold at least ten bytes per row, a loose check that all rows were written.
        QVERIFY(QFileInfo(path).size() > 70000 * 10);
    }

    void failuresAreLoggedAndLeaveNothing_data()
    {
        QTest::addColumn<QString>("blocked"); // a plain file where the export needs a folder
        QTest::addColumn<bool>("inBackground");
        QTest::addColumn<QString>("message");
        // "home" means the data folder itself is a plain file.
        QTest::newRow("export folder")
            << "home" << false << "Can not create Report Folder. Create the 'Export' folder manually.";
        QTest::newRow("day folder") << "Export/March 07  2014" << false << "Cannot create file \"";
        QTest::newRow("day folder, worker thread")
            << "Export/March 07  2014" << true << "Cannot create file \"";
    }
    void failuresAreLoggedAndLeaveNothing()
    {
        QFETCH(QString, blocked);
        QFETCH(bool, inBackground);
        QFETCH(QString, message);
        // Creates the parent folders of the blocking path, then the blocking file itself.
        QDir(home()).mkpath(QFileInfo(home() + "/" + blocked).path());
        QFile blocker(home() + "/" + blocked);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // The export folder goes below the blocking file, which cannot hold it.
        if (blocked == "home")
            m_exporter->setDataFolder(blocker.fileName());
        // A threshold of 0 sends even the two-row banded table to the worker thread, while 1000
        // keeps it in place.
        m_exporter->setBackgroundRows(inBackground ? 0 : 1000);
        QSignalSpy written(m_exporter.get(), &Exporter::written);
        QSignalSpy failed(m_exporter.get(), &Exporter::failed);
        // A snapshot taken before the export, so the last comparison shows that the failure added
        // no file apart from the log.
        const QStringList before = filesBelow(home());

        runGuarded([this] {
            m_exporter->exportTable(ExportActions::action(Id::Blocking), {"H", true, true, false},
                                    FixtureTables::banded());
        });
        // In the background the failure arrives later through failed; in place it has already
        // happened when the export call returns.
        if (inBackground)
            QTRY_COMPARE(failed.size(), 1);
        QVERIFY(!m_exporter->isWriting());
        QCOMPARE(written.size(), 0);
        // If the message is missing, the whole log is printed.
        QVERIFY2(logText().contains(" [ERROR]: " + message), qPrintable(logText()));
        QStringList after = filesBelow(home());
        // The log file is the one file a failure may add.
        after.removeAll("Tolvane.log");
        QCOMPARE(after, before);
    }
};

QTEST_MAIN(TestExportActions)
#include "tst_exportactions.moc"
