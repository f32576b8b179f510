/*
 * Turns ConnectionSettings into the split ODBC connection string that Qt's ODBC driver takes, and
 * scrubs passwords out of texts. buildConnectionString checks the port, the authentication and the
 * length limits, rejects ".dsn", and picks the quoting from the driver name. It then writes the
 * keywords in either the FreeTDS or the standard ODBC layout. Every value passes through
 * quoteOdbcValue, which throws TolvaneError rather than emit a value the driver would misread.
 */
#include "connection/connectionsettings.h"

#include "connection/freetdsconfig.h"
#include "settings/tolvaneerror.h"

#include <QRegularExpression>

namespace {

// Passwords with fewer characters are left out of the literal replacement in withoutSecrets; a
// two-letter password would otherwise star out those letters wherever they occur.
constexpr int MinimumScrubbedLength = 3;

} // namespace

int ConnectionSettings::portNumber() const
{
    bool ok = false;
    // Trimmed and read in base 10: " 1433 " gives 1433, while "0x599" or "1433a" fail toInt and
    // throw.
    const int value = port.trimmed().toInt(&ok, 10);
    if (!ok || value < 1 || value > 65535)
        throw TolvaneError(QStringLiteral("'%1' is not a valid port number.").arg(port));
    return value;
}

ConnectionSettings ConnectionSettings::fromProfile(const ConnectionProfile& profile)
{
    ConnectionSettings s;
    s.authentication = profile.authentication;
    s.server = profile.server;
    s.port = profile.port;
    // With Windows authentication the profile's user name and password are not copied and stay
    // empty.
    if (profile.authentication == Server) {
        s.userName = profile.userName;
        s.password = profile.password;
    }
    s.encryption = profile.encryption;
    s.trustServerCertificate = profile.trustServerCertificate;
    return s;
}

OdbcQuoting quotingForDriver(const QString& driver)
{
    // Any driver name holding "tds" in any case, such as "FreeTDS" or "libtdsodbc.so", gets the
    // FreeTDS rule; every other name gets the standard one.
    return driver.contains(QLatin1String("tds"), Qt::CaseInsensitive) ? OdbcQuoting::FreeTds
                                                                      : OdbcQuoting::Standard;
}

QString quoteOdbcValue(const QString& value, OdbcQuoting quoting, const QString& field)
{
    // Checked before either rule, so a NUL is refused whatever the driver.
    if (value.contains(QChar(u'\0')))
        throw TolvaneError(QStringLiteral("The %1 holds a NUL character.").arg(field));
    if (quoting == OdbcQuoting::Standard) {
        QString doubled = value;
        // Example: a}b becomes {a}}b}.
        doubled.replace(u'}', QStringLiteral("}}"));
        return u'{' + doubled + u'}';
    }
    if (value.contains(QLatin1String("};")))
        throw TolvaneError(
            QStringLiteral("The %1 holds the characters \"};\", which the FreeTDS ODBC driver cannot take.")
                .arg(field));
    // "};" was refused above, so a lone "}" inside passes unchanged: a}b gives {a}b}.
    return u'{' + value + u'}';
}

