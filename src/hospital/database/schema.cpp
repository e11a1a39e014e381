// The stand-in hospital database.
//
// Five databases, attached under their names on SQLite and schemas on PostgreSQL, so that
// Patient_Data.tbPatientHistory names the same table on both. Names are written unquoted:
// PostgreSQL folds them to lower case, SQLite compares them case-insensitively.
//
// Patient_Data
//   tbPatient         one row per admission: IDNum (key), HospNum, AdmDate, and what the
//                     admitting clerk records: Age (text, age at admission), RoomID (-> Build_File
//                     .tbRoom), CivilStatusCode, NationalityCode, ReligionCode (-> the Build_File
//                     description tables), AdmDiagnosis, ChiefComplaint, DischargeDate (NULL while
//                     admitted)
//   tbMaster          one row per patient: HospNum (key), LastName, FirstName, MiddleName,
//                     HouseStreet, Barangay, ZipCode (-> Build_File.tbCoAddress)
//   tbPatientHistory  one row per admission: IDNum (key), ChiefComplaint, AdmDiagnosis,
//                     AdmImpression, CourseWard, UserID, TransDate
//   tbPatientSearch   one row per admission as the patient search lists it: IDNum (key), HospNum,
//                     AdmDate, RoomID and the patient's LastName, FirstName, MiddleName, kept by
//                     triggers (patientsearchtable.h)
// Station
//   tbNurseProfile    one row per admission: IDNum (key), HospNum, BriefHistory, the PE* regions,
//                     Others, GeneralSurvey, CourseWard, ChangeBy, ChangeDate
//   tbNurseVitalSigns one row per reading: TransNum (increasing key), IDNum, TransDate, BP,
//                     Temperature, PulseRate, RespRate, O2Sat, Protocol, Remarks, Ninitial,
//                     Marker (0 or NULL: valid; anything else was set aside)
// patient_files
//   tbpatientimage    one row per stored picture: IDNum + FileName (key), HospNum, DoctorID,
//                     TransDate, FileType, FileSize, imgnote, PatImage
// Build_File
//   tbCoAddress       ZipCode (key), Town, Province
//   tbCivilStatus, tbNationality, tbReligion: Code (key), Description
//   tbRoom            RoomID (key), Station (the nursing station the room belongs to)
//   tbEmployee        EmployeeCode (key), Name, Department, PasswordHash (Argon2id, libsodium)
//   tbSignInFailure   CodeKey (key: SHA-256 of the canonical form of any code typed), Failures
//                     since the last sign-in, LastFailure and LockedUntil (server time, UTC text),
//                     ForAccount (1 when the code belonged to an account)
// Medicare (the discharge record, counted by the checklist procedure sp_Medic_GetForm3_Discharge)
//   tbDischargeDiagnosis   EntryNum (key), IDNum, Diagnosis, UserID, TransDate
//   tbDischargeCourse      EntryNum (key), IDNum, Course, UserID, TransDate
//   tbDischargeProcedure   EntryNum (key), IDNum, ProcedureDone, ProcedureDate, UserID, TransDate
//   tbDischargeMedication  EntryNum (key), IDNum, Medication, Instructions, UserID, TransDate
// Audit
//   tbAuditTrail      append-only, hash-chained record of who saw and changed what: Seq (key,
//                     1, 2, ...), EventTime (server time, UTC text), EmployeeCode, Host, OsUser,
//                     Action, IDNum, Details, PrevHash, RowHash (SHA-256, hex)
//
// Dates are timestamp(0) on PostgreSQL and 'yyyy-MM-dd HH:mm:ss' text on SQLite.

#include "hospital/database/schema.h"

#include "audit/auditschema.h"
#include "base/error.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "hospital/database/hospitaldatabase.h"
#include "hospital/database/patientsearchtable.h"


#include <algorithm>

