#pragma once

#include <QString>

// Connection profiles: small text files whose every line is one scrambled entry,
// two hexadecimal digits per character.

// Scrambles one entry. Throws TolvaneError for an entry longer than 255 characters
// or with a character above code point 255, which the format cannot hold.
QString encodeProfileEntry(const QString& entry);

// Unscrambles one line; either hex case is accepted. Throws TolvaneError for a line
// of odd length or with a character that is not a hexadecimal digit.
QString decodeProfileEntry(const QString& line);

// Whether the connection must be encrypted. Optional lets the driver and the server
// agree (the login is encrypted when the server can); Mandatory encrypts everything
// and fails against a server without TLS.
enum class ConnectionEncryption { Optional, Mandatory };

struct ConnectionProfile {
    static inline const QString Windows = QStringLiteral("auWindows");
    static inline const QString Server = QStringLiteral("auServer");

    QString authentication; // "auWindows", "auServer", or whatever a foreign file holds
    QString server;
    QString port;
    QString database = QStringLiteral("master");
    QString userName;      // only with "auServer"
    QString password;      // only with "auServer"
    bool hasLogin = false; // the file had lines 5 and 6
    ConnectionEncryption encryption = ConnectionEncryption::Optional;
    // With Mandatory: connect to a server whose certificate cannot be checked.
    bool trustServerCertificate = false;

    bool operator==(const ConnectionProfile&) const = default;
};

// The file name a server text suggests: its first backslash turned into " - ".
QString serverToFileName(const QString& server);

// The entries of a profile's 7th line, the encryption; a file without it is Optional.
inline const QString EncryptionOptionalEntry = QStringLiteral("enOptional");
inline const QString EncryptionMandatoryEntry = QStringLiteral("enMandatory");
inline const QString EncryptionMandatoryTrustedEntry = QStringLiteral("enMandatoryTrusted");

// Reads a profile file. Throws TolvaneError, naming the file (and the line, for a line
// that is not scrambled text), when the file cannot be read, has fewer than 4 lines or
// exactly 5, holds a line that is not scrambled text, or names an unknown encryption.
ConnectionProfile readProfile(const QString& path);

// Writes 4 lines, or 6 with a SQL Server login, CR LF ended, replacing the file, with
// owner-only permissions. The database line is always "master". A Mandatory encryption
// adds a 7th line (after empty 5th and 6th lines with Windows authentication), which a
// reader of the 6-line format passes over. Throws TolvaneError.
void writeProfile(const QString& path, const ConnectionProfile& profile);
