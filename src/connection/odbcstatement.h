#pragma once

#include "connection/resulttable.h"
#include "settings/tolvaneerror.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <memory>
#include <vector>

// Statements run straight on a connection's ODBC handle, with text, parameters and
// results as UTF-16, and long values read in pieces until their end. (Qt's ODBC
// driver switches its Unicode mode off for FreeTDS and then reads a MAX value longer
// than 255 bytes as an empty string and sends text parameters in the server's code
// page.)
namespace odbc {

using Handle = void*;

// The messages of a handle's diagnostic records, warnings left out when an error is
// among them, joined by "; ".
QString diagnosticText(short handleType, Handle handle);

// True when the driver reports the connection as gone.
bool connectionDead(Handle connection);

// "product name version" as the driver reports the server: SQL_DBMS_NAME, a space,
// SQL_DBMS_VER. Empty when the driver reports nothing.
QString serverVersion(Handle connection);

// A statement that ran past its timeout; the driver cancelled it on the server.
class TimedOut final : public TolvaneError {
public:
    using TolvaneError::TolvaneError;
};

// A statement cancelled from another thread through its CancelToken.
class Cancelled final : public TolvaneError {
public:
    using TolvaneError::TolvaneError;
};

// Lets another thread cancel whatever statement runs on a connection (ODBC's SQLCancel
// is the one call that may come from a thread other than the statement's).
class CancelToken final {
public:
    CancelToken() = default;
    Q_DISABLE_COPY_MOVE(CancelToken)

    // Cancels the running statement, if any; true when one was running.
    bool cancel();

private:
    friend class Statement;
    void attach(Handle statement);
    void detach();

    QMutex m_mutex;
    Handle m_statement = nullptr;
};

class Statement final {
public:
    // Throws TolvaneError when no statement can be made on the connection. A timeout of
    // 0 seconds waits for ever; the token, when given, can cancel the statement.
    explicit Statement(Handle connection, int timeoutSeconds = 0, CancelToken* token = nullptr);
    ~Statement();
    Q_DISABLE_COPY_MOVE(Statement)

    // Sends the text as it is, with no escape or parameter processing.
    void executeDirect(const QString& sql);
    // Sends the text (ODBC escapes and "?" markers processed) with positional
    // parameters; named ones when names are given and the driver honours them.
    void execute(const QString& sql, const QList<QueryParameter>& parameters);
    // Reads every result set still pending, in order.
    QList<ResultTable> readResults();

private:
    struct Buffer;

    void bind(int position, const QueryParameter& parameter);
    void check(short result, const char* what);
    ResultTable readTable(int columnCount);
    QVariant readValue(int column, const ResultColumn& info);
    QVariant readLong(int column, bool text);

    Handle m_handle = nullptr;
    int m_timeoutSeconds = 0;
    CancelToken* m_token = nullptr;
    std::vector<std::unique_ptr<Buffer>> m_buffers; // bound parameters stay at their address
};

} // namespace odbc
