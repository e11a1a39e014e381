#include "hospital/database/sqlitedialect.h"

#include "db/statement.h"

#include <QSqlError>
#include <QSqlQuery>

namespace ward::hospital {

QString SqliteDialect::name() const { return QStringLiteral("sqlite"); }

QString SqliteDialect::serverNow() const { return QStringLiteral("datetime('now', 'localtime')"); }

// A column declared numeric still keeps an empty text on SQLite, and '' = 0 is false there.
QString SqliteDialect::validMarker(const QString& column) const {
    return QStringLiteral("(%1 = 0 OR %1 IS NULL OR %1 = '')").arg(column);
}

// SQLite's LIKE ignores the case of ASCII letters, as lower() does; written without lower() it
// can walk a NOCASE index of the column instead of reading every row.
QString SqliteDialect::beginsWith(const QString& column, const QString& placeholder) const {
    return QStringLiteral("%1 LIKE %2 ESCAPE '\\'").arg(column, placeholder);
}

// The same counts as the server's checklist procedure: one row when the admission exists.
QString SqliteDialect::dischargeChecklist(const QString& placeholder) const {
    return QStringLiteral(
               "SELECT"
               " (SELECT count(*) FROM Medicare.tbDischargeDiagnosis d WHERE d.IDNum = a.IDNum) AS FinalDiagnosisCount,"
               " (SELECT count(*) FROM Medicare.tbDischargeCourse c WHERE c.IDNum = a.IDNum) AS CourseCount,"
               " (SELECT count(*) FROM Medicare.tbDischargeProcedure p WHERE p.IDNum = a.IDNum) AS ProceduresCount,"
               " (SELECT count(*) FROM Medicare.tbDischargeMedication m WHERE m.IDNum = a.IDNum) AS Meds"
               " FROM Patient_Data.tbPatient a WHERE a.IDNum = %1")
        .arg(placeholder);
}

QVariant SqliteDialect::dateTimeValue(const QDateTime& when) const {
    if (!when.isValid()) return QVariant(QMetaType(QMetaType::QString));
    return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Takes the write lock at once, so a save never fails half-way on "database is locked".
QString SqliteDialect::beginTransaction() const { return QStringLiteral("BEGIN IMMEDIATE"); }

void SqliteDialect::applyCommandTimeout(QSqlDatabase& db, int seconds) const {
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(qMax(0, seconds) * 1000)))
        ThrowDatabaseError(query.lastError(), QStringLiteral("Setting the command time-out"));
}

} // namespace ward::hospital
