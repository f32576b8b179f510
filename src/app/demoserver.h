#pragma once

#include <QString>

#include <memory>

class SimServer;

// The simulated instance behind `tolvane --demo`: the simulator on a free loopback
// port, answering the program's queries from the workload model.
class DemoServer final {
public:
    DemoServer();
    ~DemoServer();
    Q_DISABLE_COPY_MOVE(DemoServer)

    // Throws TolvaneError when no port could be opened.
    void start();
    quint16 port() const;
    QString host() const { return QStringLiteral("127.0.0.1"); }
    // The login the demo connects with; the simulator accepts only this one.
    static inline const QString UserName = QStringLiteral("tolvane_demo");
    QString password() const { return m_password; }

private:
    std::unique_ptr<SimServer> m_server;
    QString m_password;
};
