// The cost of one sampling step on the client: run the snapshot batch against the
// simulated server, trim and append the in-memory table, write the history row,
// update the status bar. The simulator answers from memory on its own thread, so the
// figure is the client's work plus one loopback round trip.
#include "app/appwiring.h"
#include "app/datamodule.h"
#include "app/samplingcycle.h"
#include "app/startupsequence.h"
#include "simmodel/workloadmodel.h"
#include "simserver/simserver.h"
#include "simstartup.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    qputenv("TOLVANE_HOME", dir.path().toLocal8Bit());

    SimServer server;
    server.setResponder(std::make_shared<WorkloadModel>());
    if (!server.start())
        return 1;
    if (!pointStartupAtSimulator(dir.path(), server.port()))
        return 1;

    AppWiring wiring;
    wiring.startup()->run();
    SamplingCycle& cycle = *wiring.cycle();

    const int warmup = 20;
    const int runs = 500;
    std::vector<double> ms;
    for (int i = 0; i < warmup + runs; ++i) {
        QElapsedTimer t;
        t.start();
        cycle.takeSample();
        if (i >= warmup)
            ms.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("sampling step (batch round trip, trim+append, history write, status): %d runs\n", runs);
    std::printf("  median %.3f ms   p90 %.3f ms   max %.3f ms\n", ms[ms.size() / 2], ms[ms.size() * 9 / 10],
                ms.back());
    return 0;
}