namespace ward::hospital {

namespace {

using K = ColumnKind;

QList<TableDefinition> buildTables() {
    const auto audit = [](QList<ColumnDefinition> columns) {
        columns << ColumnDefinition{QStringLiteral("UserID"), K::Text}
                << ColumnDefinition{QStringLiteral("TransDate"), K::DateTime};
        return columns;
    };
    const auto idnumIndex = [](const QString& table) {
        return QList<IndexDefinition>{{QStringLiteral("ix_%1_idnum").arg(table.toLower()), {QStringLiteral("IDNum")}}};
    };
    return {
        {u"Patient_Data"_qs, u"tbPatient"_qs,
         {{u"IDNum"_qs, K::Text}, {u"HospNum"_qs, K::Text}, {u"AdmDate"_qs, K::DateTime},
          {u"DischargeDate"_qs, K::DateTime}, {u"Age"_qs, K::Text}, {u"RoomID"_qs, K::Text},
          {u"CivilStatusCode"_qs, K::Text}, {u"NationalityCode"_qs, K::Text}, {u"ReligionCode"_qs, K::Text},
          {u"AdmDiagnosis"_qs, K::LongText}, {u"ChiefComplaint"_qs, K::LongText}},
         {u"IDNum"_qs},
         // A patient's admissions newest first, answered from the index alone (the patient search
         // sorts the admissions of the patients a rare name finds without reading their rows).
         {{u"ix_tbpatient_hospnum_newest"_qs, {u"HospNum"_qs, u"AdmDate DESC"_qs, u"IDNum DESC"_qs},
           {u"HospNum"_qs, u"AdmDate DESC NULLS LAST"_qs, u"IDNum DESC"_qs}},
          {u"ix_tbpatient_admdate"_qs, {u"AdmDate"_qs}},
          // The patient search: number prefixes without regard to case, and the admissions still in the ward.
          {u"ix_tbpatient_hospnum_prefix"_qs, {u"HospNum COLLATE NOCASE"_qs}, {u"lower(HospNum) text_pattern_ops"_qs}},
          {u"ix_tbpatient_idnum_prefix"_qs, {u"IDNum COLLATE NOCASE"_qs}, {u"lower(IDNum) text_pattern_ops"_qs}},
          {u"ix_tbpatient_dischargedate"_qs, {u"DischargeDate"_qs}},
          // The patient search walks the admissions newest first when a prefix matches many; the
          // hospital number rides along, so the walk tells a matching patient from the index alone.
          {u"ix_tbpatient_newest_patient"_qs, {u"AdmDate DESC"_qs, u"IDNum DESC"_qs, u"HospNum"_qs},
           {u"AdmDate DESC NULLS LAST"_qs, u"IDNum DESC"_qs, u"HospNum"_qs}}}},
        {u"Patient_Data"_qs, u"tbMaster"_qs,
         {{u"HospNum"_qs, K::Text}, {u"LastName"_qs, K::Text}, {u"FirstName"_qs, K::Text},
          {u"MiddleName"_qs, K::Text}, {u"HouseStreet"_qs, K::Text}, {u"Barangay"_qs, K::Text},
          {u"ZipCode"_qs, K::Text}},
         {u"HospNum"_qs},
         {{u"ix_tbmaster_lastname"_qs, {u"LastName"_qs, u"FirstName"_qs}},
          // The past-admissions and patient searches find patients by a case-insensitive last-name
          // or first-name prefix; the hospital number rides along, so the patients found lead to
          // their admissions without reading the patients' rows. PostgreSQL rechecks the prefix
          // on the name itself, so its index holds the name too.
          {u"ix_tbmaster_lastname_search"_qs, {u"LastName COLLATE NOCASE"_qs, u"HospNum"_qs},
           {u"lower(LastName) text_pattern_ops"_qs, u"HospNum"_qs, u"LastName"_qs}},
          {u"ix_tbmaster_firstname_search"_qs, {u"FirstName COLLATE NOCASE"_qs, u"HospNum"_qs},
           {u"lower(FirstName) text_pattern_ops"_qs, u"HospNum"_qs, u"FirstName"_qs}}}},
        // The patient search reads a name's newest admissions in the order of a name index, and
        // walks all admissions newest first telling a matching name from that index alone.
        {u"Patient_Data"_qs, u"tbPatientSearch"_qs,
         {{u"IDNum"_qs, K::Text}, {u"HospNum"_qs, K::Text}, {u"AdmDate"_qs, K::DateTime}, {u"RoomID"_qs, K::Text},
          {u"LastName"_qs, K::Text}, {u"FirstName"_qs, K::Text}, {u"MiddleName"_qs, K::Text}},
         {u"IDNum"_qs},
         {{u"ix_tbpatientsearch_lastname"_qs, {u"LastName COLLATE NOCASE"_qs, u"AdmDate DESC"_qs, u"IDNum DESC"_qs},
           {u"lower(LastName) text_pattern_ops"_qs, u"AdmDate DESC NULLS LAST"_qs, u"IDNum DESC"_qs, u"LastName"_qs}},
          {u"ix_tbpatientsearch_firstname"_qs, {u"FirstName COLLATE NOCASE"_qs, u"AdmDate DESC"_qs, u"IDNum DESC"_qs},
           {u"lower(FirstName) text_pattern_ops"_qs, u"AdmDate DESC NULLS LAST"_qs, u"IDNum DESC"_qs, u"FirstName"_qs}},
          {u"ix_tbpatientsearch_newest"_qs, {u"AdmDate DESC"_qs, u"IDNum DESC"_qs, u"LastName"_qs, u"FirstName"_qs},
           {u"AdmDate DESC NULLS LAST"_qs, u"IDNum DESC"_qs, u"LastName"_qs, u"FirstName"_qs}}}},
        {u"Patient_Data"_qs, u"tbPatientHistory"_qs,
         {{u"IDNum"_qs, K::Text}, {u"ChiefComplaint"_qs, K::LongText}, {u"AdmDiagnosis"_qs, K::LongText},
          {u"AdmImpression"_qs, K::LongText}, {u"CourseWard"_qs, K::LongText}, {u"UserID"_qs, K::Text},
          {u"TransDate"_qs, K::DateTime}},
         {u"IDNum"_qs},
         {}},
        {u"Station"_qs, u"tbNurseProfile"_qs,
         {{u"IDNum"_qs, K::Text}, {u"HospNum"_qs, K::Text}, {u"BriefHistory"_qs, K::LongText},
          {u"PESkin"_qs, K::LongText}, {u"PEHeadNeck"_qs, K::LongText}, {u"PEThorax"_qs, K::LongText},
          {u"PEAbdomen"_qs, K::LongText}, {u"PEExtremeties"_qs, K::LongText}, {u"PELympNodes"_qs, K::LongText},
          {u"PEGenitalia"_qs, K::LongText}, {u"PERectal"_qs, K::LongText}, {u"PENeurological"_qs, K::LongText},
          {u"Others"_qs, K::LongText}, {u"GeneralSurvey"_qs, K::LongText}, {u"CourseWard"_qs, K::LongText},
          {u"ChangeBy"_qs, K::Text}, {u"ChangeDate"_qs, K::DateTime}},
         {u"IDNum"_qs},
         {}},
        {u"Station"_qs, u"tbNurseVitalSigns"_qs,
         {{u"TransNum"_qs, K::AutoNumber}, {u"IDNum"_qs, K::Text}, {u"TransDate"_qs, K::DateTime},
          {u"BP"_qs, K::Text}, {u"Temperature"_qs, K::Text}, {u"PulseRate"_qs, K::Text},
          {u"RespRate"_qs, K::Text}, {u"O2Sat"_qs, K::Text}, {u"Protocol"_qs, K::LongText},
          {u"Remarks"_qs, K::LongText}, {u"Ninitial"_qs, K::Text}, {u"Marker"_qs, K::Number}},
         {u"TransNum"_qs},
         {{u"ix_tbnursevitalsigns_idnum"_qs, {u"IDNum"_qs, u"TransNum"_qs}}}},
        {u"patient_files"_qs, u"tbpatientimage"_qs,
         {{u"IDNum"_qs, K::Text}, {u"FileName"_qs, K::Text}, {u"HospNum"_qs, K::Text},
          {u"DoctorID"_qs, K::Text}, {u"TransDate"_qs, K::DateTime}, {u"FileType"_qs, K::Text},
          {u"FileSize"_qs, K::Number}, {u"imgnote"_qs, K::LongText}, {u"PatImage"_qs, K::Binary}},
         {u"IDNum"_qs, u"FileName"_qs},
         {}},
        {u"Build_File"_qs, u"tbCoAddress"_qs,
         {{u"ZipCode"_qs, K::Text}, {u"Town"_qs, K::Text}, {u"Province"_qs, K::Text}},
         {u"ZipCode"_qs},
         {}},
        {u"Build_File"_qs, u"tbCivilStatus"_qs,
         {{u"Code"_qs, K::Text}, {u"Description"_qs, K::Text}}, {u"Code"_qs}, {}},
        {u"Build_File"_qs, u"tbNationality"_qs,
         {{u"Code"_qs, K::Text}, {u"Description"_qs, K::Text}}, {u"Code"_qs}, {}},
        {u"Build_File"_qs, u"tbReligion"_qs,
         {{u"Code"_qs, K::Text}, {u"Description"_qs, K::Text}}, {u"Code"_qs}, {}},
        {u"Build_File"_qs, u"tbRoom"_qs,
         {{u"RoomID"_qs, K::Text}, {u"Station"_qs, K::Text}}, {u"RoomID"_qs}, {}},
        {u"Build_File"_qs, u"tbEmployee"_qs,
         {{u"EmployeeCode"_qs, K::Text}, {u"Name"_qs, K::Text}, {u"Department"_qs, K::Text},
          {u"PasswordHash"_qs, K::Text}},
         {u"EmployeeCode"_qs},
         // Sign-in finds the account by the canonical (upper-case) code.
         {{u"ix_tbemployee_code_upper"_qs, {u"upper(EmployeeCode)"_qs}}}},
        {u"Build_File"_qs, u"tbSignInFailure"_qs,
         {{u"CodeKey"_qs, K::Text}, {u"Failures"_qs, K::Number}, {u"LastFailure"_qs, K::Text},
          {u"LockedUntil"_qs, K::Text}, {u"ForAccount"_qs, K::Number}},
         {u"CodeKey"_qs},
         // Old failures are pruned, and the oldest of unknown codes make room, on every new row.
         {{u"ix_tbsigninfailure_lastfailure"_qs, {u"LastFailure"_qs}},
          {u"ix_tbsigninfailure_unknown"_qs, {u"ForAccount"_qs, u"LastFailure"_qs, u"CodeKey"_qs}}}},
        {u"Audit"_qs, u"tbAuditTrail"_qs,
         {{u"Seq"_qs, K::Number}, {u"EventTime"_qs, K::Text}, {u"EmployeeCode"_qs, K::Text},
          {u"Host"_qs, K::Text}, {u"OsUser"_qs, K::Text}, {u"Action"_qs, K::Text}, {u"IDNum"_qs, K::Text},
          {u"Details"_qs, K::LongText}, {u"PrevHash"_qs, K::Text}, {u"RowHash"_qs, K::Text}},
         {u"Seq"_qs},
         {{u"ix_tbaudittrail_idnum"_qs, {u"IDNum"_qs, u"Seq"_qs}},
          {u"ix_tbaudittrail_employee"_qs, {u"EmployeeCode"_qs, u"Seq"_qs}},
          {u"ix_tbaudittrail_eventtime"_qs, {u"EventTime"_qs}}}},
        {u"Medicare"_qs, u"tbDischargeDiagnosis"_qs,
         audit({{u"EntryNum"_qs, K::AutoNumber}, {u"IDNum"_qs, K::Text}, {u"Diagnosis"_qs, K::LongText}}),
         {u"EntryNum"_qs}, idnumIndex(u"tbDischargeDiagnosis"_qs)},
        {u"Medicare"_qs, u"tbDischargeCourse"_qs,
         audit({{u"EntryNum"_qs, K::AutoNumber}, {u"IDNum"_qs, K::Text}, {u"Course"_qs, K::LongText}}),
         {u"EntryNum"_qs}, idnumIndex(u"tbDischargeCourse"_qs)},
        {u"Medicare"_qs, u"tbDischargeProcedure"_qs,
         audit({{u"EntryNum"_qs, K::AutoNumber}, {u"IDNum"_qs, K::Text}, {u"ProcedureDone"_qs, K::LongText},
                {u"ProcedureDate"_qs, K::DateTime}}),
         {u"EntryNum"_qs}, idnumIndex(u"tbDischargeProcedure"_qs)},
        {u"Medicare"_qs, u"tbDischargeMedication"_qs,
         audit({{u"EntryNum"_qs, K::AutoNumber}, {u"IDNum"_qs, K::Text}, {u"Medication"_qs, K::LongText},
                {u"Instructions"_qs, K::LongText}}),
         {u"EntryNum"_qs}, idnumIndex(u"tbDischargeMedication"_qs)},
    };
}

bool isSqlite(const DbConnection& connection) { return connection.dialect().name() == u"sqlite"; }

QString columnType(ColumnKind kind, bool sqlite) {
    switch (kind) {
    case K::Text:
    case K::LongText: return QStringLiteral("TEXT");
    case K::DateTime: return sqlite ? QStringLiteral("TEXT") : QStringLiteral("timestamp(0)");
    case K::Number: return QStringLiteral("INTEGER");
    case K::AutoNumber:
        return sqlite ? QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT")
                      : QStringLiteral("integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY");
    case K::Binary: return sqlite ? QStringLiteral("BLOB") : QStringLiteral("bytea");
    }
    return QStringLiteral("TEXT");
}

bool hasAutoNumber(const TableDefinition& table) {
    return std::any_of(table.columns.cbegin(), table.columns.cend(),
                       [](const ColumnDefinition& c) { return c.kind == K::AutoNumber; });
}

QString createTableSql(const DbConnection& connection, const TableDefinition& table) {
    const bool sqlite = isSqlite(connection);
    QStringList parts;
    for (const ColumnDefinition& column : table.columns) {
        QString part = column.name + u' ' + columnType(column.kind, sqlite);
        if (table.primaryKey.contains(column.name) && column.kind != K::AutoNumber) part += QStringLiteral(" NOT NULL");
        parts << part;
    }
    if (!hasAutoNumber(table)) parts << QStringLiteral("PRIMARY KEY (%1)").arg(table.primaryKey.join(u", "));
    return QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)")
        .arg(connection.dialect().table(table.database, table.name), parts.join(u", "));
}

// The empty text when the index does not exist on this backend.
QString createIndexSql(const DbConnection& connection, const TableDefinition& table, const IndexDefinition& index) {
    if (isSqlite(connection)) {
        if (index.columns.isEmpty()) return QString();
        return QStringLiteral("CREATE INDEX IF NOT EXISTS %1.%2 ON %3 (%4)")
            .arg(table.database, index.name, table.name, index.columns.join(u", "));
    }
    const QStringList& columns = index.postgresColumns.isEmpty() ? index.columns : index.postgresColumns;
    return QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
        .arg(index.name, connection.dialect().table(table.database, table.name), columns.join(u", "));
}

// The checklist procedure: one row of counts for an admission that exists, none otherwise.
const char* const ChecklistFunction = R"SQL(
CREATE OR REPLACE FUNCTION Medicare.sp_Medic_GetForm3_Discharge(admission text)
RETURNS TABLE (FinalDiagnosisCount integer, CourseCount integer, ProceduresCount integer, Meds integer)
LANGUAGE sql STABLE AS $$
  SELECT
    (SELECT count(*) FROM Medicare.tbDischargeDiagnosis d WHERE d.IDNum = a.IDNum)::integer,
    (SELECT count(*) FROM Medicare.tbDischargeCourse c WHERE c.IDNum = a.IDNum)::integer,
    (SELECT count(*) FROM Medicare.tbDischargeProcedure p WHERE p.IDNum = a.IDNum)::integer,
    (SELECT count(*) FROM Medicare.tbDischargeMedication m WHERE m.IDNum = a.IDNum)::integer
  FROM Patient_Data.tbPatient a WHERE a.IDNum = admission
$$)SQL";

} // namespace

