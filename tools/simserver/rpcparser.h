#pragma once

#include "simserver/tdsvalues.h"

#include <QByteArray>
#include <QList>
#include <optional>

namespace tds {

struct RpcParameter {
    QString name;
    QVariant value;
    bool output = false;
};

struct RpcCall {
    QString name;       // as sent, or the system procedure's name for a call by id
    quint16 procId = 0; // 0 for a call by name
    QList<RpcParameter> parameters;
};

enum ProcId : quint16 {
    SpCursorOpen = 2,
    SpCursorFetch = 7,
    SpCursorClose = 9,
    SpExecuteSql = 10,
    SpPrepare = 11,
    SpExecute = 12,
    SpPrepExec = 13,
    SpUnprepare = 15,
};

QString procedureNameForId(quint16 procId);

// The text of a SQL batch message, after the ALL_HEADERS block when the protocol
// version carries one.
std::optional<QString> parseSqlBatch(const QByteArray& payload, bool hasAllHeaders);

// The calls of an RPC message (one, or several separated by batch flags).
std::optional<QList<RpcCall>> parseRpc(const QByteArray& payload, bool hasAllHeaders);

// Parameter names in the order of a declaration such as "@a int, @b decimal(9,2)".
QStringList declaredParameterNames(const QString& declaration);

} // namespace tds