OdbcConnectionString buildConnectionString(const ConnectionSettings& s)
{
    // The port text is checked first, so a bad port throws before any other setting is looked at.
    const int port = s.portNumber();
    if (s.authentication != ConnectionSettings::Windows && s.authentication != ConnectionSettings::Server)
        throw TolvaneError(QStringLiteral("Unknown authentication '%1'.").arg(s.authentication));
    // SQL Server's own limits: a sysname of 128 characters for logins, passwords and
    // databases, a host name of 255. Anything longer never logs in, and a very long value
    // only reaches the driver to come back as a buffer error.
    const struct {
        const QString& value;
        const char* what;
        int most;
    } limits[] = {{s.server, "server name", 255},
                  {s.database, "database name", 128},
                  {s.userName, "user name", 128},
                  {s.password, "password", 128}};
    // Sizes are QString lengths in UTF-16 code units.
    for (const auto& limit : limits)
        if (limit.value.size() > limit.most)
            throw TolvaneError(QStringLiteral("The %1 has %2 characters; SQL Server takes at most %3.")
                                   .arg(QLatin1String(limit.what))
                                   .arg(limit.value.size())
                                   .arg(limit.most));
    const OdbcQuoting q = quotingForDriver(s.odbcDriver);
    auto quote = [q](const QString& value, const QString& field) { return quoteOdbcValue(value, q, field); };

    // Qt's ODBC driver takes a text holding ".dsn" for the name of a file data source.
    for (const QString& value : {s.odbcDriver, s.server, s.database, s.applicationName}) {
        // User name and password are not checked here; they only go into the separate login parts.
        if (value.contains(QLatin1String(".dsn"), Qt::CaseInsensitive))
            throw TolvaneError(
                QStringLiteral("A connection setting holds \".dsn\", which Qt's ODBC driver would take "
                               "for a file data source: %1")
                    .arg(value));
    }

    OdbcConnectionString out;
    // Every keyword but the login is appended to out.server through this reference.
    QString& c = out.server;
    c += QStringLiteral("DRIVER=%1;").arg(quote(s.odbcDriver, QStringLiteral("ODBC driver name")));
    const bool mandatory = s.encryption == ConnectionEncryption::Mandatory;
    if (q == OdbcQuoting::FreeTds) {
        // FreeTDS takes the certificate check only from a freetds.conf section, which
        // then names the server too.
        if (s.checksCertificate())
            c += QStringLiteral("Servername=%1;")
                     .arg(quote(FreeTdsConfig::sectionName(s), QStringLiteral("server")));
        else
            c += QStringLiteral("Server=%1;").arg(quote(s.server, QStringLiteral("server name")));
        // FreeTDS takes the port as a keyword of its own, in both of its server forms.
        c += QStringLiteral("Port=%1;").arg(port);
        c += QStringLiteral("TDS_Version=%1;").arg(quote(s.tdsVersion, QStringLiteral("TDS version")));
        // Logins and messages travel as UTF-8 between the program and the driver,
        // whatever the locale.
        c += QStringLiteral("ClientCharset={UTF-8};");
        // Optional leaves the driver's own default: the login is encrypted when the
        // server offers TLS.
        if (mandatory)
            c += QStringLiteral("Encryption={require};");
    } else {
        // The standard layout puts the port after a comma inside the braced server value, e.g.
        // {sqlhost,1433}.
        c += QStringLiteral("Server=%1;")
                 .arg(quote(s.server + u',' + QString::number(port), QStringLiteral("server name")));
        // With Optional encryption the standard layout adds no encryption keywords at all.
        if (mandatory)
            c += QStringLiteral("Encrypt={yes};TrustServerCertificate=%1;")
                     .arg(s.trustServerCertificate ? QStringLiteral("{yes}") : QStringLiteral("{no}"));
    }
    c += QStringLiteral("Database=%1;").arg(quote(s.database, QStringLiteral("database name")));
    c += QStringLiteral("APP=%1;").arg(quote(s.applicationName, QStringLiteral("application name")));
    if (s.isWindowsAuthentication()) {
        c += QStringLiteral("Trusted_Connection={yes};");
        // Returns with userName and password left empty, so Qt appends no login.
        return out;
    }
    out.userName = quote(s.userName, QStringLiteral("user name"));
    out.password = quote(s.password, QStringLiteral("password")) + u';';
    return out;
}

QString withoutSecrets(const QString& text, const ConnectionSettings& settings)
{
    QString clean = text;
    // Matches PWD= followed by either a braced value up to the first "}" that precedes ";" or the
    // end, or a bare value up to the next ";". For example, "PWD={a;b};X=1" becomes "PWD=***;X=1".
    // Any letter case of "pwd" matches.
    static const QRegularExpression pwdValue(QStringLiteral(R"(PWD\s*=\s*(\{.*?\}(?=;|$)|[^;]*))"),
                                             QRegularExpression::CaseInsensitiveOption);
    clean.replace(pwdValue, QStringLiteral("PWD=***"));
    if (settings.password.size() >= MinimumScrubbedLength)
        clean.replace(settings.password, QStringLiteral("***"));
    return clean;
}
