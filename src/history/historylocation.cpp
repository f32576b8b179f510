/*
 * Parses history locations. Text with no scheme is a file path; a postgresql or postgres URL is
 * split into user, host, port and database and checked by postgres(); any other scheme is an
 * error. toString writes a PostgreSQL location back as a URL, and displayName gives a short name
 * for messages. Every error throws TolvaneError through bad().
 */
#include "history/historylocation.h"

#include "settings/tolvaneerror.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace {

// Marked noreturn so callers need no code after a failed check.
[[noreturn]] void bad(const QString& why)
{
    throw TolvaneError(QStringLiteral("Bad history location: %1").arg(why));
}

QString decoded(const QString& part)
{
    return QUrl::fromPercentEncoding(part.toUtf8());
}

} // namespace

HistoryLocation HistoryLocation::file(const QString& path)
{
    HistoryLocation l;
    l.m_kind = Kind::SQLite;
    l.m_path = path;
    return l;
}

HistoryLocation HistoryLocation::postgres(const QString& host, int port, const QString& database,
                                          const QString& user)
{
    // All four fields are required, and the port must be a valid TCP port.
    if (host.isEmpty())
        bad(QStringLiteral("no PostgreSQL host given"));
    if (database.isEmpty())
        bad(QStringLiteral("no PostgreSQL database given"));
    if (user.isEmpty())
        bad(QStringLiteral("no PostgreSQL user given"));
    if (port < 1 || port > 65535)
        bad(QStringLiteral("port %1 is not between 1 and 65535").arg(port));
    HistoryLocation l;
    l.m_kind = Kind::PostgreSQL;
    l.m_host = host;
    l.m_port = port;
    l.m_database = database;
    l.m_user = user;
    return l;
}

HistoryLocation HistoryLocation::parse(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        bad(QStringLiteral("it is empty"));
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*)://"));
    const QRegularExpressionMatch s = scheme.match(t);
    if (!s.hasMatch())
        return file(t);
    const QString name = s.captured(1).toLower();
    if (name != QLatin1String("postgresql") && name != QLatin1String("postgres"))
        bad(QStringLiteral("\"%1\" is neither a file nor a postgresql:// URL").arg(t));

    QString rest = t.mid(s.capturedLength());
    const qsizetype query = rest.indexOf(QLatin1Char('?'));
    // Any query part is refused. When it mentions a password, it gets the password message
    // instead.
    if (query >= 0) {
        if (rest.mid(query).contains(QLatin1String("password"), Qt::CaseInsensitive))
            bad(QStringLiteral("the URL carries a password; put it in ~/.pgpass instead"));
        bad(QStringLiteral("URL options (\"%1\") are not supported; use ~/.pgpass and the PG* "
                           "environment variables")
                .arg(rest.mid(query)));
    }
    // The last '@' splits, so in "a@b@host/db" the user is "a@b".
    const qsizetype at = rest.lastIndexOf(QLatin1Char('@'));
    if (at < 0)
        bad(QStringLiteral("the URL names no user (postgresql://user@host:port/database)"));
    const QString userInfo = rest.left(at);
    // A colon in the user part means user:password.
    if (userInfo.contains(QLatin1Char(':')))
        bad(QStringLiteral("the URL carries a password; put it in ~/.pgpass instead"));
    rest = rest.mid(at + 1);
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    // A missing slash or an empty name after it means no database was given.
    if (slash < 0 || slash == rest.size() - 1)
        bad(QStringLiteral("the URL names no database (postgresql://user@host:port/database)"));
    const QString hostPort = rest.left(slash);
    const QString database = decoded(rest.mid(slash + 1));
    // Decoding can turn "%2F" into '/', which is refused here.
    if (database.contains(QLatin1Char('/')))
        bad(QStringLiteral("\"%1\" is not a database name").arg(database));

    QString host = hostPort;
    int port = DefaultPort;
    // The host is either a bracketed IPv6 address or text with no colon or bracket, optionally
    // followed by ":port". "dbhost:6543" gives port 6543; "[::1]" gives host "::1" with
    // DefaultPort.
    static const QRegularExpression withPort(QStringLiteral("^(\\[[^\\]]*\\]|[^:\\[\\]]*)(?::([^:]*))?$"));
    const QRegularExpressionMatch hp = withPort.match(hostPort);
    if (!hp.hasMatch())
        bad(QStringLiteral("\"%1\" is not host:port").arg(hostPort));
    host = hp.captured(1);
    if (host.startsWith(QLatin1Char('[')))
        host = host.mid(1, host.size() - 2);
    if (hp.hasCaptured(2)) {
        bool ok = false;
        port = hp.captured(2).toInt(&ok);
        if (!ok || port < 1 || port > 65535)
            bad(QStringLiteral("port \"%1\" is not a number between 1 and 65535").arg(hp.captured(2)));
    }
    // Host and user are decoded only after splitting, so an encoded ':' or '@' cannot move a
    // boundary.
    return postgres(decoded(host), port, database, decoded(userInfo));
}

QString HistoryLocation::toString() const
{
    switch (m_kind) {
    case Kind::None:
        return {};
    case Kind::SQLite:
        return m_path;
    case Kind::PostgreSQL: {
        const auto enc = [](const QString& s) { return QString::fromUtf8(QUrl::toPercentEncoding(s)); };
        // An IPv6 host is bracketed rather than encoded, matching the form parse accepts.
        const QString host =
            m_host.contains(QLatin1Char(':')) ? QLatin1Char('[') + m_host + QLatin1Char(']') : enc(m_host);
        // Joined, not formatted: the encoded parts hold '%' signs.
        return QLatin1String("postgresql://") + enc(m_user) + QLatin1Char('@') + host + QLatin1Char(':') +
               QString::number(m_port) + QLatin1Char('/') + enc(m_database);
    }
    }
    return {};
}

// "history.db" for a file, "database@host" for a server.
QString HistoryLocation::displayName() const
{
    if (m_kind == Kind::SQLite)
        return QFileInfo(m_path).fileName();
    if (m_kind == Kind::PostgreSQL)
        return m_database + QLatin1Char('@') + m_host;
    return {};
}
