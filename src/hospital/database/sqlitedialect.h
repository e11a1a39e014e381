#pragma once

#include "db/sqldialect.h"

namespace ward::hospital {

// SQLite: the hospital databases (the five clinical ones and Audit) are files attached to one connection under their names.
// Dates are stored as 'yyyy-MM-dd HH:mm:ss' text, so they sort and compare as text.
class SqliteDialect : public SqlDialect {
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
    QString beginTransaction() const override;
    void applyCommandTimeout(const DbConnection& connection, int seconds) const override;
    QString valueAddress() const override;
    std::unique_ptr<QIODevice> openValue(const DbConnection& connection, const QString& database, const QString& table,
                                         const QString& column, qint64 address) const override;
};

} // namespace ward::hospital
