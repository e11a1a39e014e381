/*
 * Records and applies the numbered upgrade steps of the hospital database. The highest Version in
 * Build_File.tbSchemaVersion is the database's version, and it is 0 when that table is missing.
 * UpgradeSchema runs each step above that version in its own transaction under a writer lock, and
 * records the step in the same transaction. RequireKnownSchemaVersion refuses any database whose
 * version differs from the last step's.
 */
#include "hospital/database/schemaversion.h"

#include "base/error.h"
#include "db/connection.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "hospital/database/hospitaldatabase.h"
#include "hospital/database/patientsearchtable.h"
#include "hospital/database/schema.h"

namespace ward::hospital {

namespace {

// Another administrator's upgrade of the same database waits for this one's step to end.
constexpr int kUpgradeLock = 250025;

const QString VersionDatabase = QStringLiteral("Build_File");
const QString VersionTable = QStringLiteral("tbSchemaVersion");

QString versionTable(const DbConnection& connection) { return connection.dialect().table(VersionDatabase, VersionTable); }

void createVersionTable(DbConnection& connection) {
    // The version table is made before step 1 runs, so on PostgreSQL its schema must be created
    // here first.
    if (connection.dialect().name() != u"sqlite") connection.execute(QStringLiteral("CREATE SCHEMA IF NOT EXISTS ") + VersionDatabase);
    connection.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (Version INTEGER NOT NULL PRIMARY KEY, "
                                      "Description TEXT, AppliedAt TEXT)")
                           .arg(versionTable(connection)));
}

// The oldest schema kept this index on the hospital number; the patient search's index of a
// patient's newest admissions serves every lookup it served.
void dropSupersededPatientIndex(DbConnection& connection) {
    // A new database gets the current definitions in step 1, which no longer hold this index, so
    // IF EXISTS keeps step 2 from failing there.
    connection.execute(QStringLiteral("DROP INDEX IF EXISTS Patient_Data.ix_tbpatient_hospnum"));
}

// The patient search's indexes that now carry the hospital number or the name as well.
void replacePatientSearchIndexes(DbConnection& connection) {
    // The replacement indexes are created before the old ones are dropped, so within the step the
    // search never lacks both.
    CreateSchemaObjects(connection);
    for (const QString& index : {QStringLiteral("ix_tbpatient_newest"), QStringLiteral("ix_tbmaster_lastname_patients"),
                                QStringLiteral("ix_tbmaster_firstname_patients")})
        connection.execute(QStringLiteral("DROP INDEX IF EXISTS Patient_Data.") + index);
}

// The patient search's table of names and dates, filled from the admissions already there. Its
// indexes are built after the fill: far faster than keeping them in order row by row.
void addPatientSearchTable(DbConnection& connection) {
    // The first call creates tbPatientSearch with its triggers and indexes. The indexes are
    // dropped at once so the fill writes into a bare table, and the second call builds them again
    // over the filled rows.
    CreateSchemaObjects(connection);
    for (const QString& index : {QStringLiteral("ix_tbpatientsearch_lastname"), QStringLiteral("ix_tbpatientsearch_firstname"),
                                QStringLiteral("ix_tbpatientsearch_newest")})
        connection.execute(QStringLiteral("DROP INDEX IF EXISTS Patient_Data.") + index);
    FillPatientSearchTable(connection);
    CreateSchemaObjects(connection);
    GrantSearchTableToAdmissionReaders(connection);
}

} // namespace

