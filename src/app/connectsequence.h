#pragma once

#include "profile.h"

#include <QObject>
#include <QStringList>

#include <functional>

class SamplingCycle;
class TDM;
class TfrmConnection;
class TfrmMain;

// Every way of connecting runs the same steps: open both connections, refresh the
// window from the server, install the session objects, prime the snapshot batch, fill
// the in-memory tables and start sampling. Failures throw TolvaneError and end the
// sequence at the failing step.
class ConnectSequence final : public QObject {
    Q_OBJECT
public:
    ConnectSequence(TfrmMain* main, TDM* dm, SamplingCycle* cycle, QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(ConnectSequence)

    // The server-information grid, chosen by the server's major version.
    std::function<void(const QString& productVersion)> refreshServerInfo;
    // The database pages' list, and its text set to "tempdb".
    std::function<void(const QStringList& databases)> setDatabases;

    // Start-up with the start-up profile.
    void startupConnect(const QString& profilePath);
    // A double-click on a profile in the connection dialog.
    void connectWithFile(TfrmConnection& dialog, const QString& profilePath);
    // "&Try Connect" with the dialog's fields.
    void tryConnect(TfrmConnection& dialog, const ConnectionProfile& fields);
    // Connects with plain settings, as start-up does with a profile (the demo).
    void connectWith(const ConnectionProfile& profile);

    void UpdateMainWindow();
    void Disconnect();

private:
    void primeAndFill();
    void letMessagesRun();

    TfrmMain* m_main;
    TDM* m_dm;
    SamplingCycle* m_cycle;
};
