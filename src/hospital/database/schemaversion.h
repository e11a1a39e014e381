#pragma once

#include <QList>
#include <QString>
#include <functional>

namespace ward {
class DbConnection;
class Error;

namespace ErrorNumber {
// The database's schema is of another version than the program's.
constexpr long SchemaVersion = 3251;
} // namespace ErrorNumber
} // namespace ward

namespace ward::hospital {

// One change of the hospital database's schema. It runs once on every database below its
// version, fresh ones included, in a transaction of its own, and is recorded with it in
// Build_File.tbSchemaVersion.
struct SchemaStep {
    int version;
    QString description; // what it did, as `hospital-db init` prints it
    std::function<void(DbConnection&)> apply;
};

// Every step, oldest first. To change the schema, append a step with the next version to the
// list in schemaversion.cpp; a step that has shipped is never changed.
const QList<SchemaStep>& SchemaSteps();

// The version of the newest step: the schema this program works with.
int KnownSchemaVersion();

// The version the database records; 0 when it records none (empty, or made before versions
// were recorded).
int RecordedSchemaVersion(const DbConnection& connection);

// What the program and the tool say of a database older or newer than they know.
Error OlderSchemaError();
Error NewerSchemaError();

// Throws ward::Error (ErrorNumber::SchemaVersion) with what to do when the database's schema is
// newer or older than the one this program works with.
void RequireKnownSchemaVersion(const DbConnection& connection);

// Runs the steps the database lacks, one transaction each, telling `done` what each one did.
// Two administrators upgrading at once run each step once. Refuses a newer database.
void UpgradeSchema(DbConnection& connection, const std::function<void(const QString&)>& done);

} // namespace ward::hospital
