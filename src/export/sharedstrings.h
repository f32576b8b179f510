#pragma once

#include "export/biffstream.h"

#include <QHash>
#include <QList>
#include <QString>

// The workbook's shared string table: every distinct text once, cells refer to it by
// index. Written as one SST record and as many CONTINUE records as the strings need,
// followed by the EXTSST index that lets Excel find a string without reading them all.
class SharedStrings final {
public:
    // The index of the text, adding it when new; every call counts as one reference.
    quint32 add(const QString& text);
    qsizetype uniqueCount() const { return m_strings.size(); }

    // Writes SST, CONTINUE and EXTSST into a stream that begins at stream position 0,
    // so that the positions EXTSST records are the stream's own.
    void write(BiffStream& s) const;

private:
    QHash<QString, quint32> m_index;
    QList<QString> m_strings;
    quint32 m_references = 0;
};
