/*
 * Opens a second, direct connection to the same hospital data through the SQLite or PostgreSQL C
 * library, as the floor that benchmarks compare the program against. OpenFloorDatabase picks the
 * implementation from the settings' backend. Both implementations prepare each distinct statement
 * text once and cache it, bind FloorValue parameters as text, binary or null, and return rows of
 * optional byte arrays. After each query they keep the result's column names and the count of
 * changed rows. Callers must read these through columns() and rowsAffected() before the next query
 * replaces them.
 */
#include "floordb.h"

#include "hospital/database/schema.h"

#include "base/error.h"

#include <QDir>
#include <QHash>
#include <QStringList>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <memory>

namespace ward::bench {

namespace {

// Every failure becomes a database-kind ward::Error that names the step or statement and gives the
// library's message.
[[noreturn]] void fail(const QString& what, const char* message) {
    throw Error(ErrorNumber::Database, what + QStringLiteral(": ") + QString::fromUtf8(message));
}

class SqliteFloor final : public FloorDatabase {
public:
    explicit SqliteFloor(const QString& folder) {
        // The main file is hospital.db in the data folder. Each other schema is a file of its name
        // plus .db, attached under that name.
        const QByteArray main = QDir(folder).filePath(QStringLiteral("hospital.db")).toUtf8();
        if (sqlite3_open_v2(main.constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            fail(QStringLiteral("Opening the floor database"), sqlite3_errmsg(m_db));
        // Waits up to 5000 ms on a locked database instead of failing at once.
        sqlite3_busy_timeout(m_db, 5000);
        QStringList schemas{QStringLiteral("main")};
        for (const QString& name : hospital::HospitalDatabases()) {
            const QString file = QDir(folder).filePath(name + QStringLiteral(".db"));
            // ATTACH takes the file path as a bound value, so the path needs no quoting.
            query(QStringLiteral("ATTACH DATABASE $1 AS ") + name, {FloorValue::text(file)}, -1, false);
            schemas << name;
        }
        // The program's journal and durability: a rollback journal and a full sync at every commit.
        for (const QString& schema : schemas) {
            query(QStringLiteral("PRAGMA %1.journal_mode = DELETE").arg(schema), {}, -1, false);
            query(QStringLiteral("PRAGMA %1.synchronous = FULL").arg(schema), {}, -1, false);
        }
    }
    ~SqliteFloor() override {
        for (sqlite3_stmt* statement : std::as_const(m_prepared)) sqlite3_finalize(statement);
        sqlite3_close_v2(m_db);
    }

    // The binary-results flag is ignored, because SQLite hands back stored bytes as they are.
    QVector<FloorRow> query(const QString& sql, const QVector<FloorValue>& values, int maxRows, bool) override {
        sqlite3_stmt* statement = prepared(sql);
        // Reset whatever happens: an unfinished read would hold its lock, and the values bound
        // here are not kept.
        const std::unique_ptr<sqlite3_stmt, void (*)(sqlite3_stmt*)> done(statement, [](sqlite3_stmt* used) {
            sqlite3_reset(used);
            sqlite3_clear_bindings(used);
        });
        for (int i = 0; i < values.size(); ++i) {
            const FloorValue& value = values.at(i);
            // A value without bytes binds NULL. Parameters are 1-based, so value 0 binds $1.
            if (!value.bytes) sqlite3_bind_null(statement, i + 1);
            else if (value.binary)
                sqlite3_bind_blob(statement, i + 1, value.bytes->constData(), static_cast<int>(value.bytes->size()),
                                  SQLITE_STATIC);
            else
                sqlite3_bind_text(statement, i + 1, value.bytes->constData(), static_cast<int>(value.bytes->size()),
                                  SQLITE_STATIC);
        }
        QVector<FloorRow> rows;
        const int count = sqlite3_column_count(statement);
        m_columns.clear();
        // Column names are taken before stepping, so even a query that returns no rows reports its
        // columns.
        for (int c = 0; c < count; ++c) m_columns << QString::fromUtf8(sqlite3_column_name(statement, c));
        int step = SQLITE_ROW;
        // A non-negative maxRows stops stepping early. For example, maxRows 1 reads one row, and
        // the reset then ends the statement.
        while ((maxRows < 0 || rows.size() < maxRows) && (step = sqlite3_step(statement)) == SQLITE_ROW) {
            FloorRow row(count);
            for (int c = 0; c < count; ++c) {
                // A NULL column leaves that cell of the row empty.
                if (sqlite3_column_type(statement, c) == SQLITE_NULL) continue;
                // Asking for a blob returns the column's bytes whatever its type, with numbers
                // converted to their text.
                const void* data = sqlite3_column_blob(statement, c);
                row[c] = QByteArray(static_cast<const char*>(data), sqlite3_column_bytes(statement, c));
            }
            rows << row;
        }
        // Stopping at maxRows leaves step at SQLITE_ROW, which is not treated as an error.
        if (step != SQLITE_ROW && step != SQLITE_DONE) fail(sql, sqlite3_errmsg(m_db));
        // Counts the rows changed by the most recent INSERT, UPDATE or DELETE. A SELECT leaves the
        // previous count in place.
        m_changes = sqlite3_changes64(m_db);
        return rows;
    }
    // SQLite plans a statement when it is prepared, as the program's driver does.
    QVector<FloorRow> queryPlannedEachRun(const QString& sql, const QVector<FloorValue>& values) override {
        return query(sql, values, -1, false);
    }
    qint64 rowsAffected() const override { return m_changes; }
    QStringList columns() const override { return m_columns; }

private:
    // Each statement is prepared once and run again with other values, as the program does.
    sqlite3_stmt* prepared(const QString& sql) {
        // The cache key is the exact SQL text. A statement stays prepared until the floor is
        // destroyed.
        if (sqlite3_stmt* statement = m_prepared.value(sql)) return statement;
        const QByteArray text = sql.toUtf8();
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(m_db, text.constData(), static_cast<int>(text.size()), &statement, nullptr) != SQLITE_OK)
            fail(sql, sqlite3_errmsg(m_db));
        m_prepared.insert(sql, statement);
        return statement;
    }

    sqlite3* m_db = nullptr;
    QHash<QString, sqlite3_stmt*> m_prepared;
    qint64 m_changes = 0;
    QStringList m_columns;
};

class PostgresFloor final : public FloorDatabase {
public:
    explicit PostgresFloor(const hospital::DatabaseSettings& settings) {
        const QByteArray host = settings.host.toUtf8(), port = settings.port.toUtf8(),
                         name = settings.databaseName.toUtf8(), user = settings.user.toUtf8(),
                         password = settings.password.toUtf8();
        const char* keys[] = {"host", "port", "dbname", "user", "password", nullptr};
        const char* values[] = {host.constData(), port.constData(), name.constData(), user.constData(),
                                password.constData(), nullptr};
        // The values are passed as separate keywords, so no connection string has to be built or
        // quoted.
        m_db = PQconnectdbParams(keys, values, 0);
        if (PQstatus(m_db) != CONNECTION_OK) fail(QStringLiteral("Connecting the floor database"), PQerrorMessage(m_db));
    }
    ~PostgresFloor() override { PQfinish(m_db); }

