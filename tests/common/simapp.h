#pragma once

#include "app/appwiring.h"
#include "app/connectsequence.h"
#include "app/datamodule.h"
#include "app/samplingcycle.h"
#include "app/startupsequence.h"
#include "simmodel/workloadmodel.h"
#include "simserver/simserver.h"
#include "simstartup.h"
#include "workerwait.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTime>

#include <functional>
#include <memory>

// The program started against a simulated server that answers from the workload model:
// a data folder of its own, the start-up profile naming the server, the sampling tick's
// clock at noon (inside the default collection window whenever the test runs).
class SimApp final {
public:
    SimApp()
        : m_server(std::make_unique<SimServer>())
    {
        qputenv("TOLVANE_HOME", m_dir.path().toLocal8Bit());
        m_server->setResponder(std::make_shared<WorkloadModel>());
    }
    Q_DISABLE_COPY_MOVE(SimApp)

    // Scripted answers go here before start().
    SimServer& server() { return *m_server; }

    // Starts the server and the program, runs start-up and waits for its connect to end;
    // beforeStartup may adjust the program first. False when a step fails.
    bool start(const std::function<void(AppWiring&)>& beforeStartup = {})
    {
        if (!m_dir.isValid() || !m_server->start() ||
            !pointStartupAtSimulator(m_dir.path(), m_server->port()))
            return false;
        m_app = std::make_unique<AppWiring>();
        m_app->cycle()->setClock([] { return QTime(12, 0); });
        if (beforeStartup)
            beforeStartup(*m_app);
        m_app->startup()->run();
        return WorkerWait::until([this] { return !m_app->connectSequence()->isRunning(); });
    }

    AppWiring& app() { return *m_app; }
    DataModule& dm() { return *m_app->dm(); }
    // Closes the program (the server stays).
    void stopApp() { m_app.reset(); }

    QString dataPath(const QString& name) const { return m_dir.filePath(name); }
    QByteArray log() const
    {
        QFile f(m_dir.filePath(QStringLiteral("Tolvane.log")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<SimServer> m_server;
    std::unique_ptr<AppWiring> m_app; // goes before the server
};
