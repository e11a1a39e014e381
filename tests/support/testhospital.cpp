/*
 * Builds and tears down one hospital database per test. The constructor uses SQLite in the
 * object's temporary folder, or a new PostgreSQL database named from the process id and a random
 * suffix. It creates the schema through CreateHospitalDatabase and can load demo data. exec,
 * scalar and count all go through bound() on the main connection. The destructor closes that
 * connection before DropPostgresDatabase connects to the server's postgres database and forces the
 * drop.
 */
#include "testhospital.h"

#include "base/error.h"
#include "db/statement.h"
#include "hospital/database/demodata.h"
#include "hospital/database/hospitaldatabase.h"

#include <QCoreApplication>
#include <QTest>
#include <QUuid>

namespace ward::test {

namespace {

// Twelve hex digits of a random UUID, without braces or dashes, keep database and connection names
// apart across tests and processes.
QString uniqueSuffix() { return QUuid::createUuid().toString(QUuid::Id128).left(12); }

hospital::DatabaseSettings postgresSettings() {
    hospital::DatabaseSettings settings;
    settings.backend = QStringLiteral("postgresql");
    settings.host = qEnvironmentVariable("WARD_TEST_PG_HOST");
    settings.port = qEnvironmentVariable("WARD_TEST_PG_PORT");
    settings.user = qEnvironmentVariable("WARD_TEST_PG_USER");
    settings.password = qEnvironmentVariable("WARD_TEST_PG_PASSWORD");
    // One database per test object, so tests never see each other's rows.
    settings.databaseName = QStringLiteral("ward_test_%1_%2").arg(QCoreApplication::applicationPid()).arg(uniqueSuffix());
    return settings;
}

// Every named value is bound before exec, so the statement runs with all of them. The executed
// Statement is returned so scalar can step through its rows. An empty hash runs the SQL as given.
Statement bound(DbConnection& connection, const QString& sql, const QVariantHash& bindings) {
    Statement statement(connection, sql);
    for (auto it = bindings.cbegin(); it != bindings.cend(); ++it) statement.bind(it.key(), it.value());
    statement.exec();
    return statement;
}

} // namespace

// A database cannot be dropped from a session on itself, so this connects to the postgres database
// instead; FORCE ends any other sessions. An Error here only warns, so teardown carries on.
void DropPostgresDatabase(const hospital::DatabaseSettings& settings) {
    hospital::DatabaseSettings server = settings;
    server.databaseName = QStringLiteral("postgres");
    try {
        // The postgres database holds no hospital schema, so the schema check is skipped.
        hospital::OpenHospitalConnection(server, QStringLiteral("test-drop-") + uniqueSuffix(), hospital::SchemaCheck::Skipped)
            ->execute(QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(settings.databaseName));
    } catch (const Error& error) {
        qWarning("Could not drop the test database %s: %s", qPrintable(settings.databaseName), error.what());
    }
}

TestHospital::TestHospital(Backend backend, bool withDemoData) : m_backend(backend) {
    if (backend == Backend::SQLite) {
        m_settings.backend = QStringLiteral("sqlite");
        m_settings.dataFolder = m_folder.filePath(QStringLiteral("hospital-data"));
    } else {
        // qFatal ends the whole run. Data-driven tests avoid reaching this through
        // WARD_FETCH_BACKEND, which skips the row first.
        if (!postgresAvailable()) qFatal("TestHospital: no PostgreSQL test server is configured");
        m_settings = postgresSettings();
    }
    m_connection = hospital::CreateHospitalDatabase(m_settings, QStringLiteral("test-hospital-") + uniqueSuffix());
    if (withDemoData) hospital::LoadDemoData(*m_connection);
}

TestHospital::~TestHospital() {
    // The main connection is closed first, so the forced drop does not have to cut off this
    // object's own session.
    m_connection.reset();
    if (m_backend == Backend::PostgreSQL) DropPostgresDatabase(m_settings);
}

std::unique_ptr<DbConnection> TestHospital::openSecondConnection() {
    // The counter keeps each extra connection's name apart from earlier ones; the second call, for
    // example, ends in "-2".
    return hospital::OpenHospitalConnection(m_settings, QStringLiteral("test-hospital-%1-%2").arg(uniqueSuffix()).arg(++m_extraConnections));
}

void TestHospital::exec(const QString& sql, const QVariantHash& bindings) { bound(*m_connection, sql, bindings); }

QString TestHospital::scalar(const QString& sql, const QVariantHash& bindings) {
    Statement statement = bound(*m_connection, sql, bindings);
    // With no row the result is an empty string; count then turns that into 0, because toInt of an
    // empty string gives 0.
    return statement.next() ? statement.text(0) : QString();
}

int TestHospital::count(const QString& sql, const QVariantHash& bindings) { return scalar(sql, bindings).toInt(); }

// Only the host is checked; the port, user and password may still be empty.
bool TestHospital::postgresAvailable() { return !qEnvironmentVariableIsEmpty("WARD_TEST_PG_HOST"); }

void AddBackendRows() {
    QTest::addColumn<Backend>("backend");
    QTest::newRow("sqlite") << Backend::SQLite;
    QTest::newRow("postgresql") << Backend::PostgreSQL;
}

} // namespace ward::test
