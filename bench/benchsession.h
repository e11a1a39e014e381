#pragma once

#include "db/connection.h"
#include "floordb.h"
#include "hospital/database/hospitalsettings.h"
#include "startup/components.h"

#include <QString>
#include <memory>
#include <vector>

namespace ward::bench {

// One generated hospital database as both sides see it: the program's session connection and the
// floor's direct connection, plus the rows the benchmarks work on, chosen once before timing.
class BenchDatabase {
public:
    // Without `chooseRows` the rows below stay empty: for runs on the patients and admissions alone.
    BenchDatabase(QString label, hospital::DatabaseSettings settings, bool chooseRows = true);

    const QString& label() const { return m_label; } // "SQLite", "PostgreSQL"
    const hospital::DatabaseSettings& settings() const { return m_settings; }
    DbConnection& connection() { return *m_connection; }
    FloorDatabase& floor() { return *m_floor; }
    bool isSqlite() const { return m_settings.backend == u"sqlite"; }

    // A long stay: an admission with the most vital-sign readings and both diagram views stored.
    const QString& admission() const { return m_admission; }
    const QString& hospitalNumber() const { return m_hospitalNumber; }
    int readings() const { return m_readings; }
    // The most common first three letters of a last name.
    const QString& commonPrefix() const { return m_commonPrefix; }
    // The least common first three letters of a last name: a search the index has to answer.
    const QString& rarePrefix() const { return m_rarePrefix; }

    // Makes this database the signed-in session's: modPublic's user and patient search use it.
    void signIn();

private:
    void chooseRows();

    QString m_label;
    hospital::DatabaseSettings m_settings;
    std::unique_ptr<DbConnection> m_connection;
    std::unique_ptr<FloorDatabase> m_floor;
    QString m_admission;
    QString m_hospitalNumber;
    int m_readings = 0;
    QString m_commonPrefix;
    QString m_rarePrefix;
};

// Any message box during a benchmark is a failure of the operation measured; this keeps them.
class MessageBoxCatcher {
public:
    MessageBoxCatcher();
    ~MessageBoxCatcher();
    // The texts shown since the last call.
    QStringList take();
    // Throws ward::Error naming what was shown since the last call, if anything was.
    void failOnMessages();

private:
    QStringList m_texts;
};

// The generated databases the environment names: WARD_BENCH_SQLITE_FOLDER (a SQLite data folder)
// and WARD_BENCH_PG_HOST, _PORT, _USER, _DATABASE, _PASSWORD_FILE (a PostgreSQL database).
std::vector<std::unique_ptr<BenchDatabase>> BenchDatabasesFromEnvironment(bool chooseRows = true);

} // namespace ward::bench
