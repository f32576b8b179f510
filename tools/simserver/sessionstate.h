#pragma once

#include <QList>
#include <QSet>
#include <QString>

// What a SQL Server session keeps between batches, and what the server reads out of a
// batch to keep it. The simulated server never executes T-SQL: it finds the statements
// that change session or catalogue state (USE, SET options, CREATE and DROP of modules
// and temporary tables), the procedures a batch runs and the READPAST hints it asks
// for, in the order they stand, and applies them as SQL Server would.

enum class IsolationLevel { ReadUncommitted, ReadCommitted, RepeatableRead, Snapshot, Serializable };

// The SET options of a session that persist until changed.
struct SessionOptions {
    IsolationLevel isolation = IsolationLevel::ReadCommitted;
    bool noCount = false;
    int lockTimeoutMs = -1; // wait for ever
    int deadlockPriority = 0;

    bool operator==(const SessionOptions&) const = default;
    // READPAST is refused at every other level (error 650).
    bool allowsReadPast() const
    {
        return isolation == IsolationLevel::ReadCommitted || isolation == IsolationLevel::RepeatableRead;
    }
};

// One state-changing step of a batch, in text order.
struct BatchStep {
    enum class Kind {
        Use,                 // name: the database, unquoted
        SetIsolation,        // isolation
        SetNoCount,          // flag
        SetLockTimeout,      // number
        SetDeadlockPriority, // number
        ReadPast,            // a READPAST table hint
        Execute,             // name: the procedure as written
        CreateModule,        // name: the procedure or function as written; temps: the #tables it needs
        DropModule,          // name
        CreateTempTable,     // name: "#name"
        DropTempTable,       // name
    };

    Kind kind = Kind::Use;
    QString name;
    IsolationLevel isolation = IsolationLevel::ReadCommitted;
    bool flag = false;
    int number = 0;
    QStringList temps;
};

struct BatchScan {
    QList<BatchStep> steps;
    // Nothing is left once the steps above are taken out: the batch only changes state,
    // and the server answers it by itself.
    bool onlySessionStatements = false;
};

// Reads a batch or statement text; comments and string literals are never taken for code.
BatchScan scanBatch(const QString& text);

// A name as the server resolves it: "[tempdb].dbo.[x]" is database "tempdb", object "x".
struct ObjectName {
    QString database; // empty: the session's current database
    QString object;
    bool isTemporary() const { return object.startsWith(u'#'); }
    // The system procedures live in master and resolve from every database.
    bool isSystemProcedure() const;
};

ObjectName parseObjectName(const QString& written);

// "[a]]b]" -> "a]b"; plain names unchanged.
QString unquoteIdentifier(const QString& part);
