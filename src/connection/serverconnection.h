#pragma once

#include "connection/connectionsettings.h"
#include "connection/odbcstatement.h"
#include "connection/resulttable.h"

#include <QList>
#include <QString>

// One server connection: a Qt QODBC connection under a name of its own, opened from
// connection settings. Statements run on its ODBC handle; every failure is thrown as
// TolvaneError, cleaned of the password, and a failure that leaves the connection gone
// closes it. It is used by one thread only, never a GUI program's main thread (a
// connection worker owns it there); builds with thread checks stop when that is broken.
class TolvaneError;

class ServerConnection final {
public:
    explicit ServerConnection(QString name);
    ~ServerConnection();
    Q_DISABLE_COPY_MOVE(ServerConnection)

    const QString& name() const { return m_name; }

    // Opens the connection with these settings, unless it is open with equal ones (it
    // then stays open in the same server session). An open connection with other
    // settings is closed and opened anew. Throws TolvaneError for a bad port text, an
    // unknown authentication, or a server that refuses the connection or the login.
    void apply(const ConnectionSettings& settings);
    void close();
    bool isOpen() const;

    // The settings last applied (also when opening them failed).
    const ConnectionSettings& settings() const { return m_settings; }
    // The server text the connection was opened with.
    QString serverName() const { return m_settings.server; }
    // "product name version" as the client library reports the server (SQL_DBMS_NAME,
    // a space, SQL_DBMS_VER), for example "Microsoft SQL Server 15.00.2000"; empty
    // when closed.
    QString serverVersion() const;

    // Every later statement is cancelled on the server after so many seconds (0: never).
    void setStatementTimeout(int seconds) { m_timeoutSeconds = seconds; }
    // Cancels the statement now running, if any. The one call that may come from
    // another thread.
    bool cancel() { return m_cancel.cancel(); }

    // Sends the text as one batch. With parameters the text is run through
    // sp_executesql and refers to them as @name. Returns every result set.
    QList<ResultTable> execute(const QString& sql, const QList<QueryParameter>& parameters = {});
    // Calls a stored procedure by name with its parameters, in the procedure's order.
    QList<ResultTable> callProcedure(const QString& procedure, const QList<QueryParameter>& parameters = {});

private:
    void* handle() const;
    void requireOpen() const;
    [[noreturn]] void fail(const TolvaneError& error);
    template <typename Run> QList<ResultTable> run(Run statement);

    QString m_name;
    QString m_qtName; // unique QSqlDatabase connection name
    ConnectionSettings m_settings;
    int m_timeoutSeconds = 0;
    odbc::CancelToken m_cancel;
};

// A failed login in words a user can act on (nothing listening, login refused, no
// answer in time), followed by the driver's own text; other texts are returned unchanged.
QString describeLoginFailure(const QString& driverText, const QString& server, const QString& port);

// Why a Mandatory encrypted connection failed where the driver gives no reason: the
// server offers no encryption, or (when the certificate is checked) its certificate is
// not trusted. Asks the server itself; empty when that tells nothing. Blocks for at most
// a few seconds: not for the GUI thread.
QString describeEncryptionFailure(const ConnectionSettings& settings);

// The T-SQL declaration of sp_executesql's parameters for these values, for example
// "@n int, @s nvarchar(max)".
QString parameterDeclaration(const QList<QueryParameter>& parameters);
