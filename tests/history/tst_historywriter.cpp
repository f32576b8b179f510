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
    // sample that needs a new page on, and that is reported once, not at every sample;
    // once there is room again, that is reported once too.
    void fullDiskIsReportedOnceEachWay()
    {
        FreshHistory h;
        HistoryWriter writer;
        QSignalSpy failed(&writer, &HistoryWriter::writeFailed);
        QSignalSpy recovered(&writer, &HistoryWriter::writeRecovered);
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
            return raw.scalar(QStringLiteral("SELECT COUNT(*) FROM SQLPerfTbl")).toInt();
        };
        const int kept = stored();
        QVERIFY2(kept > 0 && kept < Appended, qPrintable(QString::number(kept)));

        writer.setConnectionPragma(QString());
        for (int i = 0; i < 3; ++i)
            writer.append(sampleRow(QStringLiteral("SRV"), at("2014-03-01 10:00:00.000")));
        QTRY_COMPARE_WITH_TIMEOUT(writer.pendingCount(), 0, WaitMs);
        QCOMPARE(failed.count(), 1);
        QCOMPARE(recovered.count(), 1);
        QCOMPARE(stored(), kept + 3);
    }
};

QTEST_GUILESS_MAIN(TestHistoryWriter)
#include "tst_historywriter.moc"