    QVector<FloorRow> query(const QString& sql, const QVector<FloorValue>& values, int maxRows, bool binaryResults) override {
        const Parameters bound(values);
        // The bound pointers refer to the bytes of the caller's values, which outlive this call.
        return read(check(sql, PQexecPrepared(m_db, prepared(sql).constData(), bound.count(), bound.data.data(),
                                              bound.lengths.data(), bound.formats.data(), binaryResults ? 1 : 0)),
                    maxRows);
    }
    QVector<FloorRow> queryPlannedEachRun(const QString& sql, const QVector<FloorValue>& values) override {
        const Parameters bound(values);
        // An unnamed statement with no parameter types given, which the server plans on each run.
        return read(check(sql, PQexecParams(m_db, sql.toUtf8().constData(), bound.count(), nullptr, bound.data.data(),
                                            bound.lengths.data(), bound.formats.data(), 0)),
                    -1);
    }
    qint64 rowsAffected() const override { return m_changes; }
    QStringList columns() const override { return m_columns; }

private:
    struct Parameters {
        explicit Parameters(const QVector<FloorValue>& values) {
            for (const FloorValue& value : values) {
                // A null value passes a null pointer with length 0, which libpq sends as SQL NULL.
                data.push_back(value.bytes ? value.bytes->constData() : nullptr);
                lengths.push_back(value.bytes ? static_cast<int>(value.bytes->size()) : 0);
                // Format 1 sends blob bytes as binary; text values use format 0.
                formats.push_back(value.binary ? 1 : 0);
            }
        }
        int count() const { return static_cast<int>(data.size()); }
        std::vector<const char*> data;
        std::vector<int> lengths, formats;
    };

