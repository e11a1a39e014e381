#include "hospital/database/postgresdialect.h"

#include "db/connection.h"

#include <QTime>

namespace ward::hospital {

QString PostgresDialect::name() const { return QStringLiteral("postgresql"); }

// Second precision, like the stored columns, so a value read back compares equal.
QString PostgresDialect::serverNow() const { return QStringLiteral("LOCALTIMESTAMP(0)"); }

// A number column cannot hold an empty text here, and comparing it with '' is an error.
QString PostgresDialect::validMarker(const QString& column) const {
    return QStringLiteral("(%1 = 0 OR %1 IS NULL)").arg(column);
}

QString PostgresDialect::beginsWith(const QString& column, const QString& placeholder) const {
    return QStringLiteral("lower(%1) LIKE lower(%2) ESCAPE '\\'").arg(column, placeholder);
}

// The planner's row count, kept by ANALYZE and autovacuum; -1 before either has run.
QString PostgresDialect::estimatedRows(const QString& database, const QString& table) const {
    return QStringLiteral("(SELECT greatest(reltuples, 0)::bigint FROM pg_class WHERE oid = to_regclass('%1'))")
        .arg(this->table(database, table).toLower());
}

QString PostgresDialect::dischargeChecklist(const QString& placeholder) const {
    return QStringLiteral("SELECT FinalDiagnosisCount, CourseCount, ProceduresCount, Meds"
                          " FROM Medicare.sp_Medic_GetForm3_Discharge(%1)")
        .arg(placeholder);
}

QVariant PostgresDialect::dateTimeValue(const QDateTime& when) const {
    if (!when.isValid()) return QVariant(QMetaType(QMetaType::QDateTime));
    QDateTime seconds = when;
    seconds.setTime(QTime(when.time().hour(), when.time().minute(), when.time().second()));
    return seconds;
}

QString PostgresDialect::serverUtcText() const {
    return QStringLiteral("to_char(clock_timestamp() AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"')");
}

// A lock held until the transaction ends; it needs no right on any table.
QString PostgresDialect::serializeWriters(int key) const {
    return QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(key);
}

// Two keys, the first naming the kind of lock, so that these never meet the single-key locks.
QString PostgresDialect::serializeWritersOf(const QString& placeholder) const {
    return QStringLiteral("SELECT pg_advisory_xact_lock(22017, hashtext(%1))").arg(placeholder);
}

QString PostgresDialect::lockRows() const { return QStringLiteral(" FOR UPDATE"); }

QString PostgresDialect::beginTransaction() const { return QStringLiteral("BEGIN"); }

void PostgresDialect::applyCommandTimeout(const DbConnection& connection, int seconds) const {
    connection.execute(QStringLiteral("SET statement_timeout = %1").arg(qMax(0, seconds) * 1000));
}

} // namespace ward::hospital
