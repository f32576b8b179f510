/*
 * Keeps a private freetds.conf for the process so that FreeTDS can check server certificates.
 * install() copies any file already named by FREETDSCONF into a fresh temporary folder and points
 * FREETDSCONF at the copy. writeSection() then adds one section per host, instance and
 * authorities, rewriting the whole file each time as the inherited text followed by every section.
 * install() must succeed first, or writeSection() throws; all state sits in one mutex-guarded
 * static.
 */
#include "connection/freetdsconfig.h"

#include "connection/connectionsettings.h"
#include "settings/tolvaneerror.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QMutex>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

namespace {

struct ConfigFile {
    QMutex mutex;
    std::unique_ptr<QTemporaryDir> folder; // removed when the program ends
    QString path;
    QByteArray inherited;
    QMap<QString, QByteArray> sections;
};

ConfigFile& configFile()
{
    // A function-local static, made on first use and shared by all callers.
    static ConfigFile file;
    return file;
}

struct Target {
    QString host;
    QString instance;
};

// The server text as freetds.conf takes it; nothing in it may start another line or key.
Target targetOf(const ConnectionSettings& settings)
{
    // No whitespace, brackets, "=" or line breaks are allowed, so a name cannot add a line or key
    // to the file.
    static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9._:-]+$"));
    const QString server = settings.server.trimmed();
    // Splits at the first backslash: "db01\SQLEXPRESS" gives host db01 and instance SQLEXPRESS; a
    // second backslash fails the pattern.
    const qsizetype slash = server.indexOf(u'\\');
    Target t{slash < 0 ? server : server.left(slash), slash < 0 ? QString() : server.mid(slash + 1)};
    if (!name.match(t.host).hasMatch() || (slash >= 0 && !name.match(t.instance).hasMatch()))
        throw TolvaneError(
            QStringLiteral("To check the server's certificate, the server must be a host name or "
                           "address, optionally followed by \\instance; \"%1\" is not.")
                .arg(settings.server));
    const QString& authorities = settings.certificateAuthorities;
    const bool printable = std::all_of(authorities.begin(), authorities.end(),
                                       [](QChar c) { return c.unicode() >= 0x20 && c.unicode() != 0x7F; });
    // Refuses an empty value, surrounding spaces and control characters, any of which would change
    // the "ca file" line.
    if (authorities.trimmed().isEmpty() || authorities.trimmed() != authorities || !printable)
        throw TolvaneError(
            QStringLiteral("The file of certificate authorities \"%1\" cannot be given to FreeTDS.")
                .arg(authorities));
    return t;
}

QByteArray sectionText(const QString& name, const Target& target, const ConnectionSettings& settings)
{
    QByteArray text = '[' + name.toUtf8() + "]\n";
    text += "\thost = " + target.host.toUtf8() + '\n';
    if (!target.instance.isEmpty())
        text += "\tinstance = " + target.instance.toUtf8() + '\n';
    text += "\tencryption = require\n";
    text += "\tca file = " + QFile::encodeName(settings.certificateAuthorities) + '\n';
    text += "\tcheck certificate hostname = yes\n";
    return text;
}

} // namespace

namespace FreeTdsConfig {

QString install()
{
    ConfigFile& file = configFile();
    QMutexLocker lock(&file.mutex);
    // Later calls return the first path without reading the inherited file again.
    if (!file.path.isEmpty())
        return file.path;
    // A folder only this user can enter: whoever could change the file could send the
    // login to another host.
    auto folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tolvane-XXXXXX"));
    if (!folder->isValid())
        return {};
    const QString path = folder->filePath(QStringLiteral("freetds.conf"));
    const QByteArray previous = qgetenv("FREETDSCONF");
    QByteArray inherited;
    if (!previous.isEmpty()) {
        QFile old(QFile::decodeName(previous));
        if (old.open(QIODevice::ReadOnly))
            inherited = old.readAll() + '\n';
    }
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(inherited) != inherited.size())
        return {};
    out.close();
    // The variable is changed only after the copy was written, so a failure leaves the inherited
    // setting in place.
    qputenv("FREETDSCONF", QFile::encodeName(path));
    file.folder = std::move(folder);
    file.path = path;
    file.inherited = inherited;
    return path;
}

QString sectionName(const ConnectionSettings& settings)
{
    const Target target = targetOf(settings);
    // Host and instance are lowercased, so different letter cases share one section; the
    // authorities stay as typed. The name keeps 16 hex digits of the SHA-256.
    const QByteArray key =
        (target.host.toLower() + u'\n' + target.instance.toLower() + u'\n' + settings.certificateAuthorities)
            .toUtf8();
    return QStringLiteral("tolvane-checked-") +
           QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(16));
}

void writeSection(const ConnectionSettings& settings)
{
    const QString name = sectionName(settings);
    const QByteArray text = sectionText(name, targetOf(settings), settings);
    ConfigFile& file = configFile();
    QMutexLocker lock(&file.mutex);
    if (file.path.isEmpty())
        throw TolvaneError(QStringLiteral("The server's certificate cannot be checked: the program could not "
                                          "make its FreeTDS configuration file at start-up."));
    // Identical text leaves the file untouched.
    if (file.sections.value(name) == text)
        return;
    file.sections.insert(name, text);
    QByteArray all = file.inherited;
    // QMap iterates by name, so the same sections always produce the same file.
    for (const QByteArray& section : std::as_const(file.sections))
        all += section;
    QSaveFile out(file.path);
    if (!out.open(QIODevice::WriteOnly) || out.write(all) != all.size() || !out.commit()) {
        // The insertion is undone so the kept sections match the file on disk; QSaveFile leaves
        // the old file whole when it fails.
        file.sections.remove(name);
        throw TolvaneError(QStringLiteral("Cannot write the FreeTDS configuration file %1: %2")
                               .arg(file.path, out.errorString()));
    }
}

} // namespace FreeTdsConfig
