#pragma once

#include "db/connection.h"
#include "hospital/database/hospitalsettings.h"

#include <functional>
#include <memory>

namespace ward::hospital {

// Whether opening checks that the database's schema is the version this program works with.
enum class SchemaCheck { Required, Skipped };

// Opens a connection to the hospital database: on SQLite the database files of the data
// folder attached under their names to one connection, on PostgreSQL one database whose schemas
// carry their names. Fails with one clear ward::Error naming what failed (never the password),
// and refuses a database of another schema version (ErrorNumber::SchemaVersion) unless told not
// to check (the server's maintenance database, the administration tool's own checks).
std::unique_ptr<DbConnection> OpenHospitalConnection(const DatabaseSettings& settings, const QString& connectionName,
                                                     SchemaCheck check = SchemaCheck::Required);

// Creates the database when it does not exist yet (the data folder and its files on SQLite, the
// database on the PostgreSQL server), then brings its schema to this program's version step by
// step (UpgradeSchema), telling `done` what each step did, and returns it open. Existing rows are
// never touched. Only the administration tool creates and upgrades databases.
std::unique_ptr<DbConnection> CreateHospitalDatabase(const DatabaseSettings& settings, const QString& connectionName,
                                                     const std::function<void(const QString&)>& done = {});

// Creates every table, index and the checklist procedure that do not exist yet, in one
// transaction. Existing rows are never touched, so running it again over a database in use is safe.
void CreateSchema(DbConnection& connection);
// The same inside the caller's transaction (the first schema step).
void CreateSchemaObjects(DbConnection& connection);

// True when the database described by the settings exists and holds the hospital schema.
bool HospitalDatabaseExists(const DatabaseSettings& settings);

} // namespace ward::hospital
