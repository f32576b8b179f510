/*
 * Scrambles and unscrambles profile entries and reads and writes profile files. Each character is
 * XORed with the high byte of a 16-bit key. The key starts at Seed on every line and advances from
 * each scrambled byte, so encodeProfileEntry and decodeLine must step it in the same way.
 * readProfile checks the line count and sizes and unscrambles each line into a ConnectionProfile
 * field. writeProfile scrambles the entries in the same order and replaces the file through
 * QSaveFile.
 */
#include "connection/profile.h"

#include "settings/tolvaneerror.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>

#include <cstdint>

namespace {

// The scrambler's constants: any fixed values serve, as long as reading and writing agree.
constexpr std::uint16_t Seed = 0x5A3C;
constexpr std::uint16_t Multiplier = 0x6D2B;
constexpr std::uint16_t Addend = 0x3E91;
// At most 255 characters per entry, which is at most 510 hexadecimal digits per line.
constexpr int MaxEntry = 255;

// The key advances from the scrambled byte rather than the plain one, so the decoder, which only
// sees scrambled bytes, can follow it. The 32-bit result is cut to 16 bits, so the key wraps
// modulo 65536.
std::uint16_t advance(std::uint16_t key, std::uint8_t scrambled)
{
    return std::uint16_t((std::uint32_t(scrambled) + key) * Multiplier + Addend);
}

// Either letter case is accepted; -1 marks anything else.
int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

// Unscrambles one line; on a line that is not scrambled text, says why in problem.
QString decodeLine(const QString& line, QString& problem)
{
    // Each character takes exactly two digits.
    if (line.size() % 2 != 0) {
        problem = QStringLiteral("has an odd number of characters");
        return {};
    }
    QString out;
    out.reserve(line.size() / 2);
    std::uint16_t key = Seed;
    for (qsizetype i = 0; i < line.size(); i += 2) {
        const int hi = hexValue(line[i]);
        const int lo = hexValue(line[i + 1]);
        if (hi < 0 || lo < 0) {
            problem = QStringLiteral("holds a character that is not a hexadecimal digit");
            return {};
        }
        // For example, "4F" gives 4 * 16 + 15 = 79.
        const auto s = std::uint8_t(hi * 16 + lo);
        // Only the key's high byte is applied, so every character comes out at code point 255 or
        // below.
        out += QChar(char16_t(s ^ (key >> 8)));
        key = advance(key, s);
    }
    return out;
}

} // namespace

QString encodeProfileEntry(const QString& entry)
{
    if (entry.size() > MaxEntry)
        throw TolvaneError(QStringLiteral("A profile entry holds at most %1 characters.").arg(MaxEntry));
    static const char digits[] = "0123456789ABCDEF";
    QString out;
    out.reserve(entry.size() * 2);
    std::uint16_t key = Seed;
    // One byte holds each scrambled character, so a character above 255 cannot be written.
    for (const QChar c : entry) {
        if (c.unicode() > 0xFF)
            throw TolvaneError(
                QStringLiteral("A profile entry can hold only characters up to code point 255."));
        const auto s = std::uint8_t(c.unicode() ^ (key >> 8));
        // The writer uses upper-case digits only.
        out += QLatin1Char(digits[s >> 4]);
        out += QLatin1Char(digits[s & 0x0F]);
        key = advance(key, s);
    }
    return out;
}

QString decodeProfileEntry(const QString& line)
{
    QString problem;
    const QString entry = decodeLine(line, problem);
    if (!problem.isEmpty())
        throw TolvaneError(QStringLiteral("The profile line %1.").arg(problem));
    return entry;
}

// Only the first backslash changes, so "host\inst" becomes "host - inst", and "a\b\c" becomes "a -
// b\c".
QString serverToFileName(const QString& server)
{
    QString name = server;
    const qsizetype slash = name.indexOf(QLatin1Char('\\'));
    if (slash >= 0)
        name.replace(slash, 1, QStringLiteral(" - "));
    return name;
}

