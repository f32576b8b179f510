/*
 * Serves the metrics endpoint on a QTcpServer. accept() admits connections up to a cap and arms a
 * timeout on each socket. serve() gathers the request head across readyRead calls in a socket
 * property until the blank line, and answer() writes a single response and closes. The render
 * callback runs only for a 200 answer to /metrics, so the body is built fresh at each scrape.
 * m_open counts live sockets and drops as each one is destroyed, whichever path deleted it.
 */
#include "collector/metricsserver.h"

#include "collector/metricstext.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

MetricsServer::MetricsServer(Render render, QObject* parent)
    : QObject(parent)
    , m_render(std::move(render))
    , m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &MetricsServer::accept);
}

bool MetricsServer::parseAddress(const QString& text, QHostAddress& host, quint16& port, QString& error)
{
    const QString t = text.trimmed();
    QString hostText;
    QString portText = t;
    // A bracketed host is split at "]:" so that colons inside an IPv6 address are not taken for
    // the port separator: "[::1]:9464" gives host "::1" and port "9464".
    if (t.startsWith(u'[')) {
        const qsizetype close = t.indexOf(QStringLiteral("]:"));
        if (close < 0) {
            error = QStringLiteral("'%1' is not an address: write [address]:port").arg(text);
            return false;
        }
        hostText = t.mid(1, close - 1);
        portText = t.mid(close + 2);
    } else if (const qsizetype colon = t.lastIndexOf(u':'); colon >= 0) {
        hostText = t.left(colon);
        portText = t.mid(colon + 1);
    }
    bool ok = false;
    const uint number = portText.toUInt(&ok);
    // toUInt fails on empty or non-numeric text, so a bare ":" or a missing port is refused here.
    if (!ok || number > 65535) {
        error = QStringLiteral("'%1' has no port from 1 to 65535 (0 picks a free one)").arg(text);
        return false;
    }
    port = quint16(number);
    if (hostText.isEmpty()) {
        host = QHostAddress(QHostAddress::LocalHost);
        return true;
    }
    if (hostText == u"localhost") {
        host = QHostAddress(QHostAddress::LocalHost);
        return true;
    }
    if (!host.setAddress(hostText)) {
        error = QStringLiteral("'%1' is not an IP address").arg(hostText);
        return false;
    }
    return true;
}

QString MetricsServer::address() const
{
    const QHostAddress host = m_server->serverAddress();
    const QString text = host.protocol() == QAbstractSocket::IPv6Protocol
                             ? QStringLiteral("[%1]").arg(host.toString())
                             : host.toString();
    return QStringLiteral("%1:%2").arg(text).arg(m_server->serverPort());
}

QString MetricsServer::listen(const QString& address)
{
    QHostAddress host;
    quint16 port = 0;
    QString error;
    if (!parseAddress(address, host, port, error))
        return QStringLiteral("--metrics-listen: ") + error;
    if (!m_server->listen(host, port))
        return QStringLiteral("cannot listen on %1 for metrics: %2").arg(address, m_server->errorString());
    return QString();
}

quint16 MetricsServer::port() const
{
    return m_server->serverPort();
}

void MetricsServer::accept()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        if (m_open >= MaxConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++m_open;
        // Decremented on destroyed rather than disconnected, so a socket deleted by the timeout
        // and one deleted after a normal close both free their slot.
        connect(socket, &QObject::destroyed, this, [this] { --m_open; });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // A client that never finishes its request is let go.
        auto* timeout = new QTimer(socket);
        timeout->setSingleShot(true);
        connect(timeout, &QTimer::timeout, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        timeout->start(RequestTimeoutMs);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
    }
}

void MetricsServer::serve(QTcpSocket* socket)
{
    // Once answered, further bytes are read and discarded so they do not pile up while the close
    // completes.
    if (socket->property("answered").toBool()) {
        socket->readAll();
        return;
    }
    QByteArray head = socket->property("head").toByteArray();
    // Reads at most one byte past the limit in total, which is enough to tell an oversized head
    // from one exactly at the limit.
    head += socket->read(MaxRequestBytes + 1 - head.size());
    const qsizetype end = head.indexOf("\r\n\r\n");
    if (end < 0) {
        if (head.size() > MaxRequestBytes)
            answer(socket, 431, "Request Header Fields Too Large", "request too large\n");
        else
            socket->setProperty("head", head);
        return;
    }
    // Only the request line is parsed and headers are ignored; "GET /metrics?x=1 HTTP/1.1" splits
    // into three parts, and the query is stripped below.
    const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.")) {
        answer(socket, 400, "Bad Request", "bad request\n");
        return;
    }
    const QByteArray& method = requestLine[0];
    QByteArray path = requestLine[1];
    if (const qsizetype query = path.indexOf('?'); query >= 0)
        path.truncate(query);
    if (method != "GET" && method != "HEAD") {
        answer(socket, 405, "Method Not Allowed", "only GET\n");
        return;
    }
    // For HEAD, withBody is false, so the status and headers go out, Content-Length included,
    // without the body.
    if (path != "/metrics") {
        answer(socket, 404, "Not Found", "not found; try /metrics\n", "text/plain; charset=utf-8",
               method == "GET");
        return;
    }
    answer(socket, 200, "OK", m_render().toUtf8(), MetricsText::ContentType.toLatin1(), method == "GET");
}

void MetricsServer::answer(QTcpSocket* socket, int status, const QByteArray& reason, const QByteArray& body,
                           const QByteArray& contentType, bool withBody)
{
    // Setting answered and clearing the buffered head stop serve() from parsing again on later
    // reads of this socket.
    socket->setProperty("answered", true);
    socket->setProperty("head", QVariant());
    QByteArray response = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    response += "Content-Type: " + contentType + "\r\n";
    response += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    response += "Connection: close\r\n\r\n";
    if (withBody)
        response += body;
    socket->write(response);
    socket->disconnectFromHost();
}
