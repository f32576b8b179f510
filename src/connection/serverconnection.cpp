/*
 * Wraps one named QODBC connection. apply() builds the connection string, opens it with a login
 * timeout and turns a failed login into a message a user can act on, probing the server when a
 * Mandatory encrypted login fails without a reason. execute() and callProcedure() build an ODBC
 * call text and hand it to run(), which checks the connection is open and off the GUI thread, then
 * runs one odbc::Statement on the driver's handle. Timeouts and cancels pass through unchanged;
 * any other TolvaneError goes through fail(), which closes a connection the client library reports
 * dead and strips the password.
 */
#include "connection/serverconnection.h"

#include "connection/encryptionprobe.h"
#include "connection/freetdsconfig.h"
#include "connection/odbcstatement.h"
#include "settings/tolvaneerror.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QStringList>
#include <QThread>

namespace {

// Shared by every ServerConnection, so two objects with the same name still get distinct
// QSqlDatabase names; relaxed order is enough because only uniqueness matters.
QAtomicInt connectionCounter;

// Passed to the driver as SQL_ATTR_LOGIN_TIMEOUT and quoted in describeLoginFailure's timeout
// message, so the two agree.
constexpr int LoginTimeoutSeconds = 15;

QString parameterName(const QString& name)
{
    // "n" and "@n" both give "@n", so the declaration carries exactly one leading @.
    return name.startsWith(u'@') ? name : u'@' + name;
}

// Every type not listed, strings included, becomes nvarchar(max); dates and date-times both become
// datetime.
QString sqlTypeOf(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return QStringLiteral("bit");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::UChar:
        return QStringLiteral("int");
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
        return QStringLiteral("bigint");
    case QMetaType::Double:
    case QMetaType::Float:
        return QStringLiteral("float");
    case QMetaType::QDateTime:
    case QMetaType::QDate:
        return QStringLiteral("datetime");
    case QMetaType::QByteArray:
        return QStringLiteral("varbinary(max)");
    default:
        return QStringLiteral("nvarchar(max)");
    }
}

// A statement or login on a GUI program's main thread would freeze its window for as
// long as the server takes.
void requireNonGuiThread()
{
#ifdef TOLVANE_CHECK_THREADS
    const QCoreApplication* app = QCoreApplication::instance();
    if (app && app->inherits("QGuiApplication") && QThread::currentThread() == app->thread())
        qFatal("A server statement was about to run on the GUI thread.");
#endif
}

// What a connection is for, as a message names it: the user never sees "MSConnection1".
QString purpose(const QString& name)
{
    if (name == QLatin1String("MSConnection1"))
        return QStringLiteral("monitoring connection");
    if (name == QLatin1String("MSConnection2"))
        return QStringLiteral("analysis connection");
    return QStringLiteral("connection %1").arg(name);
}

} // namespace

QString parameterDeclaration(const QList<QueryParameter>& parameters)
{
    // The name is pasted into the declaration text rather than bound, so only @ plus a letter or
    // underscore and then word characters pass: "n" with 5 gives "@n int", while "a b" throws.
    static const QRegularExpression identifier(QStringLiteral("^@[A-Za-z_][A-Za-z0-9_]*$"));
    QStringList items;
    for (const QueryParameter& p : parameters) {
        const QString name = parameterName(p.name);
        if (!identifier.match(name).hasMatch())
            throw TolvaneError(QStringLiteral("'%1' is not a valid parameter name.").arg(p.name));
        items.append(name + u' ' + sqlTypeOf(p.value));
    }
    return items.join(QStringLiteral(", "));
}

// The Qt name joins the given name with the counter, for example "tolvane.MSConnection1.0"; the
// connection is registered here but only opened by apply().
ServerConnection::ServerConnection(QString name)
    : m_name(std::move(name))
    , m_qtName(QStringLiteral("tolvane.%1.%2").arg(m_name).arg(connectionCounter.fetchAndAddRelaxed(1)))
{
    QSqlDatabase::addDatabase(QStringLiteral("QODBC"), m_qtName);
}

ServerConnection::~ServerConnection()
{
    // Closed first, so the registered connection is not open when its name is removed.
    close();
    QSqlDatabase::removeDatabase(m_qtName);
}

bool ServerConnection::isOpen() const
{
    return QSqlDatabase::database(m_qtName, false).isOpen();
}

void ServerConnection::close()
{
    QSqlDatabase db = QSqlDatabase::database(m_qtName, false);
    if (db.isOpen())
        db.close();
}