const QStringList& HospitalDatabases() {
    static const QStringList names{u"Patient_Data"_qs, u"Station"_qs, u"patient_files"_qs, u"Build_File"_qs,
                                   u"Medicare"_qs, u"Audit"_qs};
    return names;
}

const QList<TableDefinition>& HospitalTables() {
    static const QList<TableDefinition> tables = buildTables();
    return tables;
}

QStringList TableColumns(const DbConnection& connection, const QString& database, const QString& table) {
    const QString sql = isSqlite(connection)
                            ? QStringLiteral("SELECT name FROM pragma_table_info(:table, :database) ORDER BY cid")
                            : QStringLiteral("SELECT column_name FROM information_schema.columns"
                                             " WHERE table_schema = lower(:database) AND table_name = lower(:table)"
                                             " ORDER BY ordinal_position");
    Statement statement(connection, sql);
    statement.bind(QStringLiteral(":table"), table).bind(QStringLiteral(":database"), database).exec();
    QStringList columns;
    while (statement.next()) columns << statement.text(0);
    return columns;
}

void CreateSchema(DbConnection& connection) {
    Transaction transaction(connection);
    CreateSchemaObjects(connection);
    transaction.commit();
}

void CreateSchemaObjects(DbConnection& connection) {
    const bool sqlite = isSqlite(connection);
    // Definitions carry no values; PostgreSQL cannot prepare them, so they run unprepared.
    const auto run = [&connection](const QString& sql) {
        try {
            connection.execute(sql);
        } catch (const Error& error) {
            throw Error(error.number(), QStringLiteral("Creating the hospital schema: ") + error.description());
        }
    };
    if (!sqlite) {
        for (const QString& database : HospitalDatabases()) run(QStringLiteral("CREATE SCHEMA IF NOT EXISTS ") + database);
    }
    for (const TableDefinition& table : HospitalTables()) {
        run(createTableSql(connection, table));
        // A table made by an older version gains the columns it lacks; nothing else changes.
        QStringList existing = TableColumns(connection, table.database, table.name);
        for (QString& name : existing) name = name.toLower();
        for (const ColumnDefinition& column : table.columns) {
            if (existing.contains(column.name.toLower()) || column.kind == K::AutoNumber) continue;
            run(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                    .arg(connection.dialect().table(table.database, table.name), column.name,
                         columnType(column.kind, sqlite)));
        }
        for (const IndexDefinition& index : table.indexes) {
            const QString sql = createIndexSql(connection, table, index);
            if (!sql.isEmpty()) run(sql);
        }
    }
    if (!sqlite) run(QString::fromUtf8(ChecklistFunction));
    for (const QString& sql : PatientSearchTriggers(sqlite)) run(sql);
    for (const QString& sql : audit::AppendOnlyRules(sqlite)) run(sql);
}

} // namespace ward::hospital
