#pragma once

#include "db/connection.h"
#include "hospital/database/hospitalsettings.h"

#include <QString>
#include <QTemporaryDir>
#include <QVariantHash>
#include <memory>

namespace ward::test {

enum class Backend { SQLite, PostgreSQL };

// A fresh, empty hospital database with the full schema, for one test: SQLite files in a temporary
// folder, or a new database on the throwaway PostgreSQL server that test.sh starts (described by
// WARD_TEST_PG_HOST/PORT/USER/PASSWORD). Removed again when the object goes.
class TestHospital {
public:
    explicit TestHospital(Backend backend, bool withDemoData = false);
    ~TestHospital();

    Backend backend() const { return m_backend; }
    DbConnection& connection() { return *m_connection; }
    const hospital::DatabaseSettings& settings() const { return m_settings; }

    // A second, independent connection to the same database (another workstation).
    std::unique_ptr<DbConnection> openSecondConnection();

    // Runs one statement with bound values on the main connection (fixtures only); throws on error.
    void exec(const QString& sql, const QVariantHash& bindings = {});
    // The first column of the first row of a select, as text ("" for NULL or no row).
    QString scalar(const QString& sql, const QVariantHash& bindings = {});
    int count(const QString& sql, const QVariantHash& bindings = {});

    static bool postgresAvailable();

private:
    Backend m_backend;
    QTemporaryDir m_folder;
    hospital::DatabaseSettings m_settings;
    std::unique_ptr<DbConnection> m_connection;
    int m_extraConnections = 0;
};

// Drops a database of the PostgreSQL test server, whoever is still connected to it.
void DropPostgresDatabase(const hospital::DatabaseSettings& settings);

// Adds the two rows "sqlite" and "postgresql" to a data-driven test (column "backend").
void AddBackendRows();
// Fetches the backend of the current row; skips the row when PostgreSQL is not available.
#define WARD_FETCH_BACKEND(var)                                                                    \
    QFETCH(ward::test::Backend, var);                                                              \
    if (var == ward::test::Backend::PostgreSQL && !ward::test::TestHospital::postgresAvailable())  \
        QSKIP("No PostgreSQL test server (run through test.sh)");

} // namespace ward::test

Q_DECLARE_METATYPE(ward::test::Backend)
