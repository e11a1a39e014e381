#pragma once

#include <QString>

namespace ward {

// Blanks are the space character only: tabs and line breaks are kept, unlike QString::trimmed().
QString TrimSpaces(const QString& text);
QString TrimLeadingSpaces(const QString& text);
QString TrimTrailingSpaces(const QString& text);

// Free text as the hospital's other modules expect it stored: carriage returns and line feeds
// removed, apostrophes turned into backticks.
QString CleanSqlText(const QString& text);

// The user's input as a message repeats it: whole up to `maxLength` characters, otherwise cut
// there and marked with an ellipsis, so a pasted page of text cannot fill the screen.
QString AbbreviatedInput(const QString& input, qsizetype maxLength = 40);

// Stored texts use carriage return + line feed; Qt's editors use line feeds alone.
QString ToStoredLineBreaks(const QString& editorText);
QString ToEditorLineBreaks(const QString& storedText);

} // namespace ward
