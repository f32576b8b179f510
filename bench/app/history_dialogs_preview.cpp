// Pictures of the history's settings and compaction windows and of the status bar while
// an older file's rollups are built, for looking at them without the whole program:
//
//   QT_QPA_PLATFORM=offscreen history_dialogs_preview [folder]   (default /tmp)
//   writes hist-settings.png, hist-compact.png, hist-compacted.png and
//   hist-statusbar-<width>x<height>.png

#include "app/compacthistorydialog.h"
#include "app/mainwindow.h"
#include "app/settingsdialog.h"
#include "history/historystore.h"
#include "history/historywriter.h"
#include "sampling/sampleschema.h"
#include "settings/settings.h"

#include <QApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

// Renders the widget into a pixmap, writes it to the file and prints the file name, so a run ends
// with a list of the pictures it made.
void save(QWidget* w, const QString& file)
{
    w->grab().save(file);
    std::printf("%s\n", qPrintable(file));
}

// Builds one history row in schema column order, choosing each value by the column's kind: text
// columns get a fixed instance name, date-time columns get t, float columns 12.5 and every other
// kind 40 as a 64-bit integer.
QVariantList sample(const QDateTime& t)
{
    QVariantList row;
    for (const SchemaColumn& c : SampleSchema::columns())
        row << (c.kind == FieldKind::Text       ? QVariant(QStringLiteral("SQLPROD01"))
                : c.kind == FieldKind::DateTime ? QVariant(t)
                : c.kind == FieldKind::Float    ? QVariant(12.5)
                                                : QVariant(qlonglong(40)));
    return row;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp");
    QTemporaryDir dir;
    // Points the program's home at a temporary folder, which is removed when dir goes out of scope
    // at exit.
    qputenv("TOLVANE_HOME", dir.path().toLocal8Bit());

    Settings settings;
    MainWindow main(&settings);
    SettingsDialog setting(&main);
    setting.setHistoryKeepDays(90);
    setting.show();
    // Shows the second tab of the first tab widget found in the dialog, the one pictured.
    setting.findChild<QTabWidget*>()->setCurrentIndex(1);
    save(&setting, folder + QStringLiteral("/hist-settings.png"));
    setting.hide();

    const QString path = dir.filePath(QStringLiteral("Tolvane.db"));
    {
        // The store lives only inside this block, so its connection is closed before the writer
        // and the compaction dialog open the same file.
        HistoryStore store(path);
        store.openOrCreate();
        QSqlDatabase db = store.database();
        // One transaction around all 30000 inserts instead of one per row.
        db.transaction();
        const QDateTime start(QDate(2025, 3, 1), QTime(0, 0));
        for (int i = 0; i < 30000; ++i)
            store.writeSample(sample(start.addSecs(5 * i)));
        db.commit();
        QSqlQuery q(db);
        // Keeps only the first 5000 rows, 25000 seconds or about 6.9 hours of samples.
        q.exec(QStringLiteral("DELETE FROM SQLPerfTbl WHERE rowid > 5000"));
        // Writes the write-ahead log back into the main file and empties it, so the dialog sees
        // everything in the database file itself.
        q.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    HistoryWriter writer;
    writer.setPath(path);
    CompactHistoryDialog compact(path, &writer, &main);
    compact.show();
    save(&compact, folder + QStringLiteral("/hist-compact.png"));
    QEventLoop loop;
    // Connected before the click so the end of compaction cannot be missed; loop.exec() then
    // blocks until compactionEnded arrives.
    QObject::connect(&compact, &CompactHistoryDialog::compactionEnded, &loop, &QEventLoop::quit);
    compact.compactButton()->click();
    loop.exec();
    save(&compact, folder + QStringLiteral("/hist-compacted.png"));
    compact.hide();

    // Shows the rollup build in the status bar at 42 percent before each size is pictured.
    main.showHistoryBuild(0.42);
    for (const QSize size : {QSize(1216, 784), QSize(1600, 1000), QSize(800, 600)}) {
        main.resize(size);
        main.show();
        // Lets the layouts settle before the picture.
        QEventLoop settle;
        QTimer::singleShot(100, &settle, &QEventLoop::quit);
        settle.exec();
        save(&main,
             folder + QStringLiteral("/hist-statusbar-%1x%2.png").arg(size.width()).arg(size.height()));
    }
    return 0;
}
