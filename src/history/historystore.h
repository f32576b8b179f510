#pragma once

#include "core/jobrunner.h"
#include "history/historylocation.h"

#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>

class HistoryConnection;

// Tolvane.db: every sample ever taken (SQLPerfTbl) and the names of the monitored
// instances (SQLInstanceTbl). One connection for the whole run, used on the GUI thread;
// readers on other threads open their own (the file is in WAL mode, so a reader never
// blocks a sample write).
//
// With a PostgreSQL location the store holds no connection on the GUI thread: it is open
// at once, the writer makes the tables, the queries run on their workers, and the list of
// instances is read by a job (instancesLoaded() follows).
class HistoryStore final : public QObject {
    Q_OBJECT
public:
    // The history file in the data folder.
    explicit HistoryStore(QObject* parent = nullptr);
    HistoryStore(const QString& path, QObject* parent = nullptr);
    HistoryStore(const HistoryLocation& location, QObject* parent = nullptr);
    ~HistoryStore() override;
    Q_DISABLE_COPY_MOVE(HistoryStore)

    // Opens the file, creating it with both tables when it does not exist or is an empty
    // database (a 0-byte file is one). Safe when several copies of the program start
    // together on a new folder: the tables are created once, and all open the one file. A
    // file that is not SQLite, or a database that holds other tables but not SQLPerfTbl,
    // throws TolvaneError with SQLite's message and is left as it was. Does nothing when
    // already open.
    void openOrCreate();
    void close();
    bool isOpen() const;

    // Closes the store first; openOrCreate() opens the new location.
    void setLocation(const HistoryLocation& location);
    const HistoryLocation& location() const { return m_location; }
    // The SQLite file's path; empty for a server.
    QString path() const { return m_location.path(); }
    // Reads a server's list of instances again (instancesLoaded() or instancesFailed()
    // follows); a file's list is read when asked for.
    void refreshInstances();
    // The history connection, for the queries that run on the GUI thread.
    QSqlDatabase database() const;

    // Adds the name to SQLInstanceTbl unless it is there already (exact, case-sensitive
    // comparison). Does nothing while closed; throws TolvaneError on an SQLite error.
    void registerInstance(const QString& name);
    // The registered names, in order of first connection.
    QStringList instances() const;

    // Appends one sample: 71 values in the sample schema's order, committed at once.
    // Does nothing while closed; throws TolvaneError on an SQLite error (a NOT NULL
    // column given null, a locked file, a full disk) or a wrong value count.
    void writeSample(const QVariantList& row);

    // Connection settings every connection to the file uses: opens an existing file only
    // (never creates one), waits a while for a lock instead of failing at once.
    static QString connectOptions(int busyTimeoutMs);
    static QString openName(const QString& path);
    // A page cache that holds the upper levels of the table and the index: without it a
    // range read through the index re-reads them for every row.
    static bool setCacheSize(const QSqlDatabase& db);

Q_SIGNALS:
    void opened();
    void closed();
    void instanceRegistered(const QString& name);
    void instancesLoaded();
    void instancesFailed(const QString& message);

private:
    [[noreturn]] void fail(const QString& sqliteMessage) const;
    void openServer();

    HistoryLocation m_location;
    std::unique_ptr<HistoryConnection> m_connection;
    std::unique_ptr<QSqlQuery> m_insert;
    bool m_serverOpen = false;
    QStringList m_serverInstances;
    JobRunner m_instanceReader;
};
