#pragma once

#include <QString>
#include <QVariant>

namespace ward {

// A value read from the database as text: NULL reads as the empty text.
QString TextOf(const QVariant& value);

// A date and time read from the database (a date-time value, or text as SQLite keeps it) in the
// workstation's date-and-time text (base/datetimetext.h); "" for NULL, and text that is no date
// and time as it is.
QString DateTimeText(const QVariant& value);

// Text as every database stores it and gives it back unchanged: characters no backend can hold
// (NUL, the noncharacters such as U+FFFE and U+FFFF, surrogates without their pair) are left out.
// Every text value bound to a statement passes through here, so a stored value never differs
// from the one written, and two texts that differ only by such characters compare equal.
QString StorableText(const QString& text);

// Two values read from the database, compared as they are stored: texts as StorableText, NULL
// equal only to NULL.
bool SameStoredValue(const QVariant& a, const QVariant& b);

} // namespace ward
