#pragma once

#include "connection/profile.h"

#include <QString>

// What both server connections are opened with.
struct ConnectionSettings {
    static inline const QString Windows = QStringLiteral("auWindows");
    static inline const QString Server = QStringLiteral("auServer");
    static inline const QString DefaultDriver = QStringLiteral("FreeTDS");

    QString authentication = Server; // "auWindows" or "auServer"
    QString server;
    QString port; // a whole number as text
    QString database = QStringLiteral("master");
    QString userName; // "auServer" only
    QString password; // "auServer" only
    QString odbcDriver = DefaultDriver;
    QString tdsVersion = QStringLiteral("7.4");
    QString applicationName = QStringLiteral("Tolvane");
    ConnectionEncryption encryption = ConnectionEncryption::Optional;
    bool trustServerCertificate = false; // with Mandatory: the certificate is not checked
    // Where FreeTDS finds the authorities that a checked certificate must come from:
    // "system" for the system's trusted ones, or a PEM file.
    QString certificateAuthorities = QStringLiteral("system");

    bool operator==(const ConnectionSettings&) const = default;

    bool isWindowsAuthentication() const { return authentication == Windows; }
    // Mandatory encryption with the server's certificate checked.
    bool checksCertificate() const
    {
        return encryption == ConnectionEncryption::Mandatory && !trustServerCertificate;
    }
    // The port as a number. Throws TolvaneError when the text is not a whole number
    // from 1 to 65535.
    int portNumber() const;

    // The settings of a profile: the database entry is not used (always "master"); user
    // name and password only with "auServer"; the encryption as the profile has it.
    static ConnectionSettings fromProfile(const ConnectionProfile& profile);
};

// How a value is written into an ODBC connection string so that no character of it
// can end the value early or start another keyword.
enum class OdbcQuoting {
    // ODBC's rule: "{value}" with every "}" doubled.
    Standard,
    // FreeTDS (1.3) ends a braced value at the first "}" followed by ";" or the end and
    // takes "}}" literally, so the value goes in braces unchanged.
    FreeTds,
};

OdbcQuoting quotingForDriver(const QString& driver);

// The braced form of a value. Throws TolvaneError (naming the field, never showing the
// value) when the driver's rule cannot hold it: with FreeTDS a value holding "};".
QString quoteOdbcValue(const QString& value, OdbcQuoting quoting, const QString& field);

// The connection string for the settings, split in the two parts Qt's ODBC driver
// takes: the keywords of the server, and the login (user name and password), which
// Qt appends on its own. Every part ends with ";". Throws TolvaneError for a bad port
// text or a value the driver cannot take.
struct OdbcConnectionString {
    QString server;   // DRIVER=...;Server=...;...;
    QString userName; // braced value, empty with Windows authentication
    QString password; // braced value followed by ";"
};

OdbcConnectionString buildConnectionString(const ConnectionSettings& settings);

// The text with the password of the settings replaced by "***" (and a connection
// string's PWD value with it), for every error text, log line and status text.
QString withoutSecrets(const QString& text, const ConnectionSettings& settings);
