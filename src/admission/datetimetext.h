#pragma once

#include <QString>
#include <QVariant>

namespace ward::admission {

// A date or date-and-time column as the workstation writes dates: the system locale's short date,
// followed by its short time unless the time is midnight. The drivers hand these columns out in
// different forms (QDateTime from PostgreSQL, ISO text from SQLite); both give the same text.
// NULL reads as the empty text; a value that is not a date is shown unchanged.
QString DateTimeText(const QVariant& value);

} // namespace ward::admission
