#pragma once

#include <QString>

namespace ward {

// Blanks are the space character only: tabs and line breaks are kept, unlike QString::trimmed().
QString TrimSpaces(const QString& text);
QString TrimLeadingSpaces(const QString& text);
QString TrimTrailingSpaces(const QString& text);

// Free text with carriage returns and line feeds removed and apostrophes turned into backticks: the
// form older versions stored, needed only where text is spliced into a statement. Values are bound
// everywhere now, so stored text keeps what the nurse typed.
QString CleanSqlText(const QString& text);

// The user's input as a message repeats it: whole up to `maxLength` characters, otherwise cut
// there and marked with an ellipsis, so a pasted page of text cannot fill the screen.
QString AbbreviatedInput(const QString& input, qsizetype maxLength = 40);

// Stored texts use carriage return + line feed; Qt's editors use line feeds alone.
QString ToStoredLineBreaks(const QString& editorText);
QString ToEditorLineBreaks(const QString& storedText);

} // namespace ward
