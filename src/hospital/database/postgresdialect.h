/*
 * Declares the PostgreSQL form of SqlDialect. The shared code asks it for each piece of SQL that
 * differs between backends, such as the server clock, prefix matches, row estimates, the discharge
 * checklist call, writer locks and transactions. It also converts date-time values and applies a
 * connection's command timeout.
 */
#pragma once

#include "db/sqldialect.h"

namespace ward::hospital {

// PostgreSQL: one database whose schemas carry the hospital database names. The discharge
// checklist is the function medicare.sp_Medic_GetForm3_Discharge.
class PostgresDialect : public SqlDialect {
public:
    QString name() const override;
    QString serverNow() const override;
    QString validMarker(const QString& column) const override;
    QString beginsWith(const QString& column, const QString& placeholder) const override;
    QString estimatedRows(const QString& database, const QString& table) const override;
    QString dischargeChecklist(const QString& placeholder) const override;
    QVariant dateTimeValue(const QDateTime& when) const override;
    QString serverUtcText() const override;
    QString serializeWriters(int key) const override;
    QString serializeWritersOf(const QString& placeholder) const override;
    QString lockRows() const override;
    QString beginTransaction() const override;
    void applyCommandTimeout(const DbConnection& connection, int seconds) const override;
};

} // namespace ward::hospital
