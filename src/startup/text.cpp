/*
 * Plain string helpers: trimming of the space character only, done as a leading pass followed by a
 * trailing pass, conversion between editor and stored line breaks, and shortening of input echoed
 * in messages. Each function takes its text by const reference and returns a new string.
 */
#include "startup/text.h"

namespace ward {

QString TrimLeadingSpaces(const QString& text) {
    // On an empty or all-space text, start reaches size() and mid() returns an empty string.
    qsizetype start = 0;
    while (start < text.size() && text.at(start) == u' ') ++start;
    return text.mid(start);
}

QString TrimTrailingSpaces(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == u' ') --end;
    return text.left(end);
}

QString TrimSpaces(const QString& text) { return TrimTrailingSpaces(TrimLeadingSpaces(text)); }

QString CleanSqlText(const QString& text) {
    QString cleaned = text;
    cleaned.remove(QChar(13));
    cleaned.remove(QChar(10));
    cleaned.replace(QChar(u'\''), QChar(u'`'));
    return cleaned;
}

QString ToStoredLineBreaks(const QString& editorText) {
    QString normalised = editorText;
    // Collapsing existing pairs first keeps a stored "\r\n" from turning into "\r\r\n" in the next
    // step.
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalised.replace(QChar(u'\n'), QStringLiteral("\r\n"));
    return normalised;
}

QString AbbreviatedInput(const QString& input, qsizetype maxLength) {
    if (input.size() <= maxLength)
        return input;
    // With maxLength 40, a 41-character input gives its first 40 characters plus one ellipsis, 41
    // in all.
    return input.left(maxLength) + QChar(0x2026);
}

QString ToEditorLineBreaks(const QString& storedText) {
    QString text = storedText;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

} // namespace ward
