/*
 * Turns showplan text into the bytes of a plan file and writes them through ExportFile.
 */
#include "export/plantextfile.h"

#include "export/exportfile.h"

#include <QRegularExpression>

namespace PlanTextFile {

QByteArray content(const QString& text)
{
    QString t = text;
    // CR LF is first folded to LF so that the last step does not double it, and a lone CR then
    // becomes LF.
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    t.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    // The file is UTF-8; a declaration saying otherwise would make readers misread it.
    static const QRegularExpression declaration(
        QStringLiteral(R"(^(\s*<\?xml[^>]*\bencoding\s*=\s*["'])utf-16(["']))"),
        QRegularExpression::CaseInsensitiveOption);
    // Only a declaration at the very start, after optional whitespace, is changed, and its quotes
    // are kept.
    t.replace(declaration, QStringLiteral("\\1utf-8\\2"));
    return t.toUtf8();
}

void write(const QString& fileName, const QString& text)
{
    const QByteArray bytes = content(text);
    ExportFile::write(fileName, [&bytes](QIODevice& out) { ExportFile::put(out, bytes); });
}

} // namespace PlanTextFile
