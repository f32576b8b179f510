#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// One session in detail, as the session detail pane shows and copies it: the session and
// its whole statement, its input buffer, the locks it holds and waits for, its open
// transactions and its tempdb pages. Read from the detail query's result sets; the session
// id reaches the server only as the bound parameter @session_id.
namespace SessionDetail {

// A query's rows under their column names.
struct Rows {
    QStringList fields;
    QList<QVariantList> rows;
};

struct Lock {
    QString resourceType;
    QString mode;
    QString status; // GRANT, WAIT, CONVERT
    QString database;
    QString object;
    qint64 count = 0;
};

struct Transaction {
    qint64 id = 0;
    QString name;
    QDateTime begin;
    QString type;
    QString state;
    bool user = false;
    int databases = 0;
    qint64 logRecords = 0;
    qint64 logBytesUsed = 0;
    qint64 logBytesReserved = 0;
};

struct TempdbPages {
    QString scope; // "Session" or "Running tasks"
    qint64 userObjects = 0;
    qint64 userObjectsFreed = 0;
    qint64 internalObjects = 0;
    qint64 internalObjectsFreed = 0;
};

struct Detail {
    int sessionId = 0;
    QString login;
    QString host;
    QString program;
    QString status;
    QString database;
    int openTransactions = 0;
    QDateTime loginTime;
    QDateTime lastRequestStart;
    QString command;
    QString waitType;
    int blockedBy = 0;
    QString batchText;
    QString statementText;
    // The input buffer and where it came from; no source when the server could not say.
    QString inputBufferSource;
    QString inputBufferEvent;
    QString inputBuffer;
    QList<Lock> locks;
    QList<Transaction> transactions;
    QList<TempdbPages> tempdb;
};

// The parameter name of every detail query.
inline const QString SessionParameter = QStringLiteral("@session_id");

// The input buffer query for a server of this major version: the view from SQL Server
// 2016 (13) on, DBCC INPUTBUFFER before.
QString inputBufferQuery(int majorVersion);
bool hasInputBufferView(int majorVersion);
// Where the input buffer of that query comes from, as the pane names it.
QString inputBufferSource(int majorVersion);

// The detail from the detail query's four result sets (session, locks, transactions,
// tempdb); nothing when the session has ended.
std::optional<Detail> fromResults(int sessionId, const QList<Rows>& results);
// The input buffer's row (event type, parameters, text) into the detail.
void addInputBuffer(Detail& detail, const Rows& rows, const QString& source);

// Bytes as a person reads them: "812 bytes", "45.1 KB", "3.2 MB".
QString bytesText(qint64 bytes);
// Everything as plain text, as "Copy" puts it on the clipboard: nothing cut.
QString text(const Detail& detail);

} // namespace SessionDetail
