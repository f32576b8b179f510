#pragma once

#include "simserver/sessionstate.h"
#include "simserver/simencryption.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <optional>

// What the simulated server answers and what it has received.

enum class SimType {
    Bit,
    TinyInt,
    SmallInt,
    Int,
    BigInt,
    Real,
    Float,
    Decimal,
    DateTime,
    VarChar,
    NVarChar,
    VarBinary
};

// One column of a result set. Values are given as QVariant: numbers, bool, QDateTime,
// QString (also for decimal, which keeps every digit), QByteArray; a null QVariant is NULL.
struct SimColumn {
    SimColumn() = default;
    SimColumn(QString name, SimType type, int length = 0, int precision = 18, int scale = 0)
        : name(std::move(name))
        , type(type)
        , length(length)
        , precision(precision)
        , scale(scale)
    {}

    QString name;
    SimType type = SimType::Int;
    int length = 0; // varchar/nvarchar in characters, varbinary in bytes; 0 is MAX
    int precision = 18;
    int scale = 0;
    bool nullable = true;

    static SimColumn bit(const QString& name) { return {name, SimType::Bit}; }
    static SimColumn tinyInt(const QString& name) { return {name, SimType::TinyInt}; }
    static SimColumn smallInt(const QString& name) { return {name, SimType::SmallInt}; }
    static SimColumn integer(const QString& name) { return {name, SimType::Int}; }
    static SimColumn bigInt(const QString& name) { return {name, SimType::BigInt}; }
    static SimColumn real(const QString& name) { return {name, SimType::Real}; }
    static SimColumn floatingPoint(const QString& name) { return {name, SimType::Float}; }
    static SimColumn decimal(const QString& name, int precision, int scale)
    {
        return {name, SimType::Decimal, 0, precision, scale};
    }
    static SimColumn dateTime(const QString& name) { return {name, SimType::DateTime}; }
    static SimColumn varChar(const QString& name, int length = 0) { return {name, SimType::VarChar, length}; }
    static SimColumn nVarChar(const QString& name, int length = 0)
    {
        return {name, SimType::NVarChar, length};
    }
    static SimColumn varBinary(const QString& name, int length = 0)
    {
        return {name, SimType::VarBinary, length};
    }
};

struct SimResultSet {
    QList<SimColumn> columns;
    QList<QVariantList> rows;
};

// An error or informational message as the server sends it.
struct SimMessage {
    SimMessage() = default;
    SimMessage(int number, QString text, int severity = 16)
        : number(number)
        , text(std::move(text))
        , severity(severity)
    {}

    int number = 50000;
    QString text;
    int severity = 16;
    int state = 1;
    int line = 1;
    QString procedure;
};

// The answer to one batch or procedure call: optional messages, then the result sets
// in order, then an optional error. A delay holds the answer back (an attention from
// the client cancels it); a dropped connection closes the socket instead of answering.
// An error of class 20 or more closes the connection after it is sent, as SQL Server does.
struct SimResponse {
    QList<SimMessage> infos;
    QList<SimResultSet> resultSets;
    std::optional<SimMessage> error;
    // The error comes after so many result sets and the rest follow, as a failing
    // statement in the middle of a batch; -1: after all of them.
    int errorAfterSets = -1;
    QString database;     // when set, the session reports a switch to this database first
    int returnStatus = 0; // procedure calls only
    int delayMs = 0;
    bool dropConnection = false;

    static SimResponse empty() { return {}; }
    static SimResponse results(QList<SimResultSet> sets)
    {
        SimResponse r;
        r.resultSets = std::move(sets);
        return r;
    }
    static SimResponse result(SimResultSet set) { return results({std::move(set)}); }
    static SimResponse failure(int number, const QString& text, int severity = 16)
    {
        SimResponse r;
        r.error = SimMessage{number, text, severity};
        return r;
    }
    static SimResponse drop()
    {
        SimResponse r;
        r.dropConnection = true;
        return r;
    }
    SimResponse delayed(int ms) const
    {
        SimResponse r = *this;
        r.delayMs = ms;
        return r;
    }
};

// A database of the simulated instance.
struct SimDatabase {
    QString name;
    bool online = true;
};

// A LOGIN7 request as received, password unscrambled.
struct SimLogin {
    int sessionId = 0;
    QString userName;
    QString password;
    QString appName;
    QString database;
    QString hostName;
    QString serverName;
    QString language;
    bool integratedSecurity = false;
    quint32 tdsVersion = 0;
    int packetSize = 0;
    SimWireEncryption encryption = SimWireEncryption::None; // how much of the session is in TLS
};

struct SimParameter {
    QString name; // as sent, "@p"; empty for a positional parameter
    QVariant value;
    bool output = false;
};

// A batch or procedure call as received.
struct SimRequest {
    enum class Kind { Batch, Rpc };

    Kind kind = Kind::Batch;
    int sessionId = 0;
    // The procedure name of a call as sent, or the system procedure's name for a call
    // by id ("sp_executesql", "sp_prepexec", ...). Empty for a batch.
    QString procedure;
    // The batch text, or the statement of sp_executesql, sp_prepare, sp_prepexec and
    // sp_execute (looked up by its handle).
    QString text;
    // The statement's arguments for the statements above (named after their
    // declaration when sent positionally), all parameters for any other call.
    QList<SimParameter> parameters;
    // The database the request ran in and the session's SET options, after the
    // statements of the request that change them.
    QString database;
    SessionOptions options;

    // <name> of a first line "-- tolvane:<name>", else empty.
    QString marker() const;
    bool isStatement() const { return kind == Kind::Batch || !text.isEmpty(); }
    QVariant parameter(const QString& name) const;
};

// Faults a test or a person can switch on while clients are connected.
struct SimFaults {
    int holdSeconds = 0; // every answer waits this long
    int slowMs = 0;      // and this much longer
    bool refuseLogins = false;
    int failBatches = 0;    // the next so many batches and calls fail
    int failNumber = 50000; // with this server error
    int failSeverity = 16;  // of this class (20 and more close the connection)
    QString failText = QStringLiteral("Simulated failure.");
    int failAfterSets = 0; // after so many of their result sets; the rest still follow

    // SQL Server's class for the error numbers a test is likely to ask for.
    static int severityOf(int number);
};
