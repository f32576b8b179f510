#include "history/historyschema.h"
#include "history/historystore.h"
#include "history/instancelistmodel.h"
#include "historytestdata.h"
#include "sampling/sampleschema.h"
#include "settings/datafolder.h"
#include "settings/tolvaneerror.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <latch>
#include <thread>
#include <vector>

class TestHistoryStore final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Qt's SQL module registers its clean-up at exit on its first use, unguarded: first
        // used by several threads at once, that clean-up never ends. The first use is here.
        QVERIFY(QSqlDatabase::drivers().contains(QStringLiteral("QSQLITE")));
    }

    // Each test gets a new QTemporaryDir; replacing the pointer deletes the previous test's
    // folder. TOLVANE_HOME points the data folder there, so a HistoryStore built without a path
    // uses m_path.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        qputenv("TOLVANE_HOME", m_dir->path().toLocal8Bit());
        m_path = m_dir->filePath(QStringLiteral("Tolvane.db"));
    }

    void firstStartCreatesBothTablesEmpty()
    {
        HistoryStore store;
        // The default path comes from DataFolder, which init redirected through TOLVANE_HOME.
        QCOMPARE(store.path(), DataFolder::file(QStringLiteral("Tolvane.db")));
        QSignalSpy opened(&store, &HistoryStore::opened);
        store.openOrCreate();
        QVERIFY(store.isOpen());
        QCOMPARE(opened.count(), 1);
        QVERIFY(QFileInfo::exists(m_path));
        // No file named with ".new" may remain beside the database once it is created.
        QVERIFY(!QFileInfo::exists(m_path + QLatin1String(".new")));
        QVERIFY(store.instances().isEmpty());

        RawDb raw(m_path);
        QCOMPARE(raw.scalar(QStringLiteral("SELECT COUNT(*) FROM SQLPerfTbl")).toInt(), 0);
        QCOMPARE(raw.scalar(QStringLiteral("SELECT COUNT(*) FROM SQLInstanceTbl")).toInt(), 0);
        const QVariantList names =
            raw.column(QStringLiteral("SELECT name FROM pragma_table_info('SQLPerfTbl')"));
        const QVariantList types =
            raw.column(QStringLiteral("SELECT type FROM pragma_table_info('SQLPerfTbl')"));
        const QVariantList notNull =
            raw.column(QStringLiteral("SELECT \"notnull\" FROM pragma_table_info('SQLPerfTbl')"));
        // Column names, declared types and NOT NULL flags must match SampleSchema column by
        // column, in schema order.
        QCOMPARE(names.size(), SampleSchema::ColumnCount);
        for (int i = 0; i < SampleSchema::ColumnCount; ++i) {
            const SchemaColumn& c = SampleSchema::column(i);
            QCOMPARE(names[i].toString(), QLatin1String(c.name));
            QCOMPARE(types[i].toString(), QLatin1String(c.sqliteType));
            QCOMPARE(notNull[i].toInt() == 1, c.nullRule == NullRule::NotNull);
        }
        QCOMPARE(raw.column(QStringLiteral("SELECT name FROM pragma_table_info('SQLInstanceTbl')")),
                 QVariantList{QStringLiteral("SQLInstance")});
        // The store switches the file to write-ahead logging.
        QCOMPARE(raw.scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
        QVERIFY(indexExists(raw));
    }

    void reopenKeepsRowsAndGivesOldFilesTheIndex()
    {
        {
            // Tables made by plain SQL stand for a file from before the time index.
            RawDb raw(m_path);
            QVERIFY(raw.exec(HistorySchema::createPerfTableSql()));
            QVERIFY(raw.exec(HistorySchema::createInstanceTableSql()));
        }
        // Each of two runs opens the file and writes one row; the second open must keep the first
        // run's row.
        for (int run = 0; run < 2; ++run) {
            HistoryStore store(m_path);
            store.openOrCreate();
            store.writeSample(sampleRow(QStringLiteral("SRV"), at("2014-03-01 10:00:00.000")));
        }
        RawDb raw(m_path);
        QVERIFY(indexExists(raw));
        QCOMPARE(raw.scalar(QStringLiteral("SELECT COUNT(*) FROM SQLPerfTbl")).toInt(), 2);
    }

    void emptyDatabaseGetsTheTables_data()
    {
        QTest::addColumn<bool>("withHeader");
        QTest::newRow("0-byte file") << false;
        QTest::newRow("SQLite database without tables") << true;
    }
    void emptyDatabaseGetsTheTables()
    {
        QFETCH(bool, withHeader);
        // Setting user_version writes a SQLite header into an otherwise empty database; the other
        // case leaves a 0-byte file.
        if (withHeader) {
            RawDb raw(m_path);
            QVERIFY(raw.exec(QStringLiteral("PRAGMA user_version=7")));
        } else {
            QFile f(m_path);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QCOMPARE(QFileInfo(m_path).size() > 0, withHeader);
        {
            HistoryStore store(m_path);
            store.openOrCreate();
            QVERIFY(store.isOpen());
            store.registerInstance(QStringLiteral("SRV"));
            store.writeSample(sampleRow(QStringLiteral("SRV"), at("2014-03-01 10:00:00.000")));
        }
        RawDb raw(m_path);
        QCOMPARE(raw.scalar(QStringLiteral("SELECT COUNT(*) FROM SQLPerfTbl")).toInt(), 1);
        QCOMPARE(raw.scalar(QStringLiteral("SELECT COUNT(*) FROM SQLInstanceTbl")).toInt(), 1);
        // The store leaves user_version as it found it: 7 stays 7, and a 0-byte file reads 0.
        QCOMPARE(raw.scalar(QStringLiteral("PRAGMA user_version")).toInt(), withHeader ? 7 : 0);
        QVERIFY(indexExists(raw));
    }

    // Copies of the program started at the same moment on a new folder: each opens the one
    // file, the tables are created once, and no copy's writes are lost.
    void storesStartedTogetherShareOneFile()
    {
        constexpr int Iterations = 15;
        constexpr int Stores = 6;
        for (int iteration = 0; iteration < Iterations; ++iteration) {
            QTemporaryDir dir;
            const QString path = dir.filePath(QStringLiteral("Tolvane.db"));
            // Each thread builds its store and then waits at the latch, so all six call
            // openOrCreate together.
            std::latch start(Stores);
            // Each thread writes only its own slot, and the vector is read only after every thread
            // has been waited for.
            std::vector<QString> errors(Stores);
            std::vector<std::unique_ptr<QThread>> threads;
            for (int i = 0; i < Stores; ++i) {
                threads.emplace_back(QThread::create([&, i] {
                    const QString name = QStringLiteral("SRV%1").arg(i);
                    try {
                        HistoryStore store(path);
                        start.arrive_and_wait();
                        store.openOrCreate();
                        store.registerInstance(name);
                        store.writeSample(sampleRow(name, at("2014-03-01 10:00:00.000")));
                    } catch (const TolvaneError& e) {
                        errors[i] = e.message();
                    }
                }));
                threads.back()->start();
            }
            for (auto& t : threads)
                QVERIFY(t->wait());
            for (int i = 0; i < Stores; ++i)
                QVERIFY2(
                    errors[i].isEmpty(),
                    qPrintable(
                        QStringLiteral("iteration %1, store %2: %3").arg(iteration).arg(i).arg(errors[i])));

            RawDb raw(path);
            QCOMPARE(
                raw.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type='table'")).toInt(),
                5); // the two of the history, the two rollups and their state
            // Six samples, one per store, are each counted once in the hour rollup.
            QCOMPARE(raw.scalar(QStringLiteral("SELECT SUM(samples) FROM SQLPerfHourTbl")).toInt(), Stores);
            QCOMPARE(raw.scalar(QStringLiteral("SELECT COUNT(DISTINCT SQLInstance) FROM SQLPerfTbl")).toInt(),
                     Stores);
            QCOMPARE(
                raw.scalar(QStringLiteral("SELECT COUNT(DISTINCT SQLInstance) FROM SQLInstanceTbl")).toInt(),
                Stores);
            QCOMPARE(raw.scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
            // The file must pass SQLite's integrity check after the concurrent opens and writes.
            QCOMPARE(raw.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
            // Only the database, its WAL and shared-memory files may remain in the folder.
            QStringList others = QDir(dir.path()).entryList(QDir::Files);
            others.removeAll(QStringLiteral("Tolvane.db"));
            others.removeAll(QStringLiteral("Tolvane.db-wal"));
            others.removeAll(QStringLiteral("Tolvane.db-shm"));
            QVERIFY2(others.isEmpty(), qPrintable(others.join(QLatin1Char(' '))));
        }
    }

    void storedForms()
    {
        HistoryStore store(m_path);
        store.openOrCreate();
        QVariantList row = sampleRow(QStringLiteral("SRV\\INST"), at("2014-03-01 14:05:09.997"));
        const int big = SampleSchema::indexOf(u"PageLookupsSec");
        // 2^40 does not fit in 32 bits and must come back exact.
        row[big] = qlonglong(1) << 40;
        store.writeSample(row);
        // Times are cut to whole seconds, not rounded: 14:05:09.997 and 14:05:09.002 both store as
        // 14:05:09.
        store.writeSample(sampleRow(QStringLiteral("SRV\\INST"), at("2014-03-01 14:05:09.002")));

        RawDb raw(m_path);
        QCOMPARE(
            raw.column(QStringLiteral("SELECT collection_time FROM SQLPerfTbl")),
            (QVariantList{QStringLiteral("2014-03-01 14:05:09"), QStringLiteral("2014-03-01 14:05:09")}));
        QCOMPARE(raw.scalar(QStringLiteral("SELECT SQLInstance FROM SQLPerfTbl")).toString(),
                 QStringLiteral("SRV\\INST"));
        QCOMPARE(raw.scalar(QStringLiteral("SELECT PageLookupsSec FROM SQLPerfTbl")).toLongLong(),
                 qlonglong(1) << 40);
        // typeof gives SQLite's storage class: Float columns hold real, Text and DateTime columns
        // hold text, and the rest hold integer.
        for (const SchemaColumn& c : SampleSchema::columns()) {
            const QString expected = c.kind == FieldKind::Float ? QStringLiteral("real")
                                     : c.kind == FieldKind::Text || c.kind == FieldKind::DateTime
                                         ? QStringLiteral("text")
                                         : QStringLiteral("integer");
            QCOMPARE(
                raw.scalar(QStringLiteral("SELECT typeof(%1) FROM SQLPerfTbl").arg(QLatin1String(c.name)))
                    .toString(),
                expected);
        }
    }

    void textAndNumbersAreConverted_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariant>("given");
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("numeric text into FLOAT")
            << "SQLCPUUsage" << QVariant(QStringLiteral("12.25")) << QVariant(12.25);
        QTest::newRow("int into FLOAT") << "MBSecRead" << QVariant(3) << QVariant(3.0);
        // A double given for an INTEGER column is rounded, so 41.6 becomes 42, not 41.
        QTest::newRow("double into INTEGER") << "PageReadsSec" << QVariant(41.6) << QVariant(qlonglong(42));
        // 9000000000 needs more than 32 bits.
        QTest::newRow("text into INTEGER")
            << "PageReadsSec" << QVariant(QStringLiteral("9000000000")) << QVariant(qlonglong(9000000000));
        QTest::newRow("time as text")
            << "collection_time" << QVariant(QStringLiteral("2014-03-01 14:05:09.997"))
            << QVariant(QStringLiteral("2014-03-01 14:05:09"));
        // The ISO 'T' separator becomes a space in the stored time.
        QTest::newRow("time as ISO text")
            << "collection_time" << QVariant(QStringLiteral("2014-03-01T23:59:59"))
            << QVariant(QStringLiteral("2014-03-01 23:59:59"));
    }
    void textAndNumbersAreConverted()
    {
        QFETCH(QString, column);
        QFETCH(QVariant, given);
        QFETCH(QVariant, stored);
        HistoryStore store(m_path);
        store.openOrCreate();
        QVariantList row = sampleRow(QStringLiteral("SRV"), at("2014-03-01 00:00:00.000"));
        row[SampleSchema::indexOf(column)] = given;
        store.writeSample(row);
        RawDb raw(m_path);
        QCOMPARE(raw.scalar(QStringLiteral("SELECT %1 FROM SQLPerfTbl").arg(column)), stored);
    }

    void unconvertibleValueFailsTheWrite_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariant>("given");
        QTest::newRow("word into FLOAT") << "MBSecRead" << QVariant(QStringLiteral("fast"));
        QTest::newRow("word into INTEGER") << "PageReadsSec" << QVariant(QStringLiteral("many"));
        QTest::newRow("bad time") << "collection_time" << QVariant(QStringLiteral("yesterday"));
    }
    void unconvertibleValueFailsTheWrite()
    {
        QFETCH(QString, column);
        QFETCH(QVariant, given);
        HistoryStore store(m_path);
        store.openOrCreate();
        QVariantList row = sampleRow(QStringLiteral("SRV"), at("2014-03-01 00:00:00.000"));
        row[SampleSchema::indexOf(column)] = given;
        // A value that cannot be converted throws, and the failed write must not leave a row
        // behind.
        QVERIFY_THROWS_EXCEPTION(TolvaneError, store.writeSample(row));
        RawDb raw(m_path);
        QCOMPARE(raw.scalar(QStringLiteral("SELECT COUNT(*) FROM SQLPerfTbl")).toInt(), 0);
    }

    void nullsInOptionalColumnsAreStoredAsNull()
    {
        HistoryStore store(m_path);
        store.openOrCreate();
        QVariantList row = sampleRow(QStringLiteral("SRV"), at("2014-03-01 00:00:00.000"));
        QStringList optional;
        for (int i = 0; i < SampleSchema::ColumnCount; ++i) {
            const SchemaColumn& c = SampleSchema::column(i);
            // The instance name and time stay set; every other column that may be null is cleared.
            if (c.nullRule != NullRule::NotNull && i != SampleSchema::SQLInstance &&
                i != SampleSchema::CollectionTime) {
                row[i] = QVariant();
                optional << c.columnName();
            }
        }
        // These two columns must be among the optional ones.
        QVERIFY(optional.contains(QStringLiteral("SQLCPUUsage")));
        QVERIFY(optional.contains(QStringLiteral("WaitingTasks")));
        store.writeSample(row);
        RawDb raw(m_path);
        for (const QString& name : optional)
            QCOMPARE(raw.scalar(QStringLiteral("SELECT typeof(%1) FROM SQLPerfTbl").arg(name)).toString(),
                     QStringLiteral("null"));
    }

    void nullInRequiredColumnFailsThatWriteOnly()
    {
        HistoryStore store(m_path);
        store.openOrCreate();
        int required = 0;
        for (int i = 0; i < SampleSchema::ColumnCount; ++i) {
            const SchemaColumn& c = SampleSchema::column(i);
            if (c.nullRule != NullRule::NotNull)
                continue;
            ++required;
            // A fresh valid row with just one required column cleared.
            QVariantList row = sampleRow(QStringLiteral("SRV"), at("2014-03-01 00:00:00.000"));
            row[i] = QVariant();
            try {
                store.writeSample(row);
                // Reached only if the write did not throw.
                QFAIL(qPrintable(QStringLiteral("null accepted in ") + c.columnName()));
            } catch (const TolvaneError& e) {
                // SQLite's own constraint message, naming the column, must reach TolvaneError.
                QVERIFY2(e.message().contains(QStringLiteral("NOT NULL constraint failed: SQLPerfTbl.") +
                                              c.columnName()),
                         qPrintable(e.message()));
            }
            // A valid write right after the failed one shows the store stays usable, leaving one
            // row per required column, 56 in all.
            store.writeSample(sampleRow(QStringLiteral("SRV"), at("2014-03-01 00:00:00.000")));
        }
        RawDb raw(m_path);
        QCOMPARE(raw.scalar(QStringLiteral("SELECT COUNT(*) FROM SQLPerfTbl")).toInt(), required);
        QCOMPARE(required, 56);
    }

    void wrongValueCountFails()
    {
        HistoryStore store(m_path);
        store.openOrCreate();
        QVariantList row = sampleRow(QStringLiteral("SRV"), at("2014-03-01 00:00:00.000"));
        // One value short of ColumnCount.
        row.removeLast();
        QVERIFY_THROWS_EXCEPTION(TolvaneError, store.writeSample(row));
    }

    void closedStoreWritesNothing()
    {
        HistoryStore store(m_path);
        // Before openOrCreate, writes and registrations are ignored without throwing, and no file
        // is created.
        store.writeSample(sampleRow(QStringLiteral("SRV"), at("2014-03-01 00:00:00.000")));
        store.registerInstance(QStringLiteral("SRV"));
        QVERIFY(!QFileInfo::exists(m_path));
        store.openOrCreate();
        store.close();
        QVERIFY(!store.isOpen());
        // After close the write is ignored too, so the table stays empty.
        store.writeSample(sampleRow(QStringLiteral("SRV"), at("2014-03-01 00:00:00.000")));
        RawDb raw(m_path);
        QCOMPARE(raw.scalar(QStringLiteral("SELECT COUNT(*) FROM SQLPerfTbl")).toInt(), 0);
    }

    void registeringInstances_data()
    {
        QTest::addColumn<QStringList>("connects");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("one name") << QStringList{"SRV1"} << QStringList{"SRV1"};
        QTest::newRow("twice the same") << QStringList{"SRV1", "SRV1"} << QStringList{"SRV1"};
        // Names that differ only in letter case are separate instances.
        QTest::newRow("case differs") << QStringList{"SRV1\\Inst", "SRV1\\INST", "srv1\\inst"}
                                      << QStringList{"SRV1\\Inst", "SRV1\\INST", "srv1\\inst"};
        // Repeats are dropped, and the first connection fixes the order: B, A, C.
        QTest::newRow("order of first connect")
            << QStringList{"B", "A", "B", "C", "A"} << QStringList{"B", "A", "C"};
    }
    void registeringInstances()
    {
        QFETCH(QStringList, connects);
        QFETCH(QStringList, expected);
        HistoryStore store(m_path);
        store.openOrCreate();
        InstanceListModel model(&store);
        // QAbstractItemModelTester checks the model's signals and counts on each change and fails
        // the test on any inconsistency.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy registered(&store, &HistoryStore::instanceRegistered);
        for (const QString& name : connects)
            store.registerInstance(name);
        // instanceRegistered fires once per new name and never for a repeat.
        QCOMPARE(registered.count(), expected.size());
        QCOMPARE(store.instances(), expected);
        QCOMPARE(model.names(), expected);
        QCOMPARE(model.index(0).data().toString(), expected.first());

        store.close();
        // Closing the store empties the model.
        QCOMPARE(model.rowCount(), 0);
        HistoryStore again(m_path);
        // This model is attached before openOrCreate and fills from the file when the store opens.
        InstanceListModel reopened(&again);
        again.openOrCreate();
        QCOMPARE(reopened.names(), expected);
    }

    void unusableFileIsReportedAndLeftAlone_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        QTest::newRow("text file")
            << QByteArray("SQL Server monitor notes\r\nnot a database\r\n").repeated(100)
            << "file is not a database";
        // SQLite's 16-byte header string followed by 4080 filler bytes, a 4096-byte file.
        QTest::newRow("SQLite header, garbage body")
            << QByteArray("SQLite format 3\0", 16) + QByteArray(4080, '\x5a') << "file is not a database";
        // Empty content marks the data rows whose file the test builds through SQL.
        QTest::newRow("SQLite without SQLPerfTbl") << QByteArray() << "no such table: SQLPerfTbl";
        QTest::newRow("SQLPerfTbl lacking a column")
            << QByteArray() << "table SQLPerfTbl has no column named SQLCPUUsage";
    }
    void unusableFileIsReportedAndLeftAlone()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        if (content.isEmpty()) {
            {
                RawDb raw(m_path);
                QVERIFY(raw.exec(QStringLiteral("CREATE TABLE Other (a INTEGER)")));
                // This data row also adds a SQLPerfTbl with SQLCPUUsage renamed, plus the instance
                // table.
                if (QByteArray(QTest::currentDataTag()) == "SQLPerfTbl lacking a column") {
                    QVERIFY(raw.exec(HistorySchema::createPerfTableSql().replace(
                        QStringLiteral("SQLCPUUsage"), QStringLiteral("SomethingElse"))));
                    QVERIFY(raw.exec(HistorySchema::createInstanceTableSql()));
                }
            }
            // The bytes of the file built here are what it must still hold after the failed open.
            content = fileBytes(m_path);
            QVERIFY(!content.isEmpty());
        } else {
            QFile f(m_path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        // The folder's file list is kept to show that the failed open adds no file.
        const QStringList before = QDir(m_dir->path()).entryList(QDir::Files);

        HistoryStore store(m_path);
        QSignalSpy opened(&store, &HistoryStore::opened);
        try {
            store.openOrCreate();
            QFAIL("an unusable file was opened");
        } catch (const TolvaneError& e) {
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
            // The message begins with the file name.
            QVERIFY(e.message().startsWith(QStringLiteral("Tolvane.db: ")));
        }
        QVERIFY(!store.isOpen());
        QCOMPARE(opened.count(), 0);
        // After the failure the store stays closed: these calls are ignored, and another
        // openOrCreate throws again.
        store.writeSample(sampleRow(QStringLiteral("SRV"), at("2014-03-01 00:00:00.000")));
        store.registerInstance(QStringLiteral("SRV"));
        QVERIFY_THROWS_EXCEPTION(TolvaneError, store.openOrCreate());

        QCOMPARE(fileBytes(m_path), content);
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), before);
    }

    // Two copies registering at once store each name once: the read and the insert are
    // one statement under the file's write lock, and the names carry a unique index.
    void namesRegisteredAtOnceAreStoredOnce()
    {
        {
            // The file is created first, so both threads open an existing file and only the
            // registrations compete.
            HistoryStore first(m_path);
            first.openOrCreate();
        }
        constexpr int Names = 150;
        QString threadError;
        std::thread other([&] {
            try {
                HistoryStore store(m_path);
                store.openOrCreate();
                for (int i = 0; i < Names; ++i)
                    store.registerInstance(QStringLiteral("SRV%1").arg(i));
            } catch (const TolvaneError& e) {
                threadError = e.message();
            }
        });
        HistoryStore store(m_path);
        store.openOrCreate();
        for (int i = 0; i < Names; ++i)
            store.registerInstance(QStringLiteral("SRV%1").arg(i));
        other.join();
        QVERIFY2(threadError.isEmpty(), qPrintable(threadError));
        RawDb raw(m_path);
        QCOMPARE(raw.scalar(QStringLiteral("SELECT COUNT(*) FROM SQLInstanceTbl")).toInt(), Names);
        // The unique index on names rejects a second copy of a name.
        QVERIFY(!raw.exec(QStringLiteral("INSERT INTO SQLInstanceTbl VALUES ('SRV1')")));
    }

    // A file that already holds a name twice opens as before, lists the name once, and
    // gets no unique index that it would break.
    void fileHoldingANameTwiceKeepsWorking()
    {
        {
            // Written by plain SQL, so the names have no unique index yet and the duplicate is
            // accepted.
            RawDb raw(m_path);
            QVERIFY(raw.exec(HistorySchema::createPerfTableSql()));
            QVERIFY(raw.exec(HistorySchema::createInstanceTableSql()));
            for (const char* name : {"SRV\\A", "SRV\\B", "SRV\\A"})
                QVERIFY(raw.exec(
                    QStringLiteral("INSERT INTO SQLInstanceTbl VALUES ('%1')").arg(QLatin1String(name))));
        }
        HistoryStore store(m_path);
        store.openOrCreate();
        // The duplicated name is listed once, in first-seen order.
        QCOMPARE(store.instances(), (QStringList{"SRV\\A", "SRV\\B"}));
        QSignalSpy registered(&store, &HistoryStore::instanceRegistered);
        store.registerInstance(QStringLiteral("SRV\\A"));
        store.registerInstance(QStringLiteral("SRV\\C"));
        // Only SRV\C is new, so the signal fires once.
        QCOMPARE(registered.count(), 1);
        QCOMPARE(store.instances(), (QStringList{"SRV\\A", "SRV\\B", "SRV\\C"}));
    }

private:
    // True when exactly one index with HistorySchema's time index name exists.
    static bool indexExists(const RawDb& raw)
    {
        return raw.scalar(
                      QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type='index' AND name='%1'")
                          .arg(QLatin1String(HistorySchema::TimeIndex)))
                   .toInt() == 1;
    }

    // Recreated in init before each test.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
};

QTEST_GUILESS_MAIN(TestHistoryStore)
#include "tst_historystore.moc"
