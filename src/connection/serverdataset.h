#pragma once

#include "resulttable.h"

#include <QList>
#include <QString>

class ServerConnection;

// A query or stored-procedure call on a server connection (the program's data sets,
// such as MSQuery1 and dbQry): set it up once, then open it to run it and close it to
// drop its result. Parameters are named; a query refers to them as @name, a procedure
// takes them in its own order.
class ServerDataSet final {
public:
    enum class Kind { Query, Procedure };

    ServerDataSet(QString name, ServerConnection& connection);
    Q_DISABLE_COPY_MOVE(ServerDataSet)

    const QString& name() const { return m_name; }
    ServerConnection& connection() const { return m_connection; }

    void setSql(const QString& sql);
    void setProcedure(const QString& procedure);
    Kind kind() const { return m_kind; }
    const QString& text() const { return m_text; }

    // Sets a parameter; one of the same name (without case) is replaced in place.
    void setParameter(const QString& name, const QVariant& value);
    const QList<QueryParameter>& parameters() const { return m_parameters; }

    // Runs it on its connection and keeps every result set. Throws TolvaneError; the
    // data set is then closed.
    void open();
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
    ServerConnection& m_connection;
    Kind m_kind = Kind::Query;
    QString m_text;
    QList<QueryParameter> m_parameters;
    QList<ResultTable> m_results;
    bool m_active = false;
};