    // Reads `maxRows` rows (all when negative) of a result and frees it.
    QVector<FloorRow> read(PGresult* result, int maxRows) {
        QVector<FloorRow> rows;
        const int count = PQnfields(result);
        m_columns.clear();
        for (int c = 0; c < count; ++c) m_columns << QString::fromUtf8(PQfname(result, c));
        const int available = PQntuples(result);
        // For example, maxRows 1 with 5 rows available converts 1 row; all 5 were already
        // transferred.
        const int wanted = maxRows < 0 ? available : qMin(available, maxRows);
        for (int r = 0; r < wanted; ++r) {
            FloorRow row(count);
            for (int c = 0; c < count; ++c)
                if (!PQgetisnull(result, r, c)) row[c] = QByteArray(PQgetvalue(result, r, c), PQgetlength(result, r, c));
            rows << row;
        }
        // PQcmdTuples gives the affected count as text. It is empty for commands without a count,
        // which converts to 0.
        m_changes = QByteArray(PQcmdTuples(result)).toLongLong();
        PQclear(result);
        return rows;
    }

    // Passes `result` on, or throws with the server's message when the statement failed.
    static PGresult* check(const QString& sql, PGresult* result) {
        const ExecStatusType status = PQresultStatus(result);
        if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) return result;
        const QString message = QString::fromUtf8(PQresultErrorMessage(result));
        PQclear(result);
        throw Error(ErrorNumber::Database, sql + QStringLiteral(": ") + message);
    }

    // The server-side name of `sql`, prepared on first use, as the program prepares its statements.
    QByteArray prepared(const QString& sql) {
        auto it = m_prepared.constFind(sql);
        if (it != m_prepared.constEnd()) return *it;
        // Names run floor1, floor2 and so on, in order of first use.
        const QByteArray name = "floor" + QByteArray::number(m_prepared.size() + 1);
        // A failed prepare throws before the name is cached, so the next call tries again.
        PQclear(check(sql, PQprepare(m_db, name.constData(), sql.toUtf8().constData(), 0, nullptr)));
        m_prepared.insert(sql, name);
        return name;
    }

    PGconn* m_db = nullptr;
    QHash<QString, QByteArray> m_prepared;
    qint64 m_changes = 0;
    QStringList m_columns;
};

} // namespace

std::unique_ptr<FloorDatabase> OpenFloorDatabase(const hospital::DatabaseSettings& settings) {
    // Any backend other than "sqlite" is treated as PostgreSQL.
    if (settings.backend == u"sqlite") return std::make_unique<SqliteFloor>(settings.dataFolder);
    return std::make_unique<PostgresFloor>(settings);
}

} // namespace ward::bench
