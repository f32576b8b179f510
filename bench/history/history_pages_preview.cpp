// Pictures of the two history pages over the benchmark's history, for looking at them
// without the whole program:
//
//   QT_QPA_PLATFORM=offscreen history_pages_preview [file [folder]]
//   (default /tmp/tolvane-history-bench.db and /tmp; writes hist-daily.png,
//    hist-daily-column.png and hist-summary.png)

#include "history/historystore.h"
#include "historygenerator.h"
#include "settings/tolvaneerror.h"
#include "views/history/dailyhistorypage.h"
#include "views/history/historypages.h"
#include "views/history/historyresultpane.h"
#include "views/history/instancebox.h"
#include "views/history/summaryhistorypage.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QEventLoop>
#include <QFileInfo>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cstdio>

// Opens the benchmark history, generating it with default options when the file is missing, puts
// the daily and summary pages in a tabbed window and saves three pictures of it. The daily page
// queries one day of the first instance, and the loop waits for queryFinished before the first
// picture; choosing a column and grabbing again gives the second. The summary tab is then shown
// for days 30 to 60 and grabbed right after runQuery. A TolvaneError prints its message and
// returns 1.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString path =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/tolvane-history-bench.db");
    const QString folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("/tmp");
    const HistoryGenerator::Options options;
    try {
        if (!QFileInfo::exists(path))
            HistoryGenerator::generate(path, options);
        HistoryStore store(path);
        store.openOrCreate();
        HistoryPages pages(&store);
        // Page errors are printed and the run goes on, so a failed query still leaves pictures.
        QObject::connect(&pages, &HistoryPages::errorOccurred,
                         [](const QString& message) { std::printf("error: %s\n", qPrintable(message)); });

        // As the main window holds them: two tabs under "Performance History".
        QWidget window;
        window.resize(962, 640);
        auto* tabs = new QTabWidget(&window);
        tabs->setDocumentMode(true);
        tabs->addTab(pages.daily(), QStringLiteral("Daily"));
        tabs->addTab(pages.summary(), QStringLiteral("Summary"));
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(tabs);
        window.show();

        // Day 44 of the generated history, with the next day as the end, gives exactly one day.
        const QDate day = options.firstDay.addDays(44);
        DailyHistoryPage* daily = pages.daily();
        daily->instanceBox()->setCurrentText(options.instances.first());
        daily->fromDate()->setDate(day);
        daily->untilDate()->setDate(day.addDays(1));
        QEventLoop loop;
        // Connected before runQuery, so the loop quits only when this query's finish is signalled.
        QObject::connect(daily, &DailyHistoryPage::queryFinished, &loop, &QEventLoop::quit);
        daily->runQuery();
        loop.exec();
        window.grab().save(folder + QLatin1String("/hist-daily.png"));
        daily->result()->chooseColumn(24); // "Batch Requests/Sec"
        window.grab().save(folder + QLatin1String("/hist-daily-column.png"));

        tabs->setCurrentIndex(1);
        SummaryHistoryPage* summary = pages.summary();
        summary->instanceBox()->setCurrentText(options.instances.first());
        summary->fromDate()->setDate(options.firstDay.addDays(30));
        summary->untilDate()->setDate(options.firstDay.addDays(60));
        summary->runQuery();
        window.grab().save(folder + QLatin1String("/hist-summary.png"));
    } catch (const TolvaneError& e) {
        std::printf("failed: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
