/*
 * Cuts a script into batches by scanning it line by line for a lone GO. The text between two
 * separators becomes a batch, and whatever follows the last separator becomes the final batch.
 */
#include "sql/gosplitter.h"

#include <QStringView>

namespace {

bool isGoLine(QStringView line)
{
    return line.trimmed().compare(QLatin1String("GO"), Qt::CaseInsensitive) == 0;
}

void appendBatch(QStringList& batches, QStringView text)
{
    if (!text.trimmed().isEmpty())
        batches.append(text.toString());
}

} // namespace

QStringList splitGoBatches(const QString& script)
{
    QStringList batches;
    const QStringView all(script);
    qsizetype batchStart = 0;
    qsizetype lineStart = 0;
    while (lineStart < all.size()) {
        qsizetype lineEnd = all.indexOf(QLatin1Char('\n'), lineStart);
        const qsizetype next = lineEnd < 0 ? all.size() : lineEnd + 1;
        if (lineEnd < 0)
            lineEnd = all.size();
        // Example: "SELECT 1\nGO\nSELECT 2" gives "SELECT 1\n" and "SELECT 2".
        if (isGoLine(all.sliced(lineStart, lineEnd - lineStart))) {
            appendBatch(batches, all.sliced(batchStart, lineStart - batchStart));
            batchStart = next;
        }
        lineStart = next;
    }
    appendBatch(batches, all.sliced(batchStart));
    return batches;
}
