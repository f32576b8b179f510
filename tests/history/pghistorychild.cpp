// A writer that the history tests kill mid-write: it writes one sample a second of
// history after another into the location given, each committed on its own, and
// reports each commit on stdout.
#include "history/historylocation.h"
#include "history/historysink.h"
#include "historytestdata.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: pghistorychild LOCATION INSTANCE\n");
        return 2;
    }
    QString error;
    const auto sink = openHistorySink(HistoryLocation::parse(args[1]), {}, &error);
    if (!sink) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const QDateTime start = at("2026-01-10 00:00:00.000");
    for (int i = 0;; ++i) {
        std::deque<QVariantList> rows{sampleRow(args[2], start.addSecs(i), i)};
        const HistorySink::Written w = sink->write(rows, 1);
        if (!w.error.isEmpty() || w.taken != 1) {
            std::fprintf(stderr, "%s\n", qPrintable(w.error));
            return 1;
        }
        std::printf("committed %d\n", i + 1);
        std::fflush(stdout);
    }
}
