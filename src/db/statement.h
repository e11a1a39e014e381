#pragma once

#include "db/connection.h"

#include <QSqlRecord>
#include <QString>
#include <QVariant>

namespace ward {

// One statement on the session connection, with its values bound (never joined into the SQL
// text; text values as StorableText). The whole result is read at once. Every failure throws ward::Error with the database's
// own description.
class Statement {
public:
    Statement(const DbConnection& connection, QString sql);

    Statement& bind(const QString& placeholder, const QVariant& value);
    // Plans every run for its values (see Planning); for statements whose best plan depends on them.
    Statement& planEachRun();
    Statement& exec();

    bool next();
    QVariant value(const QString& column) const;
    QVariant value(int column) const;
    // The column as text; NULL reads as the empty text.
    QString text(const QString& column) const;
    QString text(int column) const;

    // Every row of the result, handed over whole to a caller that keeps them all; none is left
    // to read.
    QVector<QVector<QVariant>> takeRows();

    const QStringList& columns() const { return m_result.columns; }
    // The column names with the current row's values (no values before the first next()).
    QSqlRecord record() const;
    int rowsAffected() const { return m_result.rowsAffected; }

private:
    const DbConnection& m_connection;
    QString m_sql;
    Bindings m_bindings;
    Planning m_planning = Planning::Reused;
    QueryResult m_result;
    qsizetype m_row = -1;
};

} // namespace ward