ConnectionProfile readProfile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw TolvaneError(QStringLiteral("Cannot open profile %1: %2").arg(path, file.errorString()));
    // Seven lines of at most 255 characters, each written as two hexadecimal digits.
    constexpr qint64 mostBytes = 8 * (2 * MaxEntry + 2);
    // The limit is 8 lines of 510 digits plus CR LF, that is 4096 bytes. It keeps a large foreign
    // file from being read whole.
    if (file.size() > mostBytes)
        throw TolvaneError(QStringLiteral("The file %1 is not a connection profile: it has %2 bytes, and a "
                                          "profile has a few short lines.")
                               .arg(path)
                               .arg(file.size()));
    // Latin-1 maps every byte to a character, so any stray byte is reported later as a
    // non-hexadecimal digit.
    QStringList lines = QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the terminator of the last line starts no new line
    // Accepts files ended with LF as well as CR LF.
    for (QString& line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    if (lines.size() < 4)
        throw TolvaneError(QStringLiteral("The profile %1 has fewer than 4 lines.").arg(path));
    if (lines.size() == 5)
        throw TolvaneError(QStringLiteral("The profile %1 has 5 lines; a profile has 4 or 6.").arg(path));

    const auto entry = [&](int index) {
        QString problem;
        // A line that is too long is rejected before it is unscrambled.
        if (lines[index].size() > 2 * MaxEntry)
            problem = QStringLiteral("holds more than %1 characters").arg(MaxEntry);
        const QString text = problem.isEmpty() ? decodeLine(lines[index], problem) : QString();
        if (!problem.isEmpty())
            throw TolvaneError(
                QStringLiteral("Line %1 of the profile %2 %3.").arg(index + 1).arg(path, problem));
        return text;
    };
    ConnectionProfile p;
    p.authentication = entry(0);
    p.server = entry(1);
    p.port = entry(2);
    p.database = entry(3);
    if (lines.size() > 4) {
        p.userName = entry(4);
        p.password = entry(5);
        p.hasLogin = true;
    }
    // Lines after the 7th are left for later versions of the format.
    if (lines.size() > 6) {
        const QString encryption = entry(6);
        if (encryption == EncryptionMandatoryEntry || encryption == EncryptionMandatoryTrustedEntry) {
            p.encryption = ConnectionEncryption::Mandatory;
            p.trustServerCertificate = encryption == EncryptionMandatoryTrustedEntry;
        } else if (encryption != EncryptionOptionalEntry) {
            // Never weaker than the file asked for: an unknown demand is not taken for Optional.
            throw TolvaneError(QStringLiteral("Line 7 of the profile %1 names an unknown encryption '%2'.")
                                   .arg(path, encryption));
        }
    }
    return p;
}

void writeProfile(const QString& path, const ConnectionProfile& profile)
{
    // profile.database is not written; the 4th entry is always "master". Authentication other than
    // "auServer" is written like Windows authentication.
    QStringList entries{profile.authentication, profile.server, profile.port, QStringLiteral("master")};
    const bool mandatory = profile.encryption == ConnectionEncryption::Mandatory;
    if (profile.authentication == ConnectionProfile::Server)
        entries << profile.userName << profile.password;
    else if (mandatory)
        entries << QString() << QString();
    if (mandatory)
        entries << (profile.trustServerCertificate ? EncryptionMandatoryTrustedEntry
                                                   : EncryptionMandatoryEntry);
    QByteArray text;
    for (const QString& entry : entries)
        text += encodeProfileEntry(entry).toLatin1() + "\r\n";

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw TolvaneError(QStringLiteral("Cannot write profile %1: %2").arg(path, file.errorString()));
    // The file holds a password: only its owner may read it.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(text);
    // QSaveFile replaces the target only when commit succeeds; on failure the earlier file stays
    // as it was.
    if (!file.commit())
        throw TolvaneError(QStringLiteral("Cannot write profile %1: %2").arg(path, file.errorString()));
}
