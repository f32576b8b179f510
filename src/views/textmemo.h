#pragma once

#include "views/gridmodel.h"

#include <QFont>
#include <QPlainTextEdit>

// The read-only memos under the grids (batch, statement, plan texts): monospaced, one
// line of the text a line of the memo.
inline QPlainTextEdit* readOnlyMemo(const QString& name)
{
    auto* memo = new QPlainTextEdit;
    memo->setObjectName(name);
    memo->setReadOnly(true);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono(QStringLiteral("DejaVu Sans Mono"));
    mono.setStyleHint(QFont::Monospace);
    memo->setFont(mono);
    return memo;
}

// A field of a row as a memo shows it; empty for a row or field that is not there.
inline QString fieldText(const GridRows& rows, int row, const char* field)
{
    const int column = fieldIndex(rows.fields, QString::fromLatin1(field));
    if (row < 0 || row >= rows.rows.size() || column < 0)
        return {};
    return rows.rows[row].value(column).toString();
}
