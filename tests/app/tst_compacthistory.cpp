/*
 * Checks the history compaction dialog on a file that has lost most of its samples. It estimates
 * how much compacting gives back, then compacts while refusing to be closed. Samples appended to
 * the history writer meanwhile are held back and land in the file once compaction ends. A file
 * that does not exist leaves the compact button disabled and is never created.
 */
#include "../history/historytestdata.h"
#include "app/compacthistorydialog.h"
#include "history/historyqueries.h"
#include "history/historystore.h"
#include "history/historywriter.h"

#include <QFileInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The size on disk counts the write-ahead log beside the database as well, since committed writes
// may still sit there rather than in the main file.
qint64 fileSize(const QString& path)
{
    return QFileInfo(path).size() + QFileInfo(path + QLatin1String("-wal")).size();
}

} // namespace

class TestCompactHistory final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A file most of whose samples were removed: the dialog tells how much compacting
    // gives back, compacts it, and the samples taken meanwhile are written afterwards.
    void compactsAndKeepsTheSamplesTakenMeanwhile()
    {
        FreshHistory h;
        const QString path = h.store->path();
        {
            QSqlDatabase db = h.store->database();
            QVERIFY(db.transaction());
            const QDateTime start = at("2025-03-01 00:00:00.000");
            // 20000 samples five seconds apart go in one transaction; the third argument cycles
            // through 0 to 49.
            for (int i = 0; i < 20000; ++i)
                h.store->writeSample(sampleRow(QStringLiteral("SRV"), start.addSecs(5 * i), i % 50));
            QVERIFY(db.commit());
            RawDb raw(path);
            // Keeping rows up to rowid 1000 deletes 19000 of the 20000 rows, leaving free pages
            // for compaction to give back. The truncating checkpoint empties the log into the main
            // file, so the size taken next measures the database alone.
            QVERIFY(raw.exec(QStringLiteral("DELETE FROM SQLPerfTbl WHERE rowid > 1000")));
            QVERIFY(raw.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")));
        }
        const qint64 before = fileSize(path);
        HistoryWriter writer;
        writer.setPath(path);
        CompactHistoryDialog dialog(path, &writer);
        dialog.show();
        QVERIFY2(dialog.estimateText().contains(QStringLiteral("Tolvane.db is ")),
                 qPrintable(dialog.estimateText()));
        QVERIFY(dialog.estimateText().contains(QStringLiteral("given back")));
        QVERIFY(dialog.compactButton()->isEnabled());

        QSignalSpy ended(&dialog, &CompactHistoryDialog::compactionEnded);
        dialog.compactButton()->click();
        QVERIFY(dialog.isCompacting());
        QVERIFY(!dialog.closeButton()->isEnabled());
        // Five samples appended while compaction runs; they must not be lost, which gives the 1000
        // + 5 = 1005 rows counted at the end.
        for (int i = 0; i < 5; ++i)
            writer.append(sampleRow(QStringLiteral("SRV"), at("2025-04-01 00:00:00.000").addSecs(i)));
        dialog.reject(); // cannot be closed half way
        QVERIFY(dialog.isVisible());
        QVERIFY(ended.wait(30000));
        // An empty string in the signal's first argument means the compaction ended without an
        // error.
        QCOMPARE(ended.first().first().toString(), QString());
        QVERIFY(!dialog.isCompacting());
        QVERIFY(dialog.closeButton()->isEnabled());
        QCOMPARE(dialog.progressBar()->value(), dialog.progressBar()->maximum());
        QVERIFY2(dialog.statusText().startsWith(QStringLiteral("Done:")), qPrintable(dialog.statusText()));

        // The samples held back during compaction are written only afterwards, so the queue is
        // polled until it is empty before the file is measured.
        QTRY_COMPARE(writer.pendingCount(), 0);
        const qint64 after = fileSize(path);
        // With 19000 of 20000 rows gone, the compacted file must come out under a third of its
        // former size.
        QVERIFY2(after < before / 3, qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(after)));
        RawDb raw(path);
        QCOMPARE(raw.scalar(QStringLiteral("SELECT COUNT(*) FROM SQLPerfTbl")).toInt(), 1005);
        QCOMPARE(raw.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        // The rollups still hold every sample ever written.
        QCOMPARE(raw.scalar(QStringLiteral("SELECT SUM(samples) FROM SQLPerfHourTbl")).toInt(), 20005);
    }

    void missingFileCannotBeCompacted()
    {
        QTemporaryDir dir;
        HistoryWriter writer;
        CompactHistoryDialog dialog(dir.filePath(QStringLiteral("Tolvane.db")), &writer);
        QVERIFY(!dialog.compactButton()->isEnabled());
        QVERIFY(dialog.estimateText().contains(QStringLiteral("Tolvane.db")));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("Tolvane.db"))));
    }
};

QTEST_MAIN(TestCompactHistory)
#include "tst_compacthistory.moc"
