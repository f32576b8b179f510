#pragma once

#include <QString>

// The program's T-SQL texts the model was written for, by marker. The model answers a
// marked text only when it is one of these: a resource changed without the model
// learning the change fails like unknown T-SQL would, instead of getting the old answer.
namespace KnownTexts {

enum class Verdict {
    Known,         // the marker is known and the text is the one recorded for it
    UnknownMarker, // no text with this marker was recorded
    ChangedText,   // the marker is known but the text differs
};

Verdict check(const QString& marker, const QString& text);

// The fingerprint recorded for a text: the first 16 hex digits of the SHA-256 of its
// UTF-8 bytes, line ends as "\n" and surrounding blanks removed.
QString fingerprint(const QString& text);

} // namespace KnownTexts
