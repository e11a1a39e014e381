/*
 * Formats a date column's value as the system locale's short date, followed by its short time
 * unless the time is midnight, whether the driver returned a QDateTime, a QDate or ISO text.
 * Anything that does not parse as a date falls back to TextOf unchanged.
 */
#include "admission/datetimetext.h"

#include "startup/text.h"

#include <QDateTime>
#include <QLocale>

namespace ward::admission {

namespace {
QDateTime parseStoredDateTime(const QString& text) {
    QString iso = text.trimmed();
    // A space between date and time, as text columns may store it, becomes the T that Qt's ISO
    // parsing expects.
    if (iso.size() > 10 && iso.at(10) == u' ') iso[10] = u'T';
    // First tried with milliseconds, then without, and last as a date alone, taken at midnight.
    QDateTime parsed = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!parsed.isValid()) parsed = QDateTime::fromString(iso, Qt::ISODate);
    if (!parsed.isValid()) {
        const QDate day = QDate::fromString(iso, Qt::ISODate);
        if (day.isValid()) parsed = QDateTime(day, QTime(0, 0));
    }
    return parsed;
}

QDateTime asDateTime(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::QDateTime: return value.toDateTime();
    case QMetaType::QDate: return QDateTime(value.toDate(), QTime(0, 0));
    case QMetaType::QString: return parseStoredDateTime(value.toString());
    // Any other type yields an invalid QDateTime, which DateTimeText shows through TextOf.
    default: return {};
    }
}
} // namespace

QString DateTimeText(const QVariant& value) {
    if (value.isNull() || !value.isValid()) return TextOf(value);
    const QDateTime when = asDateTime(value);
    if (!when.isValid()) return TextOf(value);
    const QLocale locale = QLocale::system();
    // A value at exactly midnight shows the date alone, the same as a date-only column.
    if (when.time() == QTime(0, 0)) return locale.toString(when.date(), QLocale::ShortFormat);
    return locale.toString(when, QLocale::ShortFormat);
}

} // namespace ward::admission
