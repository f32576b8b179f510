/*
 * Checks SampleSchema's fixed column table against three kinds of rule. The first is the exact
 * order of the column names and the index lookups built on that order. The second is the one-based
 * ranges of required and NOT NULL columns. The third is the agreement between each column's kind,
 * its SQLite type and its server SQL type. Every test reads the table only through columns(),
 * column(i) and indexOf, so a column added, removed or moved in the schema fails namesInOrder and
 * also shifts the ranges that requiredAndNullRules checks.
 */
#include "sampling/sampleschema.h"

#include <QSet>
#include <QTest>

class TestSampleSchema final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Column i must carry the i-th name of this list. The list is also the reference that the
    // replica bounds below are checked against.
    void namesInOrder()
    {
        const QStringList expected{"SQLInstance",
                                   "collection_time",
                                   "SQLCPUUsage",
                                   "pctSignalWait",
                                   "MBSecRead",
                                   "MBSecWritten",
                                   "IOResponseTimeMS",
                                   "PageReadsSec",
                                   "PageWritesSec",
                                   "FullScansSec",
                                   "IndexSearchesSec",
                                   "TransactionsSec",
                                   "LockRequestsSec",
                                   "LockTimeoutsSec",
                                   "LockWaitsSec",
                                   "ReadAheadPagesSec",
                                   "PageLookupsSec",
                                   "NetworkIOwaitsMS",
                                   "PageIOLatchWaitsMS",
                                   "PageLatchWaitsMS",
                                   "WorkFilesCreatedSec",
                                   "WorkTablesCreatedSec",
                                   "BatchRequestsPerSec",
                                   "CompilationsPerSec",
                                   "ReCompilationsPerSec",
                                   "PageSplitsPerSec",
                                   "ProcessesBlocked",
                                   "LazyWritesPerSec",
                                   "CheckPointsPagesPerSec",
                                   "PageLifeExpectancy",
                                   "SessionCountSystem",
                                   "SessionCountUser",
                                   "SessionRunning",
                                   "BufferCacheHitRatio",
                                   "PlanCacheHitRatio",
                                   "ObjectPlanCacheHitRatio",
                                   "SQLPlanCacheHitRatio",
                                   "ConnectionMemoryKB",
                                   "LockMemoryKB",
                                   "OptimizerMemoryKB",
                                   "LogSendQueueKB",
                                   "RedoQueueKB",
                                   "LogKBSentSec",
                                   "TransactionDelay",
                                   "SendReceiveAckTimeMS",
                                   "KBSentSec",
                                   "KBReceivedSec",
                                   "KB_Sent_to_ReplicaSec",
                                   "KB_Received_from_ReplicaSec",
                                   "KB_Sent_to_TransportSec",
                                   "Flow_Control_Time_ms_Per_Sec",
                                   "Flow_ControlSec",
                                   "ActiveTempTables",
                                   "Log_write_waits",
                                   "Free_Space_in_tempdb_MB",
                                   "WaitingTasks",
                                   "tempdbIOMBPerSec",
                                   "tempdbIOResponseMS",
                                   "Temp_Tables_Creation_Rate",
                                   "Free_list_stalls_sec",
                                   "Memory_Grants_Pending",
                                   "Pages_Allocated_sec",
                                   "Page_Deallocations_sec",
                                   "Log_Flushes_sec",
                                   "Forced_Parameterizations_sec",
                                   "Page_compression_attempts_sec",
                                   "Pages_compressed_sec",
                                   "Errors_sec",
                                   "Latch_Waits_sec",
                                   "Failed_Auto_Params_sec",
                                   "Auto_Param_Attempts_sec"};
        // Both counts are checked: columns() could disagree with ColumnCount, and the expected
        // list catches a ColumnCount that drifted along with the table.
        QCOMPARE(int(SampleSchema::columns().size()), SampleSchema::ColumnCount);
        QCOMPARE(expected.size(), SampleSchema::ColumnCount);
        // Names are compared by position, so two columns that swap places fail here even though
        // the set of names is unchanged.
        for (int i = 0; i < SampleSchema::ColumnCount; ++i)
            QCOMPARE(SampleSchema::column(i).columnName(), expected[i]);
        // indexOf ignores case: the lower-case "sqlcpuusage" finds "SQLCPUUsage", the third entry,
        // at index 2.
        QCOMPARE(SampleSchema::indexOf(u"sqlcpuusage"), 2);
        // The replica block is given as indices into this order, so after any reordering
        // FirstReplicaColumn and LastReplicaColumn must still land on these two names.
        QCOMPARE(expected[SampleSchema::FirstReplicaColumn], QStringLiteral("LogSendQueueKB"));
        QCOMPARE(expected[SampleSchema::LastReplicaColumn], QStringLiteral("Flow_ControlSec"));
        // An unknown name gives -1, not an index.
        QCOMPARE(SampleSchema::indexOf(u"nothing"), -1);
    }

    void requiredAndNullRules()
    {
        // Required on the client: 5 to 29 and 38 to 71 except 56 (one-based).
        // NOT NULL in the history: the same less 57 and 58, which are declared NULL.
        for (int n = 1; n <= SampleSchema::ColumnCount; ++n) {
            // n counts from one to match the ranges in the comment above, so the column read is n
            // - 1.
            const SchemaColumn& c = SampleSchema::column(n - 1);
            // Worked: n = 4 is not required, n = 5 and n = 29 are, n = 30 to 37 are not, n = 56 is
            // not, and n = 71 is.
            const bool required = ((n >= 5 && n <= 29) || n >= 38) && n != 56;
            // c.name is the failure message, so a failing check names the column instead of only
            // its position.
            QVERIFY2(c.required == required, c.name);
            // 57 and 58 lie inside the required range, so they are tested first; if required were
            // tested first they would come out as NotNull.
            const NullRule rule = (n == 57 || n == 58) ? NullRule::DeclaredNull
                                  : required           ? NullRule::NotNull
                                                       : NullRule::Nullable;
            QVERIFY2(c.nullRule == rule, c.name);
        }
    }

    // The kind of each column decides how its values are typed, so its two SQL declarations must
    // agree with that kind and with each other.
    void typesAgree()
    {
        // Each SQLite type must be one of these four exact spellings; a different case or width
        // fails.
        const QSet<QByteArray> sqlite{"VARCHAR(50)", "DATETIME", "FLOAT", "INTEGER"};
        for (const SchemaColumn& c : SampleSchema::columns()) {
            QVERIFY2(sqlite.contains(c.sqliteType), c.name);
            const bool isFloat = c.kind == FieldKind::Float;
            // The tie holds both ways: a Float column must be FLOAT in SQLite and numeric on the
            // server, and a non-Float column must be neither, so an integer column cannot be
            // declared FLOAT by mistake.
            QVERIFY2(isFloat == (QByteArray(c.sqliteType) == "FLOAT"), c.name);
            QVERIFY2(isFloat == QByteArray(c.sqlType).startsWith("numeric"), c.name);
        }
    }
};

// No widgets are needed, so a core application is enough.
QTEST_GUILESS_MAIN(TestSampleSchema)
#include "tst_sampleschema.moc"
