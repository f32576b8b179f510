#include "history/historywriter.h"
#include "historytestdata.h"

#include <QSignalSpy>
#include <QTest>

namespace {
constexpr int WaitMs = 30000;
}

class TestHistoryWriter final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void writesInOrderOffTheCallersThread()
    {
        FreshHistory h;
        HistoryWriter writer;
        QSignalSpy failed(&writer, &HistoryWriter::writeFailed);
        writer.setPath(h.store->path());
        for (int i = 0; i < 5; ++i)
            writer.append(sampleRow(QStringLiteral("SRV"), at("2014-03-01 10:00:00.000"), i));
        QTRY_COMPARE_WITH_TIMEOUT(writer.pendingCount(), 0, WaitMs);
        QCOMPARE(failed.count(), 0);
        RawDb raw(h.store->path());
        QCOMPARE(raw.column(QStringLiteral("SELECT SQLCPUUsage FROM SQLPerfTbl ORDER BY rowid")),
                 (QVariantList{0.0, 1.0, 2.0, 3.0, 4.0}));
    }

    // Closing the program ends the writer while samples still wait in its queue: every
    // one of them is stored before it goes, in order.
    void shutdownStoresEverySampleAlreadyQueued()
    {
        FreshHistory h;
        constexpr int Queued = 300;
        {
            HistoryWriter writer;
            writer.setPath(h.store->path());
            for (int i = 0; i < Queued; ++i)
                writer.append(sampleRow(QStringLiteral("SRV"), at("2014-03-01 10:00:00.000"), i));
            QVERIFY(writer.pendingCount() > 0);
        }
        RawDb raw(h.store->path());
        QCOMPARE(raw.scalar(QStringLiteral("SELECT COUNT(*) FROM SQLPerfTbl")).toInt(), Queued);
        QCOMPARE(raw.scalar(QStringLiteral("SELECT MAX(SQLCPUUsage) FROM SQLPerfTbl")).toDouble(),
                 double(Queued - 1));
    }

    // A full disk: the file may not grow beyond the pages it has. Writing fails from the
    // sample that needs a new page on; that is reported once, not at every sample, and
    // the samples are held. Once there is room again they go in, late and in order, and
    // the end of the failure is reported once with what was written late.
    void fullDiskHoldsSamplesAndWritesThemInOrderLater()
    {
        FreshHistory h;
        HistoryWriter writer;
        QSignalSpy failed(&writer, &HistoryWriter::writeFailed);
        QSignalSpy recovered(&writer, &HistoryWriter::writeRecovered);
        QSignalSpy held(&writer, &HistoryWriter::heldChanged);
        writer.setPath(h.store->path());
        writer.setConnectionPragma(QStringLiteral("PRAGMA max_page_count=1"));
        constexpr int Appended = 60;
        for (int i = 0; i < Appended; ++i)
            writer.append(sampleRow(QStringLiteral("SRV"), at("2014-03-01 10:00:00.000"), i));
        QTRY_COMPARE_WITH_TIMEOUT(writer.pendingCount(), 0, WaitMs);
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.first().first().toString(), QStringLiteral("Tolvane.db: database or disk is full"));
        QCOMPARE(recovered.count(), 0);

        const auto stored = [&h] {
            RawDb raw(h.store->path());
            return raw.column(QStringLiteral("SELECT SQLCPUUsage FROM SQLPerfTbl ORDER BY rowid"));
        };
        const int kept = int(stored().size());
        QVERIFY2(kept > 0 && kept < Appended, qPrintable(QString::number(kept)));
        QCOMPARE(writer.heldCount(), Appended - kept);
        QVERIFY(writer.isFailing());
        QCOMPARE(held.last().at(0).toInt(), Appended - kept);
        QCOMPARE(held.last().at(1).toString(), QStringLiteral("Tolvane.db: database or disk is full"));

        writer.setConnectionPragma(QString());
        writer.append(sampleRow(QStringLiteral("SRV"), at("2014-03-01 10:00:00.000"), 100));
        writer.append(sampleRow(QStringLiteral("SRV"), at("2014-03-01 10:00:00.000"), 101));
        QTRY_COMPARE_WITH_TIMEOUT(writer.pendingCount(), 0, WaitMs);
        QCOMPARE(failed.count(), 1);
        QCOMPARE(recovered.count(), 1);
        const auto recovery = recovered.first().first().value<HistoryWriter::Recovery>();
        QCOMPARE(recovery.writtenLate, Appended - kept);
        QCOMPARE(recovery.lost, 0);
        QVERIFY(recovery.failingSince.isValid() && recovery.recoveredAt >= recovery.failingSince);
        QCOMPARE(writer.heldCount(), 0);
        QCOMPARE(held.last().at(0).toInt(), 0);
        QVariantList expected;
        for (int i = 0; i < Appended; ++i)
            expected << double(i);
        expected << 100.0 << 101.0;
        QCOMPARE(stored(), expected);
    }

    // Past the capacity the oldest held samples go, and the recovery counts them.
    void heldSamplesBeyondTheCapacityAreLostOldestFirst()
    {
        FreshHistory h;
        HistoryWriter writer;
        QSignalSpy recovered(&writer, &HistoryWriter::writeRecovered);
        writer.setPath(h.store->path());
        writer.setHoldCapacity(5);
        // The file cannot be opened for writing: not a single sample goes in.
        writer.setConnectionPragma(QStringLiteral("SELECT * FROM no_such_table"));
        for (int i = 0; i < 12; ++i)
            writer.append(sampleRow(QStringLiteral("SRV"), at("2014-03-01 10:00:00.000"), i));
        QTRY_COMPARE_WITH_TIMEOUT(writer.pendingCount(), 0, WaitMs);
        QCOMPARE(writer.heldCount(), 5);
        writer.setConnectionPragma(QString());
        writer.append(sampleRow(QStringLiteral("SRV"), at("2014-03-01 10:00:00.000"), 12));
        QTRY_COMPARE_WITH_TIMEOUT(recovered.count(), 1, WaitMs);
        const auto recovery = recovered.first().first().value<HistoryWriter::Recovery>();
        // 12 failed, 5 kept; the 13th came in as one of the last five, so one more went.
        QCOMPARE(recovery.lost, 8);
        QCOMPARE(recovery.writtenLate, 4);
        RawDb raw(h.store->path());
        QCOMPARE(raw.column(QStringLiteral("SELECT SQLCPUUsage FROM SQLPerfTbl ORDER BY rowid")),
                 (QVariantList{8.0, 9.0, 10.0, 11.0, 12.0}));
    }

    // A sample with a value no column takes is dropped with a report; it never blocks the
    // ones behind it.
    void aSampleWithBadValuesIsRejectedAlone()
    {
        FreshHistory h;
        HistoryWriter writer;
        QSignalSpy rejected(&writer, &HistoryWriter::sampleRejected);
        QSignalSpy failed(&writer, &HistoryWriter::writeFailed);
        writer.setPath(h.store->path());
        QVariantList bad = sampleRow(QStringLiteral("SRV"), at("2014-03-01 10:00:00.000"), 1);
        bad[SampleSchema::indexOf(u"SQLCPUUsage")] = QStringLiteral("not a number");
        writer.append(sampleRow(QStringLiteral("SRV"), at("2014-03-01 10:00:00.000"), 0));
        writer.append(bad);
        writer.append(QVariantList{1, 2, 3});
        writer.append(sampleRow(QStringLiteral("SRV"), at("2014-03-01 10:00:00.000"), 2));
        QTRY_COMPARE_WITH_TIMEOUT(writer.pendingCount(), 0, WaitMs);
        QCOMPARE(rejected.count(), 2);
        QCOMPARE(failed.count(), 0);
        QCOMPARE(writer.heldCount(), 0);
        RawDb raw(h.store->path());
        QCOMPARE(raw.column(QStringLiteral("SELECT SQLCPUUsage FROM SQLPerfTbl ORDER BY rowid")),
                 (QVariantList{0.0, 2.0}));
    }
};

QTEST_GUILESS_MAIN(TestHistoryWriter)
#include "tst_historywriter.moc"
