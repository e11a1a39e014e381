#pragma once

#include "db/connection.h"

#include <QStringList>
#include <QVariant>
#include <QVector>
#include <map>

namespace ward::hospital {

// Writes many rows into one table with multi-row INSERT statements: each statement carries up
// to `rowsPerStatement` rows, every value bound, and is prepared once per row count. Call
// finish() before the surrounding transaction commits.
class BulkInsert {
public:
    BulkInsert(const DbConnection& connection, const QString& database, const QString& table, QStringList columns,
               int rowsPerStatement = 200);

    // One row: a value for each column, in the order of the columns.
    void add(const QVector<QVariant>& row);
    void finish();
    qint64 written() const { return m_written; }

private:
    const QString& statementFor(int rows);
    void flush();

    const DbConnection& m_connection;
    QString m_table;
    QStringList m_columns;
    int m_rowsPerStatement;
    QVector<QVariant> m_pending; // row-major
    std::map<int, QString> m_statements;
    qint64 m_written = 0;
};

} // namespace ward::hospital
