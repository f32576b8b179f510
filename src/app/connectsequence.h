#pragma once

#include "connection/profile.h"
#include "connection/resulttable.h"
#include "core/steps.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>

class DataModule;
class SamplingCycle;

// Every way of connecting runs the same steps: open both connections, check that the
// login may read the server's state (VIEW SERVER STATE; without it both close again),
// refresh the window from the server, install the session objects, prime the snapshot
// batch, fill the in-memory tables and start sampling. Each step is a request to a
// connection's worker, so the window stays alive; a failing step is logged and ends the
// sequence.
class ConnectSequence final : public QObject {
    Q_OBJECT
public:
    ConnectSequence(DataModule* dm, SamplingCycle* cycle, QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(ConnectSequence)

    // Start-up with the start-up profile.
    void startupConnect(const QString& profilePath);
    // A double-click on a profile in the connection dialog.
    void connectWithFile(const QString& profilePath);
    // "&Try Connect" with the dialog's fields.
    void tryConnect(const ConnectionProfile& fields);
    // Connects with plain settings, as start-up does with a profile (the demo).
    void connectWith(const ConnectionProfile& profile);

    // The server's name and version in the window, its product version and its
    // databases; nothing when the monitoring connection is closed.
    void refreshServerDetails();
    // After a lost connection: opens both connections again with the settings they last
    // had, installs the session objects and primes the batch. The in-memory tables keep
    // their rows and sampling goes on as it was, paused or not. done gets the error of a
    // failing step, which is not logged here.
    void reconnect(Done done);

    // "Disconnect": cancels what runs and closes both connections.
    void disconnectServer();

    // A sequence is between its first and its last step.
    bool isRunning() const { return m_running; }

Q_SIGNALS:
    // What the sequence is doing, for the status bar.
    void progress(const QString& text);
    void serverDetailsChanged(const QString& serverName, const QString& serverVersion);
    // The server-information query's row (version, memory, paths, ...); an empty table
    // when the query failed.
    void serverInfoChanged(const ResultTable& info);
    // The database pages' list.
    void databasesChanged(const QStringList& databases);
    // "&Try Connect" reached the server: its banner, for the dialog's memo.
    void bannerReceived(const QString& banner);
    // The last step of a sequence ran.
    void connected();
    // A step failed; the message is logged.
    void failed(const QString& message);
    // The user closed the connections ("Disconnect") or started a new connect.
    void userTookOver();
    // The start-up connect failed without an open connection (logged already).
    void startupConnectFailed(const QString& message);

private:
    // finished, when given, gets the outcome instead of the log.
    void runSequence(QList<Step> steps, Done finished = {});
    Step openWithProfile(const QString& profilePath);
    Step openWith(const ConnectionProfile& profile);
    Step checkPermission();
    // The server's clock and version, its properties, its databases.
    QList<Step> serverDetails();
    Step serverClock();
    Step serverProperties();
    Step databaseList();
    Step install();
    QList<Step> primeAndFill();
    Step enablePause();

    DataModule* m_dm;
    SamplingCycle* m_cycle;
    bool m_running = false;
    quint64 m_sequence = 0; // a disconnect ends the sequence that was running
};
