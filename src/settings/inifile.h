#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// A Windows-style INI file held in memory. The file is read once when the accessor is
// first pointed at a path; every write updates the memory copy and rewrites the whole
// file from it, so sections and keys the program does not know survive. Section and key
// names compare case-insensitively, as Windows does; names with blanks are written as
// they are (QSettings would escape them and re-order keys, which breaks the format).
class IniFile final {
public:
    IniFile() = default;
    Q_DISABLE_COPY_MOVE(IniFile)

    // Points the accessor at a file. The same path again keeps the memory copy.
    void setFileName(const QString& path);
    QString fileName() const { return m_path; }

    bool hasKey(const QString& section, const QString& key) const;
    QString readString(const QString& section, const QString& key, const QString& defaultValue = {}) const;
    // The section's keys in file order; empty when the section is missing.
    QStringList keys(const QString& section) const;

    // Throws TolvaneError when the file cannot be written; the memory copy keeps the value.
    void writeString(const QString& section, const QString& key, const QString& value);

    // The file's text as it would be written (CR LF line ends).
    QByteArray serialize() const;

private:
    struct Entry {
        QString key; // empty for a comment or blank line, kept as raw text
        QString value;
    };
    struct Section {
        QString name;
        QList<Entry> entries;
    };

    void load();
    void save() const;
    Section* findSection(const QString& name);
    const Section* findSection(const QString& name) const;

    QString m_path;
    QList<Section> m_sections; // a leading unnamed section holds lines before the first header
};
