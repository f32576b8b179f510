/*
 * Holds an INI file in memory as an ordered list of sections, each an ordered list of entries.
 * setFileName triggers load, which parses every line: keys become key/value entries, and comments,
 * blanks and stray text are kept as raw entries. writeString changes the memory copy and then
 * calls save, which rewrites the whole file from serialize, so unknown lines come back unchanged.
 * A damaged file is copied aside and treated as empty.
 */
#include "settings/inifile.h"

#include "settings/logerror.h"
#include "settings/tolvaneerror.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

void IniFile::setFileName(const QString& path)
{
    // Repeating the path skips the reread, so nothing is reparsed.
    if (path == m_path)
        return;
    m_path = path;
    load();
}

namespace {

// A settings file that is not one: binary bytes, or text of which not even half the lines
// are sections, keys, comments or blank. One stray line in a hand-edited file is not it.
bool isDamaged(const QByteArray& bytes, const QStringList& lines)
{
    // A NUL byte marks the file as binary, whatever its lines hold.
    if (bytes.contains('\0'))
        return true;
    int meaningful = 0;
    int other = 0;
    for (const QString& line : lines) {
        const QString t = line.trimmed();
        if (t.isEmpty())
            continue;
        const bool section = t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'));
        // A line counts as known when it is a header or a comment, or when its '=' is not at the
        // first position.
        const bool known = section || t.startsWith(QLatin1Char(';')) || t.indexOf(QLatin1Char('=')) > 0;
        (known ? meaningful : other) += 1;
    }
    // A tie is not damage: two keys and two stray lines pass, but two keys and three stray lines
    // fail.
    return other > meaningful;
}

} // namespace

void IniFile::load()
{
    m_sections.clear();
    // Index 0 is always the unnamed section for lines before the first header, and findSection
    // skips it.
    m_sections.append(Section{});
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return; // a missing file reads as empty
    const QByteArray bytes = file.readAll();
    file.close();
    // The split is on '\n' only, and each line's trailing '\r' is removed in the loop below.
    const QStringList lines = QString::fromLocal8Bit(bytes).split(QLatin1Char('\n'));
    // Saving over a damaged file would lose what it held: it is kept beside, once, and
    // the settings start from their defaults.
    if (isDamaged(bytes, lines)) {
        const QString kept = m_path + QStringLiteral(".bad");
        // QFile::copy does not overwrite, so an older .bad is removed first and only the newest
        // damaged file is kept.
        QFile::remove(kept);
        const bool copied = QFile::copy(m_path, kept);
        const QString name = QFileInfo(m_path).fileName();
        logError(copied
                     ? QStringLiteral("%1 is not a settings file; it was kept as %2 and the settings start "
                                      "from their defaults.")
                           .arg(name, QFileInfo(kept).fileName())
                     : QStringLiteral("%1 is not a settings file and could not be kept aside; the settings "
                                      "start from their defaults.")
                           .arg(name));
        // The memory copy stays empty, so the next writeString overwrites the damaged file with
        // just the written key.
        return;
    }
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines.at(i);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // A file ending in a newline splits into one last empty string, for example "a=1\n" gives
        // "a=1" and "". Skipping it stops every load and save cycle from adding a blank line.
        if (i == lines.size() - 1 && line.isEmpty())
            break;
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
            m_sections.append(Section{trimmed.mid(1, trimmed.size() - 2), {}});
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        // The key is trimmed, but the value after '=' is kept exactly, including leading spaces. A
        // line such as "=x" or "; a=b" is kept as raw text.
        if (eq > 0 && !trimmed.startsWith(QLatin1Char(';')))
            m_sections.last().entries.append(Entry{line.left(eq).trimmed(), line.mid(eq + 1)});
        else
            m_sections.last().entries.append(Entry{QString(), line});
    }
}

IniFile::Section* IniFile::findSection(const QString& name)
{
    // When a section name appears twice, the first one wins for reads and writes.
    for (qsizetype i = 1; i < m_sections.size(); ++i)
        if (m_sections[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return &m_sections[i];
    return nullptr;
}

const IniFile::Section* IniFile::findSection(const QString& name) const
{
    return const_cast<IniFile*>(this)->findSection(name);
}

QStringList IniFile::keys(const QString& section) const
{
    QStringList names;
    if (const Section* s = findSection(section))
        for (const Entry& e : s->entries)
            if (!e.key.isEmpty())
                names << e.key;
    return names;
}

bool IniFile::hasKey(const QString& section, const QString& key) const
{
    if (const Section* s = findSection(section))
        for (const Entry& e : s->entries)
            if (!e.key.isEmpty() && e.key.compare(key, Qt::CaseInsensitive) == 0)
                return true;
    return false;
}

// The first matching key wins, and later duplicates are kept but never read.
QString IniFile::readString(const QString& section, const QString& key, const QString& defaultValue) const
{
    if (const Section* s = findSection(section))
        for (const Entry& e : s->entries)
            if (!e.key.isEmpty() && e.key.compare(key, Qt::CaseInsensitive) == 0)
                return e.value;
    return defaultValue;
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    // The list is empty only when load has never run, that is, when setFileName was not called.
    if (m_sections.isEmpty())
        m_sections.append(Section{});
    Section* s = findSection(section);
    if (!s) {
        m_sections.append(Section{section, {}});
        s = &m_sections.last();
    }
    bool found = false;
    for (Entry& e : s->entries) {
        if (!e.key.isEmpty() && e.key.compare(key, Qt::CaseInsensitive) == 0) {
            e.value = value;
            found = true;
            break;
        }
    }
    if (!found) {
        // New keys go after the section's last key, before any trailing blank lines.
        qsizetype at = s->entries.size();
        // For entries a=1, b=2, "", "", the new key goes in at index 2. A raw comment line stops
        // the backward scan.
        while (at > 0 && s->entries[at - 1].key.isEmpty() && s->entries[at - 1].value.trimmed().isEmpty())
            --at;
        s->entries.insert(at, Entry{key, value});
    }
    // Every write saves at once. If save throws, the memory copy still holds the new value.
    save();
}

QByteArray IniFile::serialize() const
{
    QString out;
    for (qsizetype i = 0; i < m_sections.size(); ++i) {
        const Section& s = m_sections[i];
        // The unnamed section at index 0 is written without a header.
        if (i > 0)
            out += QLatin1Char('[') + s.name + QLatin1String("]\r\n");
        for (const Entry& e : s.entries) {
            if (e.key.isEmpty())
                out += e.value + QLatin1String("\r\n");
            else
                out += e.key + QLatin1Char('=') + e.value + QLatin1String("\r\n");
        }
    }
    // The local 8-bit encoding matches the decoding in load.
    return out.toLocal8Bit();
}

void IniFile::save() const
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // save leaves the old file in place.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly) || file.write(serialize()) < 0 || !file.commit())
        throw TolvaneError(QStringLiteral("Cannot write %1: %2").arg(m_path, file.errorString()));
}
