/*
 * Builds the SQL that keeps tbPatientSearch a copy of the tbPatient rows joined with their
 * patient's names from tbMaster: plain trigger statements for SQLite, trigger functions plus
 * triggers for PostgreSQL. A change to an admission deletes and reinserts its one search row,
 * while a change to a patient rewrites the names on every admission of the affected hospital
 * numbers. FillPatientSearchTable rebuilds the whole table for data written before the triggers
 * existed, and GrantSearchTableToAdmissionReaders copies the SELECT grants on tbPatient to the
 * search table on PostgreSQL. The functions only build SQL or run it on the connection they are
 * given.
 */
#include "hospital/database/patientsearchtable.h"

#include "db/connection.h"

namespace ward::hospital {

namespace {

// SQLite: trigger bodies name the tables of their own database unqualified.
const QString kSqliteAdmissionRow = QStringLiteral(
    "INSERT INTO tbPatientSearch (IDNum, HospNum, AdmDate, RoomID, LastName, FirstName, MiddleName)"
    " SELECT new.IDNum, new.HospNum, new.AdmDate, new.RoomID, m.LastName, m.FirstName, m.MiddleName FROM (SELECT 1) one"
    " LEFT JOIN tbMaster m ON m.HospNum = new.HospNum;");

// The names of every admission of the patient with the hospital number `number`, read again.
QString sqliteNamesOf(const QString& number) {
    // The number is spliced in as SQL text, and callers pass the trigger row references
    // "new.HospNum" or "old.HospNum"; each name comes from its own subquery, so with no matching
    // tbMaster row all three names become null.
    return QStringLiteral("UPDATE tbPatientSearch SET LastName = (SELECT LastName FROM tbMaster WHERE HospNum = %1),"
                          " FirstName = (SELECT FirstName FROM tbMaster WHERE HospNum = %1),"
                          " MiddleName = (SELECT MiddleName FROM tbMaster WHERE HospNum = %1)"
                          " WHERE IDNum IN (SELECT IDNum FROM tbPatient WHERE HospNum = %1);")
        .arg(number);
}

// The WHEN conditions fire the update triggers only on a real change; IS NOT compares nulls as
// values, so a RoomID going from null to a value fires, while rewriting the same value does not.
QStringList sqliteTriggers() {
    const QString admissionChanged = QStringLiteral("old.IDNum IS NOT new.IDNum OR old.HospNum IS NOT new.HospNum"
                                                    " OR old.AdmDate IS NOT new.AdmDate OR old.RoomID IS NOT new.RoomID");
    const QString patientChanged = QStringLiteral("old.HospNum IS NOT new.HospNum OR old.LastName IS NOT new.LastName"
                                                  " OR old.FirstName IS NOT new.FirstName"
                                                  " OR old.MiddleName IS NOT new.MiddleName");
    // The admission update deletes the row of old.IDNum before inserting, so a changed IDNum
    // leaves no stale row; the LEFT JOIN from the one-row subquery inserts a row with null names
    // when no tbMaster row exists. A patient update re-reads the names for both the old and the
    // new number: when a patient's number goes from A to B, admissions under A get null names and
    // admissions under B get the new names. A delete re-reads the names for the old number, which
    // then come back null.
    return {
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS Patient_Data.tr_tbpatient_search_insert AFTER INSERT ON tbPatient"
                       " BEGIN %1 END")
            .arg(kSqliteAdmissionRow),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS Patient_Data.tr_tbpatient_search_update AFTER UPDATE OF IDNum,"
                       " HospNum, AdmDate, RoomID ON tbPatient WHEN %1"
                       " BEGIN DELETE FROM tbPatientSearch WHERE IDNum = old.IDNum; %2 END")
            .arg(admissionChanged, kSqliteAdmissionRow),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS Patient_Data.tr_tbpatient_search_delete AFTER DELETE ON tbPatient"
                       " BEGIN DELETE FROM tbPatientSearch WHERE IDNum = old.IDNum; END"),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS Patient_Data.tr_tbmaster_search_insert AFTER INSERT ON tbMaster"
                       " BEGIN %1 END")
            .arg(sqliteNamesOf(QStringLiteral("new.HospNum"))),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS Patient_Data.tr_tbmaster_search_update AFTER UPDATE OF HospNum,"
                       " LastName, FirstName, MiddleName ON tbMaster WHEN %1 BEGIN %2 %3 END")
            .arg(patientChanged, sqliteNamesOf(QStringLiteral("old.HospNum")), sqliteNamesOf(QStringLiteral("new.HospNum"))),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS Patient_Data.tr_tbmaster_search_delete AFTER DELETE ON tbMaster"
                       " BEGIN %1 END")
            .arg(sqliteNamesOf(QStringLiteral("old.HospNum"))),
    };
}

