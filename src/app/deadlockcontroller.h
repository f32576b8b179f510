#pragma once

#include <QObject>

class DataModule;
class DeadlockPage;
class Exporter;

// "Deadlocks": reads the deadlocks the server's system_health session kept, on the analysis
// connection (its event files where it has them, else its ring buffer), and saves the
// selected deadlock's graph as an .xdl file in the export folder.
class DeadlockController final : public QObject {
    Q_OBJECT
public:
    DeadlockController(DataModule* dm, Exporter* exporter, DeadlockPage* page, QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(DeadlockController)

    bool isRunning() const { return m_running; }

public Q_SLOTS:
    void run();
    void saveGraph();

Q_SIGNALS:
    void statusMessage(const QString& text);
    void finished();

private:
    void end();

    DataModule* m_dm;
    Exporter* m_exporter;
    DeadlockPage* m_page;
    bool m_running = false;
};
