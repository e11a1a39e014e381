#pragma once

#include "db/connection.h"
#include "hospital/database/hospitalsettings.h"

#include <memory>

namespace ward::hospital {

// Opens a connection to the hospital database: on SQLite the database files of the data
// folder attached under their names to one connection, on PostgreSQL one database whose schemas
// carry their names. Fails with one clear ward::Error naming what failed (never the password).
std::unique_ptr<DbConnection> OpenHospitalConnection(const DatabaseSettings& settings, const QString& connectionName);

// Creates the database when it does not exist yet (the data folder and its files on SQLite, the
// database on the PostgreSQL server), then its schema (CreateSchema), and returns it open.
// Existing rows are never touched. Only the administration tool creates databases.
std::unique_ptr<DbConnection> CreateHospitalDatabase(const DatabaseSettings& settings, const QString& connectionName);

// Creates every table, index and the checklist procedure that do not exist yet. Existing rows are
// never touched, so running it again over a database in use is safe.
void CreateSchema(DbConnection& connection);

// True when the database described by the settings exists and holds the hospital schema.
bool HospitalDatabaseExists(const DatabaseSettings& settings);

} // namespace ward::hospital