const QList<SchemaStep>& SchemaSteps() {
    // Versions rise by one in list order. UpgradeSchema runs the steps in this order,
    // KnownSchemaVersion takes the last number, and the failure message assumes the previous
    // version is one lower. Steps that reuse CreateSchemaObjects rely on it repeating cleanly over
    // objects that already exist.
    static const QList<SchemaStep> steps{
        {1,
         QStringLiteral("the hospital tables and the columns, indexes, checklist procedure, sign-in failure count and "
                        "append-only audit trail they lack"),
         &CreateSchemaObjects},
        {2, QStringLiteral("the index ix_tbpatient_hospnum, which ix_tbpatient_hospnum_newest replaced, is dropped"),
         &dropSupersededPatientIndex},
        // The objects themselves are created by the same idempotent schema creation as step 1.
        {3,
         QStringLiteral("failed sign-ins kept once per employee code, employees found by their upper-case code, "
                        "and on PostgreSQL audit rows appended only through the trail owner's function"),
         &CreateSchemaObjects},
        {4,
         QStringLiteral("on PostgreSQL audit rows journaled with the change they record and linked into the chain "
                        "after it commits, so no workstation waits for another's open transaction"),
         &CreateSchemaObjects},
        {5,
         QStringLiteral("the patient search's indexes carry the hospital number with the admission date "
                        "(ix_tbpatient_newest_patient) and, on PostgreSQL, the names (ix_tbmaster_lastname_search, "
                        "ix_tbmaster_firstname_search); the indexes they replace are dropped"),
         &replacePatientSearchIndexes},
        {6,
         QStringLiteral("the patient search reads tbPatientSearch, one row per admission as the search lists it, "
                        "with indexes by name and date, kept by triggers on tbPatient and tbMaster"),
         &addPatientSearchTable},
        {7,
         QStringLiteral("on PostgreSQL the audit journal's rows are found through an index of the order they are linked "
                        "in (ix_tbauditjournal_linkorder), not by reading every row linked since the last vacuum"),
         &CreateSchemaObjects},
    };
    return steps;
}

int KnownSchemaVersion() { return SchemaSteps().constLast().version; }

int RecordedSchemaVersion(const DbConnection& connection) {
    // A missing version table reads as version 0, so every step runs.
    if (TableColumns(connection, VersionDatabase, VersionTable).isEmpty()) return 0;
    Statement newest(connection, QStringLiteral("SELECT max(Version) FROM ") + versionTable(connection));
    newest.exec();
    // max over an empty table gives NULL, which toInt turns into 0.
    return newest.next() ? newest.value(0).toInt() : 0;
}

Error OlderSchemaError() {
    return Error(ErrorNumber::SchemaVersion, QStringLiteral("Run hospital-db init to upgrade the database."));
}

Error NewerSchemaError() {
    return Error(ErrorNumber::SchemaVersion,
                 QStringLiteral("This database was upgraded by a newer version of the program; install that version."));
}

// With the last step at 7, a recorded 8 throws the newer-version error and a recorded 6 throws the
// older-version error.
void RequireKnownSchemaVersion(const DbConnection& connection) {
    const int recorded = RecordedSchemaVersion(connection);
    if (recorded > KnownSchemaVersion()) throw NewerSchemaError();
    if (recorded < KnownSchemaVersion()) throw OlderSchemaError();
}

void UpgradeSchema(DbConnection& connection, const std::function<void(const QString&)>& done) {
    if (RecordedSchemaVersion(connection) > KnownSchemaVersion()) throw NewerSchemaError();
    for (const SchemaStep& step : SchemaSteps()) {
        // The version is read again before each step because the previous step's row has just been
        // written. With 4 recorded, steps 1 to 4 are skipped and 5, 6 and 7 run.
        if (RecordedSchemaVersion(connection) >= step.version) continue;
        Transaction transaction(connection);
        // The dialect may return empty text, and then no lock statement runs.
        const QString lock = connection.dialect().serializeWriters(kUpgradeLock);
        if (!lock.isEmpty()) connection.execute(lock);
        createVersionTable(connection);
        // Another administrator's upgrade may have run the step while this one waited.
        if (RecordedSchemaVersion(connection) >= step.version) continue;
        try {
            step.apply(connection);
        } catch (const Error& error) {
            // The version row is written only after apply returns, so a failed step has no row and
            // the next upgrade starts from it again.
            throw Error(error.number(), QStringLiteral("Upgrading the hospital database to version %1 failed; it stays "
                                                       "at version %2: %3")
                                            .arg(step.version)
                                            .arg(step.version - 1)
                                            .arg(error.description()));
        }
        // AppliedAt is an SQL expression from the dialect, evaluated on the server rather than on
        // the workstation.
        Statement(connection, QStringLiteral("INSERT INTO %1 (Version, Description, AppliedAt) VALUES (:version, "
                                             ":description, %2)")
                                  .arg(versionTable(connection), connection.dialect().serverUtcText()))
            .bind(QStringLiteral(":version"), step.version)
            .bind(QStringLiteral(":description"), step.description)
            .exec();
        transaction.commit();
        // The callback is optional and hears of each step only after its commit.
        if (done) done(QStringLiteral("Schema version %1: %2.").arg(step.version).arg(step.description));
    }
}

} // namespace ward::hospital
