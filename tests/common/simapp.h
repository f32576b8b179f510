#pragma once

#include "app/appwiring.h"
#include "app/connectsequence.h"
#include "app/datamodule.h"
#include "app/samplingcycle.h"
#include "app/startupsequence.h"
#include "simmodel/workloadmodel.h"
#include "simserver/simserver.h"
#include "simstartup.h"
#include "tolvanelog.h"
#include "workerwait.h"

#include <QTemporaryDir>
#include <QTime>

#include <functional>
#include <memory>

// The program started against a simulated server: a data folder of its own, the start-up
// profile naming the server, the sampling tick's clock at noon (inside the default
// collection window whenever the test runs). The server answers from the workload model,
// or, with Answers::Script, only what the test scripts (server().script()).
class SimApp final {
public:
    enum class Answers { Model, Script };
    static inline const QString UserName = QStringLiteral("monitor");
    static inline const QString Password = QStringLiteral("secret");

    explicit SimApp(Answers answers = Answers::Model)
        : m_server(std::make_unique<SimServer>())
    {
        qputenv("TOLVANE_HOME", m_dir.path().toLocal8Bit());
        if (answers == Answers::Model) {
            m_model = std::make_shared<WorkloadModel>();
            m_server->setResponder(m_model);
        }
    }
    Q_DISABLE_COPY_MOVE(SimApp)

    // Scripted answers, required logins and the like go here before start().
    SimServer& server() { return *m_server; }
    // The model the server answers from; null with Answers::Script.
    WorkloadModel* model() { return m_model.get(); }

    // Starts the server, names it in the start-up profile and starts the program.
    // False when a step fails.
    bool start(const std::function<void(AppWiring&)>& beforeStartup = {})
    {
        return startServer() && pointStartupAt(m_server->port()) && startApp(beforeStartup);
    }

    // The steps of start() one by one, for a test that starts the program without a
    // start-up profile, with a profile of its own, or against another server.
    bool startServer() { return m_dir.isValid() && (m_server->isListening() || m_server->start()); }
    bool pointStartupAt(quint16 port, const QString& user = UserName, const QString& password = Password)
    {
        return m_dir.isValid() && pointStartupAtSimulator(m_dir.path(), port, user, password);
    }
    // Starts the program, runs start-up and waits for its connect to end; beforeStartup
    // may adjust the program first. Again after stopApp(), with the same data folder.
    bool startApp(const std::function<void(AppWiring&)>& beforeStartup = {})
    {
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

    QString dataPath() const { return m_dir.path(); }
    QString dataPath(const QString& name) const { return m_dir.filePath(name); }
    // Tolvane.log in the data folder; empty while there is none.
    QByteArray log() const { return TolvaneLog::read(m_dir.path()); }

private:
    QTemporaryDir m_dir;
    std::shared_ptr<WorkloadModel> m_model;
    std::unique_ptr<SimServer> m_server;
    std::unique_ptr<AppWiring> m_app; // goes before the server
};
