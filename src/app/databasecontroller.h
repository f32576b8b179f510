#pragma once

#include "views/database/analysispage.h"

#include <QObject>
#include <QPointer>

#include <functional>

class ConnectionWorker;
class DataModule;
class DatabasePages;
class Exporter;
class QTabWidget;
class QTimer;
class Settings;
struct ExportState;
struct ServerReply;
struct ServerRequest;

// Runs the analysis pages of "Database Usage" and saves their grids. "Execute Query"
// moves the analysis connection to the database in the toolbar ("USE", the name quoted),
// then runs the page in front: the table and index queries on the analysis connection,
// the server-wide procedures on the monitoring connection. The query runs on that
// connection's worker under the analysis timeout while the toolbar shows how long it has
// taken and offers Cancel; one run at a time.
class DatabaseController final : public QObject {
    Q_OBJECT
public:
    DatabaseController(DataModule* dm, Settings* settings, Exporter* exporter, DatabasePages* pages,
                       QTabWidget* pageControl, QObject* parent = nullptr);
    ~DatabaseController() override;
    Q_DISABLE_COPY_MOVE(DatabaseController)

    // A run is between "Execute Query" and its page's result.
    bool isRunning() const { return m_running; }
    // The analysis page in front, false when the page control shows none of them.
    bool currentPage(AnalysisPage* page) const;

    // The request a page runs with the toolbar's and the page's settings as they are.
    ServerRequest pageRequest(AnalysisPage page) const;

public Q_SLOTS:
    // "Execute Query".
    void executeQuery();
    // Cancel: the running statement is cancelled on the server.
    void cancelQuery();
    // "Save grid view": the grid of the page in front.
    void saveGrid();
    // "Properties" of "Top SQL statement (2K8+)": the focused statement's plan.
    void saveStatementPlan();
    // After a connect: the server's databases for the toolbar's list.
    void setDatabases(const QStringList& names);

Q_SIGNALS:
    // For the status bar: a run that was cancelled.
    void statusMessage(const QString& text);
    // A run ended, with its rows, an error, or cancelled.
    void runFinished();

private:
    ConnectionWorker& workerFor(AnalysisPage page) const;
    // Posts the request once the worker has nothing else to do, so that Cancel meets
    // only this run's statement.
    void postWhenIdle(ConnectionWorker& worker, const ServerRequest& request,
                      std::function<void(const ServerReply&)> handler);
    void runPage(AnalysisPage page);
    void finish(AnalysisPage page, const ServerReply& reply);
    void endRun();
    void checkRun();
    void connectionClosed(ConnectionWorker* worker);
    ExportState stateFor(bool connectionOpen, bool hasRows) const;

    DataModule* m_dm;
    Settings* m_settings;
    Exporter* m_exporter;
    DatabasePages* m_pages;
    QPointer<QTabWidget> m_pageControl;
    QTimer* m_watch;
    bool m_running = false;
    bool m_cancelRequested = false;
    quint64 m_run = 0;                       // ends the waits and replies of a run that has ended
    ConnectionWorker* m_statement = nullptr; // the worker running this run's statement, once posted
};
