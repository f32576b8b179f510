// How long the window stops answering while the Daily history page reads and draws a
// long range. Prints, per history, the GUI thread's CPU time for the whole query (what
// the window spends on it), and the longest gap between the beats of a 5 ms timer on
// the GUI thread (which also counts the time the thread waited for a core while the
// query's threads ran), median of the runs.
//
//   QT_QPA_PLATFORM=offscreen bench_historychart [--runs N] [--folder DIR]

#include "history/historystore.h"
#include "historygenerator.h"
#include "settings/tolvaneerror.h"
#include "views/history/dailyhistorypage.h"
#include "views/history/historypages.h"
#include "views/history/instancebox.h"
#include "views/history/summaryhistorypage.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

constexpr int BeatMs = 5;

struct Case {
    const char* name;
    int days;
    int intervalSeconds;
};

struct Figures {
    double worstGapMs = 0;
    double guiCpuMs = 0;
    double wallMs = 0;
};

// CPU time of the calling thread only, so work on the query's own threads is not counted.
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Sets the range, starts a 5 ms beat and runs the query. A nested event loop then waits for
// queryFinished, keeping the GUI thread's timer firing meanwhile.
Figures runOnce(DailyHistoryPage* page, const QDate& from, const QDate& until)
{
    page->fromDate()->setDate(from);
    page->untilDate()->setDate(until);
    QElapsedTimer clock;
    clock.start();
    // Starts at 0, so the first gap counts from when the clock started.
    qint64 last = 0;
    Figures f;
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        const double gap = double(now - last) / 1e6;
        // A gap near 5 ms means the thread never stalled; a 120 ms gap means about 115 ms without
        // an answer.
        f.worstGapMs = std::max(f.worstGapMs, gap);
        last = now;
    });
    beat.start(BeatMs);
    const double cpu = threadCpuMs();
    QEventLoop loop;
    QObject::connect(page, &DailyHistoryPage::queryFinished, &loop, &QEventLoop::quit);
    page->runQuery();
    loop.exec();
    // Includes the beat's own handler, run on this thread.
    f.guiCpuMs = threadCpuMs() - cpu;
    f.wallMs = double(clock.nsecsElapsed()) / 1e6;
    return f;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("The window's longest pause while the Daily page draws a long history range."));
    parser.addHelpOption();
    const QCommandLineOption runsOption(QStringLiteral("runs"),
                                        QStringLiteral("Runs per history (default 3)."), QStringLiteral("n"),
                                        QStringLiteral("3"));
    const QCommandLineOption folderOption(QStringLiteral("folder"),
                                          QStringLiteral("Where the histories are built (default /tmp)."),
                                          QStringLiteral("dir"), QStringLiteral("/tmp"));
    parser.addOptions({runsOption, folderOption});
    parser.process(app);
    // toInt gives 0 for text that is not a number; at least one run is made in any case.
    const int runs = std::max(1, parser.value(runsOption).toInt());

    // 183 rows, 263,520 rows and 518,400 rows for the single instance.
    const Case cases[] = {{"sparse: one sample a day over 6 months", 183, 86400},
                          {"6 months at one sample a minute", 183, 60},
                          {"30 days at one sample every 5 s", 30, 5}};
    std::printf("%-42s %8s %12s %12s %10s\n", "history", "rows", "worst gap ms", "GUI CPU ms", "wall ms");
    for (const Case& c : cases) {
        HistoryGenerator::Options options;
        options.days = c.days;
        options.intervalSeconds = c.intervalSeconds;
        options.instances = {QStringLiteral("SQLPROD01\\SALES")};
        const QString path =
            QDir(parser.value(folderOption))
                .filePath(QStringLiteral("tolvane-historychart-%1-%2.db").arg(c.days).arg(c.intervalSeconds));
        try {
            qint64 rows = 0;
            // An existing file is reused, since generate refuses one; only the first run builds
            // it.
            if (!QFileInfo::exists(path))
                rows = HistoryGenerator::generate(path, options);
            HistoryStore store(path);
            store.openOrCreate();
            if (rows == 0)
                rows = qint64(c.days) * 86400 / c.intervalSeconds;
            HistoryPages pages(&store);
            DailyHistoryPage* page = pages.daily();
            page->resize(1216, 700);
            page->show();
            page->instanceBox()->setEditText(options.instances.first());
            std::vector<double> gaps, busy, wall;
            for (int i = 0; i < runs; ++i) {
                // A short range first: the chart then holds a step of minutes, as after a day.
                runOnce(page, options.firstDay, options.firstDay.addDays(1));
                // Only this long-range run is recorded; the short one before it just sets up the
                // chart.
                const Figures f = runOnce(page, options.firstDay, options.firstDay.addDays(c.days));
                gaps.push_back(f.worstGapMs);
                busy.push_back(f.guiCpuMs);
                wall.push_back(f.wallMs);
            }
            // Median of the runs for each figure, taken independently, so the three may come from
            // different runs.
            std::printf("%-42s %8lld %12.1f %12.1f %10.0f\n", c.name, rows, median(gaps), median(busy),
                        median(wall));
        } catch (const TolvaneError& e) {
            std::printf("%s: failed: %s\n", c.name, qPrintable(e.message()));
            return 1;
        }
    }
    return 0;
}
