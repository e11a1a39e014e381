#pragma once

#include "db/connection.h"
#include "reportengine/reportmodel.h"

#include <QHash>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>
#include <vector>

namespace ward::reportengine {

// Opens a database connection for a table's logon (server, database, user id, password) under
// the given Qt connection name. Start-up registers the hospital's; tests register their own.
using ConnectionOpener =
    std::function<std::unique_ptr<DbConnection>(const TableLogon& logon, const QString& connectionName)>;

// The connection of each logon stays open for the next report, until the opener changes or the
// application ends.
class ReportConnections {
public:
    static void setOpener(ConnectionOpener opener);
    static void reset();
};

// The rows one table's query returned. Column names compare without regard to case.
class TableRows {
public:
    TableRows() = default;
    TableRows(QStringList columns, QVector<QVector<QVariant>> rows);

    int rowCount() const { return static_cast<int>(m_rows.size()); }
    bool hasColumn(const QString& column) const { return indexOf(column) >= 0; }
    // The value of a row's column; NULL past the last row or for an unknown column.
    QVariant value(int row, const QString& column) const;

private:
    int indexOf(const QString& column) const;
    QStringList m_columns;
    QVector<QVector<QVariant>> m_rows;
};

// Reads every table of a report and of its subreports, each through a read-only connection
// opened with the table's own logon (one connection per distinct logon, closed at the end).
class ReportData {
public:
    explicit ReportData(const Report& report);
    ~ReportData();

    ReportData(const ReportData&) = delete;
    ReportData& operator=(const ReportData&) = delete;

    // The rows of a table of `report` (the main report or one of its subreports).
    const TableRows& rows(const Report& report, const QString& table) const;

private:
    void load(const Report& report);
    DbConnection& connectionFor(const Table& table, const Report& report);

    QHash<const Report*, QHash<QString, TableRows>> m_tables;
};

} // namespace ward::reportengine
