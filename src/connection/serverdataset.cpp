/*
 * Holds one query or procedure call with its named parameters and the result sets of its last
 * successful run. runOn clears the old result, posts the request to a connection worker, and
 * stores the reply's results before handing the reply on.
 */
#include "connection/serverdataset.h"

#include "connection/connectionworker.h"

ServerDataSet::ServerDataSet(QString name)
    : m_name(std::move(name))
{}

void ServerDataSet::setSql(const QString& sql)
{
    m_kind = Kind::Query;
    m_text = sql;
}

void ServerDataSet::setProcedure(const QString& procedure)
{
    m_kind = Kind::Procedure;
    m_text = procedure;
}

void ServerDataSet::setParameter(const QString& name, const QVariant& value)
{
    const auto same = [&name](const QString& other) {
        // Names match without a leading @ and without case, so "@DbName" replaces an earlier
        // "dbname" but keeps that earlier spelling.
        auto bare = [](const QString& n) { return n.startsWith(u'@') ? n.mid(1) : n; };
        return bare(other).compare(bare(name), Qt::CaseInsensitive) == 0;
    };
    for (QueryParameter& p : m_parameters) {
        if (same(p.name)) {
            p.value = value;
            return;
        }
    }
    m_parameters.append({name, value});
}

ServerRequest ServerDataSet::request() const
{
    return m_kind == Kind::Query ? ServerRequest::batch(m_text, m_parameters)
                                 : ServerRequest::procedure(m_text, m_parameters);
}

void ServerDataSet::setResults(const QList<ResultTable>& results)
{
    m_results = results;
    m_active = true;
}

void ServerDataSet::close()
{
    m_active = false;
    m_results.clear();
}

const ResultTable& ServerDataSet::table() const
{
    static const ResultTable empty;
    // A static empty table lets callers read rows and values without checking for results first.
    return m_results.isEmpty() ? empty : m_results.first();
}

quint64 ServerDataSet::runOn(ConnectionWorker& worker, QObject* context, ConnectionWorker::Handler handler)
{
    close();
    return worker.post(request(), context, [this, handler = std::move(handler)](const ServerReply& reply) {
        if (reply.ok())
            setResults(reply.results);
        if (handler)
            handler(reply);
    });
}
