/*
 * Reads audit rows that match a filter and formats them as readable text or CSV. ReadRows adds one
 * condition per filled-in filter part, binds each value by name, and returns the rows ordered by
 * Seq. Stored times are UTC text in kStoredFormat. Both formatters show them as local time through
 * LocalTimeText.
 */
#include "audit/auditquery.h"

#include "audit/audittrail.h"
#include "db/connection.h"
#include "db/statement.h"

#include <QDateTime>
#include <QTimeZone>

namespace ward::audit {

namespace {
// UTC with a literal Z and milliseconds: the text form in which event times are stored and
// compared.
const QString kStoredFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ");

QString utcText(const QDate& localDay) {
    // Local midnight of the day converted to UTC, so day limits follow the workstation's time
    // zone.
    return QDateTime(localDay, QTime(0, 0)).toUTC().toString(kStoredFormat);
}

QString csvField(QString text) {
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n') && !text.contains(u'\r')) return text;
    // Example: a"b,c becomes "a""b,c". A field without a comma, quote or line break is left bare.
    return u'"' + text.replace(u'"', QStringLiteral("\"\"")) + u'"';
}
} // namespace

QList<Row> ReadRows(const DbConnection& connection, const Filter& filter) {
    QStringList conditions;
    QVariantHash bindings;
    if (!filter.admission.isEmpty()) {
        conditions << QStringLiteral("IDNum = :idnum");
        bindings.insert(QStringLiteral(":idnum"), filter.admission);
    }
    if (!filter.employeeCode.isEmpty()) {
        conditions << QStringLiteral("EmployeeCode = :code");
        bindings.insert(QStringLiteral(":code"), filter.employeeCode);
    }
    if (filter.since.isValid()) {
        conditions << QStringLiteral("EventTime >= :since");
        bindings.insert(QStringLiteral(":since"), utcText(filter.since));
    }
    if (filter.until.isValid()) {
        conditions << QStringLiteral("EventTime < :until");
        // The day after until, compared with <, so every event of the last listed day is included.
        bindings.insert(QStringLiteral(":until"), utcText(filter.until.addDays(1)));
    }
    const QString where = conditions.isEmpty() ? QString() : QStringLiteral(" WHERE ") + conditions.join(u" AND ");
    Statement select(connection, QStringLiteral("SELECT %1 FROM %2%3 ORDER BY Seq")
                                     .arg(RowColumns(), TrailTable(connection), where));
    // Parameters are named, so the hash's arbitrary order doesn't matter.
    for (auto it = bindings.cbegin(); it != bindings.cend(); ++it) select.bind(it.key(), it.value());
    select.exec();
    QList<Row> rows;
    while (select.next()) {
        rows << ReadRow(select);
    }
    return rows;
}

QString LocalTimeText(const QString& eventTimeUtc) {
    QDateTime when = QDateTime::fromString(eventTimeUtc, kStoredFormat);
    // Text that doesn't parse is shown unchanged.
    if (!when.isValid()) return eventTimeUtc;
    // setTimeZone keeps the parsed date and time and marks them as UTC before the conversion to
    // local time.
    when.setTimeZone(QTimeZone::utc());
    return when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString FormatReadable(const QList<Row>& rows) {
    QString text;
    for (const Row& row : rows) {
        // %1 is the sequence number right-aligned in six places. An empty employee code or
        // admission is shown as "-", and the action is padded to 24 characters.
        text += QStringLiteral("%1  %2  %3  %4@%5  %6  %7  %8\n")
                    .arg(row.seq, 6)
                    .arg(LocalTimeText(row.eventTime), row.employeeCode.isEmpty() ? QStringLiteral("-") : row.employeeCode,
                         row.osUser, row.host, row.action.leftJustified(24),
                         row.admission.isEmpty() ? QStringLiteral("-") : row.admission, row.details);
    }
    return text;
}

QString FormatCsv(const QList<Row>& rows) {
    // Lines end in CR LF. The time column holds local time, not the stored UTC value.
    QString text = QStringLiteral("seq,time,employee,host,os_user,action,admission,details,prev_hash,row_hash\r\n");
    for (const Row& row : rows) {
        const QStringList fields{QString::number(row.seq), LocalTimeText(row.eventTime), row.employeeCode, row.host,
                                 row.osUser, row.action, row.admission, row.details, row.prevHash, row.rowHash};
        QStringList quoted;
        for (const QString& field : fields) quoted << csvField(field);
        text += quoted.join(u',') + QStringLiteral("\r\n");
    }
    return text;
}

} // namespace ward::audit
