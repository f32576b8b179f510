#pragma once

#include "connection/connectionworker.h"
#include "connection/resulttable.h"

#include <QList>
#include <QString>

// A query or stored-procedure call and its last result (the program's data sets, such
// as the version banner and the database list): set it up once; a connection worker
// runs its request and keeps the result here; close it to drop the result. Parameters
// are named; a query refers to them as @name, a procedure takes them in its own order.
class ServerDataSet final {
public:
    enum class Kind { Query, Procedure };

    explicit ServerDataSet(QString name);
    Q_DISABLE_COPY_MOVE(ServerDataSet)

    const QString& name() const { return m_name; }

    void setSql(const QString& sql);
    void setProcedure(const QString& procedure);
    Kind kind() const { return m_kind; }
    const QString& text() const { return m_text; }

    // Sets a parameter; one of the same name (without case) is replaced in place.
    void setParameter(const QString& name, const QVariant& value);
    const QList<QueryParameter>& parameters() const { return m_parameters; }

    // The request that runs it.
    ServerRequest request() const;
    // Closes the data set and runs its request on the worker; a successful reply is kept
    // in the data set before the handler sees it. The data set must outlive the context.
    quint64 runOn(ConnectionWorker& worker, QObject* context, ConnectionWorker::Handler handler);
    // Keeps every result set of a run; the data set is then active.
    void setResults(const QList<ResultTable>& results);
    void close();
    bool isActive() const { return m_active; }

    const QList<ResultTable>& results() const { return m_results; }
    // The first result set (an empty table when there is none).
    const ResultTable& table() const;
    bool hasRows() const { return !table().rows.isEmpty(); }
    // A value of the first row of the first result set; invalid when there is none.
    QVariant fieldValue(const QString& column) const { return table().value(0, column); }

private:
    QString m_name;
    Kind m_kind = Kind::Query;
    QString m_text;
    QList<QueryParameter> m_parameters;
    QList<ResultTable> m_results;
    bool m_active = false;
};
