#pragma once

#include "simmodel/workloadmodel.h"

#include <QDateTime>
#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <QString>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>

// What the preview programs share: they let the window draw, then photograph the screen.
namespace PreviewWindow {

// Lets the window draw for a while, or until the condition holds.
inline void settle(int ms, const std::function<bool()>& done = {})
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done && done())
            loop.quit();
    });
    poll.start(20);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

inline bool grabScreen(const QString& file)
{
    const bool saved = QGuiApplication::primaryScreen()->grabWindow(0).save(file);
    std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(file));
    return saved;
}

// The model held at a moment a few seconds into a blocking episode whose chain has at
// least that many sessions, so the whole chain waits; and that chain, most blocked first.
struct BlockingEpisode {
    std::shared_ptr<WorkloadModel> model;
    QList<int> chain;
};

inline BlockingEpisode modelInBlockingEpisode(int chainLength)
{
    auto model = std::make_shared<WorkloadModel>();
    QDateTime t = QDateTime::currentDateTime();
    while (model->activity().blockingChain(t).size() < chainLength)
        t = t.addSecs(1);
    t = t.addSecs(6);
    model->setClock([t] { return t; });
    return {model, model->activity().blockingChain(t)};
}

} // namespace PreviewWindow
