// The cost of one sampling step: the snapshot batch runs on the monitoring connection's
// worker against the simulated server; the GUI thread posts it, then trims and appends
// the in-memory table, writes the history row and updates the status bar when the row
// arrives. Two figures: the whole round trip (wall clock), and the GUI thread's share
// (its CPU time over the step, the event loop asleep in between), which is what the
// window loses to sampling.
#include "app/appwiring.h"
#include "app/connectsequence.h"
#include "app/datamodule.h"
#include "app/samplingcycle.h"
#include "app/startupsequence.h"
#include "simmodel/workloadmodel.h"
#include "simserver/simserver.h"
#include "simstartup.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double p90(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() * 9 / 10];
}
} // namespace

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
    {
        QEventLoop connecting;
        QObject::connect(wiring.connectSequence(), &ConnectSequence::connected, &connecting,
                         &QEventLoop::quit);
        QObject::connect(wiring.connectSequence(), &ConnectSequence::failed, &connecting, &QEventLoop::quit);
        if (wiring.connectSequence()->isRunning())
            connecting.exec();
    }
    SamplingCycle& cycle = *wiring.cycle();
    cycle.timer()->stop();

    const int warmup = 20;
    const int runs = 500;
    std::vector<double> roundTrip;
    std::vector<double> guiShare;
    QEventLoop waiting;
    QObject::connect(&cycle, &SamplingCycle::rowCountChanged, &waiting, &QEventLoop::quit);
    for (int i = 0; i < warmup + runs; ++i) {
        QElapsedTimer t;
        const double cpu = threadCpuMs();
        t.start();
        cycle.takeSample();
        waiting.exec();
        if (i >= warmup) {
            roundTrip.push_back(t.nsecsElapsed() / 1e6);
            guiShare.push_back(threadCpuMs() - cpu);
        }
    }
    std::printf("sampling step (batch on the worker, trim+append, history write queued, status): %d runs\n",
                runs);
    std::printf("  round trip       median %.3f ms   p90 %.3f ms\n", median(roundTrip), p90(roundTrip));
    std::printf("  GUI thread share median %.3f ms   p90 %.3f ms\n", median(guiShare), p90(guiShare));
    return 0;
}
