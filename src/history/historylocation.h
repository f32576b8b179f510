#pragma once

#include <QString>

// Where the history lives: a SQLite file, or a PostgreSQL database. A PostgreSQL location
// never carries a password: libpq reads it from ~/.pgpass (or PGPASSFILE).
class HistoryLocation final {
public:
    enum class Kind { None, SQLite, PostgreSQL };

    HistoryLocation() = default;
    static HistoryLocation file(const QString& path);
    // host: a name, an address, or a folder holding the server's Unix socket.
    static HistoryLocation postgres(const QString& host, int port, const QString& database,
                                    const QString& user);

    // A file path, or postgresql://user@host[:port]/database (postgres:// too; the host may
    // be a percent-encoded socket folder, %2Frun%2Fpostgresql). Throws TolvaneError with
    // what is wrong: a password in the URL, a missing user or database, a bad port, options.
    static HistoryLocation parse(const QString& text);

    Kind kind() const { return m_kind; }
    bool isPostgres() const { return m_kind == Kind::PostgreSQL; }
    bool isSQLite() const { return m_kind == Kind::SQLite; }
    bool isNull() const { return m_kind == Kind::None; }

    const QString& path() const { return m_path; }
    const QString& host() const { return m_host; }
    int port() const { return m_port; }
    const QString& database() const { return m_database; }
    const QString& user() const { return m_user; }

    // The path, or the URL (never with a password): what messages and logs show.
    QString toString() const;
    // A short name for messages: the file's name, or database@host.
    QString displayName() const;

    static constexpr int DefaultPort = 5432;

    friend bool operator==(const HistoryLocation&, const HistoryLocation&) = default;

private:
    Kind m_kind = Kind::None;
    QString m_path;
    QString m_host;
    int m_port = DefaultPort;
    QString m_database;
    QString m_user;
};