void ServerConnection::apply(const ConnectionSettings& settings)
{
    // A Windows login compares equal whatever user name and password the settings still carry;
    // m_settings keeps this cleaned copy.
    ConnectionSettings wanted = settings;
    if (wanted.isWindowsAuthentication()) {
        wanted.userName.clear();
        wanted.password.clear();
    }
    // Equal settings on an open connection keep the same server session going.
    if (isOpen() && wanted == m_settings)
        return;
    // Built first: a bad port text or value fails before anything is closed.
    const OdbcConnectionString connection = buildConnectionString(wanted);
    if (wanted.checksCertificate() && quotingForDriver(wanted.odbcDriver) == OdbcQuoting::FreeTds)
        FreeTdsConfig::writeSection(wanted);
    close();
    // Stored before the open, so settings() reports them even when the login fails, and
    // withoutSecrets below strips this password.
    m_settings = wanted;
    requireNonGuiThread();

    QSqlDatabase db = QSqlDatabase::database(m_qtName, false);
    db.setDatabaseName(connection.server);
    db.setUserName(connection.userName);
    db.setPassword(connection.password);
    db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1").arg(LoginTimeoutSeconds));
    const bool opened = db.open();
    // Qt keeps the login it was given; it is not needed after the open.
    db.setPassword(QString());
    if (!opened) {
        const QSqlError error = db.lastError();
        // The server's or driver's own text is preferred; Qt's combined text is used only when
        // that is empty.
        const QString why = error.databaseText().isEmpty() ? error.text() : error.databaseText();
        // describeLoginFailure returns the text unchanged when none of its cases match; that
        // equality is what limits the encryption probe to unexplained failures.
        QString message = describeLoginFailure(why, wanted.server, wanted.port);
        // FreeTDS says only "connection failed" when TLS could not be agreed.
        if (message == why && wanted.encryption == ConnectionEncryption::Mandatory) {
            // The probe asks the server itself and can block for up to five seconds; an empty
            // cause keeps the driver's text as it is.
            if (const QString cause = describeEncryptionFailure(wanted); !cause.isEmpty())
                message = cause + QStringLiteral(" The driver said: ") + why;
        }
        throw TolvaneError(withoutSecrets(message, m_settings));
    }
}

void* ServerConnection::handle() const
{
    const QSqlDatabase db = QSqlDatabase::database(m_qtName, false);
    // A missing driver yields null, which requireOpen treats like a closed connection.
    return db.driver() ? db.driver()->handle().value<void*>() : nullptr;
}

void ServerConnection::requireOpen() const
{
    if (!isOpen() || !handle())
        throw TolvaneError(QStringLiteral("The %1 is not connected to a server.").arg(purpose(m_name)));
}

QString ServerConnection::serverVersion() const
{
    if (!isOpen() || !handle())
        return {};
    return odbc::serverVersion(handle());
}

void ServerConnection::fail(const TolvaneError& error)
{
    // The client library has lost the server: close, so that every later check sees
    // the connection closed until the user connects again.
    if (isOpen() && odbc::connectionDead(handle())) {
        close();
        // The driver's own words ("Unknown error", "Write to the server failed") do not say it.
        throw TolvaneError(withoutSecrets(
            QStringLiteral("The connection to the server was lost (%1).").arg(error.message()), m_settings));
    }
    // Any other failure leaves the connection as it is; only secrets are removed from the message.
    throw TolvaneError(withoutSecrets(error.message(), m_settings));
}

template <typename Run> QList<ResultTable> ServerConnection::run(Run statement)
{
    requireOpen();
    requireNonGuiThread();
    try {
        // The timeout is read at each run, so setStatementTimeout affects only later statements;
        // m_cancel lets cancel() from another thread reach this statement.
        odbc::Statement s(handle(), m_timeoutSeconds, &m_cancel);
        statement(s);
        return s.readResults();
    } catch (const odbc::TimedOut&) {
        // The driver cancelled it on the server; the connection goes on.
        throw;
    } catch (const odbc::Cancelled&) {
        // A user's cancel also leaves the connection open, so it skips fail().
        throw;
    } catch (const TolvaneError& error) {
        // fail() never returns, so control cannot fall out of run() without a value.
        fail(error);
    }
}

