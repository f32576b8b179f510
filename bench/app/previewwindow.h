#pragma once

#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <QString>
#include <QTimer>

#include <cstdio>
#include <functional>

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

} // namespace PreviewWindow