// PostgreSQL: the functions run with their owner's rights, so whoever may write the admissions and
// patients keeps the search table without being granted it, and with a fixed search path.
const char* const kPostgresAdmissionFunction = R"SQL(
CREATE OR REPLACE FUNCTION Patient_Data.patient_search_admission() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  IF TG_OP <> 'INSERT' THEN
    DELETE FROM Patient_Data.tbPatientSearch WHERE IDNum = OLD.IDNum;
  END IF;
  IF TG_OP <> 'DELETE' THEN
    INSERT INTO Patient_Data.tbPatientSearch (IDNum, HospNum, AdmDate, RoomID, LastName, FirstName, MiddleName)
    SELECT NEW.IDNum, NEW.HospNum, NEW.AdmDate, NEW.RoomID, m.LastName, m.FirstName, m.MiddleName
      FROM (SELECT 1) one LEFT JOIN Patient_Data.tbMaster m ON m.HospNum = NEW.HospNum;
  END IF;
  RETURN NULL;
END $$)SQL";

// Collects OLD and NEW hospital numbers according to TG_OP, starting from a null array, so an
// update that changes the number refreshes both sets of admissions, as the two SQLite statements
// do; the LEFT JOIN gives null names to numbers with no patient row.
const char* const kPostgresNamesFunction = R"SQL(
CREATE OR REPLACE FUNCTION Patient_Data.patient_search_names() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  numbers text[];
BEGIN
  IF TG_OP <> 'INSERT' THEN numbers := array_append(numbers, OLD.HospNum); END IF;
  IF TG_OP <> 'DELETE' THEN numbers := array_append(numbers, NEW.HospNum); END IF;
  UPDATE Patient_Data.tbPatientSearch s SET LastName = n.LastName, FirstName = n.FirstName, MiddleName = n.MiddleName
    FROM (SELECT a.IDNum, m.LastName, m.FirstName, m.MiddleName FROM Patient_Data.tbPatient a
            LEFT JOIN Patient_Data.tbMaster m ON m.HospNum = a.HospNum
           WHERE a.HospNum = ANY (numbers)) n
   WHERE s.IDNum = n.IDNum;
  RETURN NULL;
END $$)SQL";