QList<ResultTable> ServerConnection::execute(const QString& sql, const QList<QueryParameter>& parameters)
{
    if (parameters.isEmpty())
        return run([&sql](odbc::Statement& s) { s.executeDirect(sql); });

    const QString declaration = parameterDeclaration(parameters);
    // sp_executesql takes the text, then the declaration, then one value per parameter in the same
    // order, all bound by position. For n=5 and s="x" the call is {call sp_executesql(?,?,?,?)}
    // with sql, "@n int, @s nvarchar(max)", 5, "x".
    QList<QueryParameter> arguments{{QString(), sql}, {QString(), declaration}};
    QStringList markers{QStringLiteral("?"), QStringLiteral("?")};
    for (const QueryParameter& p : parameters) {
        arguments.append({QString(), p.value});
        markers.append(QStringLiteral("?"));
    }
    const QString call = QStringLiteral("{call sp_executesql(%1)}").arg(markers.join(u','));
    return run([&](odbc::Statement& s) { s.execute(call, arguments); });
}

QList<ResultTable> ServerConnection::callProcedure(const QString& procedure,
                                                   const QList<QueryParameter>& parameters)
{
    // The name is pasted into the call text: a leading letter, _, #, @ or [, then word characters,
    // #, @, $, dots and brackets, which allows schema.name and bracketed names.
    static const QRegularExpression name(QStringLiteral(R"(^[A-Za-z_#@\[][A-Za-z0-9_#@$.\[\]]*$)"));
    if (!name.match(procedure).hasMatch())
        throw TolvaneError(QStringLiteral("'%1' is not a valid procedure name.").arg(procedure));
    QStringList markers;
    for (qsizetype i = 0; i < parameters.size(); ++i)
        markers.append(QStringLiteral("?"));
    // With no parameters the call has no parentheses, "{call dbo.p}"; with two it is "{call
    // dbo.p(?,?)}", bound in the list's order.
    const QString call = markers.isEmpty()
                             ? QStringLiteral("{call %1}").arg(procedure)
                             : QStringLiteral("{call %1(%2)}").arg(procedure, markers.join(u','));
    return run([&](odbc::Statement& s) { s.execute(call, parameters); });
}

QString describeEncryptionFailure(const ConnectionSettings& settings)
{
    constexpr int ProbeTimeoutMs = 5000;
    // Only the host is probed: a named instance's "\instance" part is dropped.
    const QString host = settings.server.section(u'\\', 0, 0).trimmed();
    const std::optional<ServerEncryption> offered =
        probeServerEncryption(host, quint16(settings.portNumber()), ProbeTimeoutMs);
    const QString where = QStringLiteral("%1, port %2").arg(settings.server, settings.port);
    // No answer from the probe, or offered encryption without a certificate check, matches neither
    // case and returns empty.
    if (offered == ServerEncryption::NotSupported)
        return QStringLiteral("The server at %1 does not offer encryption, and this connection's encryption "
                              "is Mandatory. Choose Optional to connect without it, or have the server "
                              "encrypt connections.")
            .arg(where);
    if (offered == ServerEncryption::Offered && settings.checksCertificate())
        return QStringLiteral(
                   "The server at %1 offers encryption, but its certificate is not trusted on this "
                   "computer: it is self-signed, signed by an authority this computer does not "
                   "trust, or made out for another name than \"%2\". Install the authority's "
                   "certificate here, or connect by the name the certificate bears; tick \"Trust "
                   "server certificate\" only for a server you know.")
            .arg(where, host);
    return {};
}

QString describeLoginFailure(const QString& driverText, const QString& server, const QString& port)
{
    const QString where = QStringLiteral("%1, port %2").arg(server, port);
    QString cause;
    // The driver's words for the three ways a login fails; its first line ("Unable to
    // connect to data source") is the same for all of them.
    if (driverText.contains(QLatin1String("Login failed"), Qt::CaseInsensitive))
        cause = QStringLiteral("The server at %1 refused the login: check the user name and password, and "
                               "that the server accepts this kind of login.")
                    .arg(where);
    else if (driverText.contains(QLatin1String("Timeout expired"), Qt::CaseInsensitive) ||
             driverText.contains(QLatin1String("timed out"), Qt::CaseInsensitive))
        cause = QStringLiteral("The server at %1 did not answer the login within %2 seconds: it may be busy, "
                               "or something between here and there holds the connection.")
                    .arg(where)
                    .arg(LoginTimeoutSeconds);
    else if (driverText.contains(QLatin1String("unavailable or does not exist"), Qt::CaseInsensitive) ||
             driverText.contains(QLatin1String("Connection refused"), Qt::CaseInsensitive))
        cause = QStringLiteral("Nothing answered at %1: no SQL Server listens there, the name or the port "
                               "is wrong, or a firewall is in the way.")
                    .arg(where);
    // Unrecognised and empty texts come back unchanged; callers compare the result with their
    // input to see that no cause was found.
    if (cause.isEmpty())
        return driverText;
    return cause + QStringLiteral(" The driver said: ") + driverText;
}
