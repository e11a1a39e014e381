#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace ward::hospital {

// The kinds of column the hospital tables use; each backend gives them its own SQL type.
enum class ColumnKind { Text, LongText, DateTime, Number, AutoNumber, Binary };

struct ColumnDefinition {
    QString name;
    ColumnKind kind;
};

struct IndexDefinition {
    QString name;
    QStringList columns;
    // PostgreSQL's key expressions where they differ from `columns`. An index without `columns`
    // exists on PostgreSQL only (SQLite cannot use it).
    QStringList postgresColumns = {};
};

struct TableDefinition {
    QString database; // Patient_Data, Station, patient_files, Build_File, Medicare
    QString name;
    QList<ColumnDefinition> columns;
    QStringList primaryKey;
    QList<IndexDefinition> indexes;
};

// The hospital databases (the five clinical ones and the audit trail), as attached (SQLite) or as schemas (PostgreSQL).
const QStringList& HospitalDatabases();

// Every table of the hospital database the program and its stand-in components use.
const QList<TableDefinition>& HospitalTables();

} // namespace ward::hospital

namespace ward {
class DbConnection;
}

namespace ward::hospital {
// The columns a table has in the connected database, in table order (empty when it is missing).
QStringList TableColumns(const DbConnection& connection, const QString& database, const QString& table);
} // namespace ward::hospital