// Both functions are created before the REVOKE that names them and before the triggers that run
// them; the admission function serves insert, update and delete by testing TG_OP, and only the
// update triggers carry a WHEN filter, where IS DISTINCT FROM treats nulls as values.
QStringList postgresTriggers() {
    return {
        QString::fromUtf8(kPostgresAdmissionFunction),
        QString::fromUtf8(kPostgresNamesFunction),
        QStringLiteral("REVOKE ALL ON FUNCTION Patient_Data.patient_search_admission(), Patient_Data.patient_search_names()"
                       " FROM PUBLIC"),
        QStringLiteral("CREATE OR REPLACE TRIGGER tr_tbpatient_search AFTER INSERT OR DELETE ON Patient_Data.tbPatient"
                       " FOR EACH ROW EXECUTE FUNCTION Patient_Data.patient_search_admission()"),
        QStringLiteral("CREATE OR REPLACE TRIGGER tr_tbpatient_search_update AFTER UPDATE OF IDNum, HospNum, AdmDate,"
                       " RoomID ON Patient_Data.tbPatient FOR EACH ROW WHEN (OLD.IDNum IS DISTINCT FROM NEW.IDNum"
                       " OR OLD.HospNum IS DISTINCT FROM NEW.HospNum OR OLD.AdmDate IS DISTINCT FROM NEW.AdmDate"
                       " OR OLD.RoomID IS DISTINCT FROM NEW.RoomID)"
                       " EXECUTE FUNCTION Patient_Data.patient_search_admission()"),
        QStringLiteral("CREATE OR REPLACE TRIGGER tr_tbmaster_search AFTER INSERT OR DELETE ON Patient_Data.tbMaster"
                       " FOR EACH ROW EXECUTE FUNCTION Patient_Data.patient_search_names()"),
        QStringLiteral("CREATE OR REPLACE TRIGGER tr_tbmaster_search_update AFTER UPDATE OF HospNum, LastName, FirstName,"
                       " MiddleName ON Patient_Data.tbMaster FOR EACH ROW WHEN (OLD.HospNum IS DISTINCT FROM NEW.HospNum"
                       " OR OLD.LastName IS DISTINCT FROM NEW.LastName OR OLD.FirstName IS DISTINCT FROM NEW.FirstName"
                       " OR OLD.MiddleName IS DISTINCT FROM NEW.MiddleName)"
                       " EXECUTE FUNCTION Patient_Data.patient_search_names()"),
    };
}

const char* const kPostgresGrantToAdmissionReaders = R"SQL(
DO $$
DECLARE
  v_role name;
BEGIN
  FOR v_role IN SELECT DISTINCT r.rolname FROM pg_class c CROSS JOIN LATERAL aclexplode(c.relacl) a
                JOIN pg_roles r ON r.oid = a.grantee
                WHERE c.oid = 'patient_data.tbpatient'::regclass AND a.privilege_type = 'SELECT'
                  AND a.grantee <> c.relowner LOOP
    EXECUTE format('GRANT SELECT ON Patient_Data.tbPatientSearch TO %I', v_role);
  END LOOP;
END $$)SQL";

} // namespace

QStringList PatientSearchTriggers(bool sqlite) { return sqlite ? sqliteTriggers() : postgresTriggers(); }

void FillPatientSearchTable(DbConnection& connection) {
    // Deleting first makes the fill repeatable, so rows from the triggers or an earlier fill are
    // not duplicated.
    connection.execute(QStringLiteral("DELETE FROM Patient_Data.tbPatientSearch"));
    // The LEFT JOIN keeps admissions without a tbMaster row, with null names, matching what the
    // triggers insert.
    connection.execute(QStringLiteral(
        "INSERT INTO Patient_Data.tbPatientSearch (IDNum, HospNum, AdmDate, RoomID, LastName, FirstName, MiddleName)"
        " SELECT a.IDNum, a.HospNum, a.AdmDate, a.RoomID, m.LastName, m.FirstName, m.MiddleName"
        " FROM Patient_Data.tbPatient a"
        " LEFT JOIN Patient_Data.tbMaster m ON m.HospNum = a.HospNum"));
    // The server plans the search's statements by the table's statistics.
    if (connection.dialect().name() != u"sqlite") connection.execute(QStringLiteral("ANALYZE Patient_Data.tbPatientSearch"));
}

void GrantSearchTableToAdmissionReaders(DbConnection& connection) {
    // Any dialect name other than "sqlite" runs the PostgreSQL DO block.
    if (connection.dialect().name() != u"sqlite") connection.execute(QString::fromUtf8(kPostgresGrantToAdmissionReaders));
}

} // namespace ward::hospital
