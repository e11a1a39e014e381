#pragma once

#include "hospital/database/hospitalsettings.h"

#include <QByteArray>
#include <QString>
#include <QVector>
#include <memory>
#include <optional>

namespace ward::bench {

// One value bound to a floor statement: text, binary or NULL.
struct FloorValue {
    std::optional<QByteArray> bytes; // nothing: NULL
    bool binary = false;
    static FloorValue text(const QString& value) { return {value.toUtf8(), false}; }
    static FloorValue blob(const QByteArray& value) { return {value, true}; }
    static FloorValue null() { return {}; }
};

// One row as the floor read it; binary columns stay bytes, NULL is an empty optional.
using FloorRow = QVector<std::optional<QByteArray>>;

// The hospital database reached through its own C library (sqlite3 or libpq) with nothing of the
// program in between: the floor each figure is compared with. Statements use $1, $2, ... in order.
class FloorDatabase {
public:
    virtual ~FloorDatabase() = default;
    // Runs one statement with its values bound, reads `maxRows` rows (all when negative, every
    // column of each) and returns them. Binary results give a server's pictures as their bytes
    // (SQLite always does). Throws ward::Error on failure.
    virtual QVector<FloorRow> query(const QString& sql, const QVector<FloorValue>& values, int maxRows = -1,
                                    bool binaryResults = false) = 0;
    // The same for a statement the program plans again for the values of each run (a name
    // prefix): on a server the unnamed statement, planned for these values; all rows.
    virtual QVector<FloorRow> queryPlannedEachRun(const QString& sql, const QVector<FloorValue>& values) = 0;
    virtual qint64 rowsAffected() const = 0;
    // Column names of the last result.
    virtual QStringList columns() const = 0;
};

// Opens the same files (attached under the same names, same journal and durability) or the same
// server database as the program's connection.
std::unique_ptr<FloorDatabase> OpenFloorDatabase(const hospital::DatabaseSettings& settings);

} // namespace ward::bench
