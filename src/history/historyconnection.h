#pragma once

#include "history/historylocation.h"

#include <QSqlDatabase>
#include <QString>

class QSqlError;

// One connection to the history, owned by the thread that made it and closed (and
// removed from Qt's list) when it goes. Each role has its own name prefix and lock wait:
// the store and the writer wait 2 s for SQLite's lock, a reader 5 s (in WAL mode it meets
// one only while the writer restarts the log). A PostgreSQL connection takes its
// password from ~/.pgpass, never from the program, and every statement on it has a timeout.
class HistoryConnection final {
public:
    enum class Role { Store, Writer, Reader, Builder };

    // Opens at once; isOpen() and error() say how that went. The store's SQLite connection
    // may create the file; every other opens an existing file only.
    HistoryConnection(const HistoryLocation& location, Role role);
    ~HistoryConnection();
    Q_DISABLE_COPY_MOVE(HistoryConnection)

    bool isOpen() const;
    // Why the connection is not open, prefixed with the location's short name.
    const QString& error() const { return m_error; }
    QSqlDatabase database() const;
    const HistoryLocation& location() const { return m_location; }

    // "Tolvane.db: message", or "history@host: message".
    QString prefixed(const QString& message) const;

    // The engine's own text when there is one, else Qt's.
    static QString messageOf(const QSqlError& error);
    // SQLite connection options and the URI that opens an existing file only (mode=rw)
    // or creates it (mode=rwc).
    static QString sqliteOptions(int busyTimeoutMs);
    static QString sqliteUri(const QString& path, bool create = false);
    static int busyTimeoutMs(Role role);
    // Statement timeout on a PostgreSQL connection.
    static int statementTimeoutMs(Role role);

private:
    QString m_name;
    HistoryLocation m_location;
    QString m_error;
};
