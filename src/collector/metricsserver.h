#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>

#include <functional>

class QTcpServer;
class QTcpSocket;

// Serves GET /metrics over plain HTTP/1.1 for Prometheus to scrape: one request per
// connection, answered and closed. Other paths get 404, other methods 405; a request
// head larger than a few kilobytes, or one that does not arrive within a few seconds,
// is refused and the connection closed, and only a few connections are served at once,
// so no client can hold memory or sockets.
class MetricsServer final : public QObject {
    Q_OBJECT
public:
    static constexpr int MaxRequestBytes = 8192;
    static constexpr int RequestTimeoutMs = 5000;
    // Connections served at once; more are closed at once.
    static constexpr int MaxConnections = 16;

    // Renders the body of /metrics at each scrape.
    using Render = std::function<QString()>;

    explicit MetricsServer(Render render, QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(MetricsServer)

    // "host:port", "[v6]:port" or ":port"/"port" (loopback); port 0 picks a free one. Returns an error text,
    // or empty on success.
    QString listen(const QString& address);
    quint16 port() const;
    // Where it listens, "127.0.0.1:9464".
    QString address() const;

    // Parses a listen address; false with error set for a bad one.
    static bool parseAddress(const QString& text, QHostAddress& host, quint16& port, QString& error);

private:
    void accept();
    void serve(QTcpSocket* socket);
    void answer(QTcpSocket* socket, int status, const QByteArray& reason, const QByteArray& body,
                const QByteArray& contentType = "text/plain; charset=utf-8", bool withBody = true);

    Render m_render;
    QTcpServer* m_server;
    int m_open = 0;
};
