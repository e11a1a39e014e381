/*
 * Registers the hospital's named report queries and the provider of host values. Each query is
 * kept as a function of the SQL dialect, so its table names are resolved by that dialect when the
 * query text is built. Every query takes the single parameter IDNum. RegisterReportQueries has to
 * run before a report names one of these queries; calling it again replaces them, since the
 * catalogue keys by name.
 */
#include "reportengine/reportmodel.h"
#include "reportengine/reportqueries.h"
#include "reports/reportrunner.h"
#include "db/sqldialect.h"
#include "startup/modpublic.h"

namespace ward::reports {

namespace {

using reportengine::NamedQuery;
using reportengine::ReportQueries;

// Every query here binds only :IDNum, and this list names that parameter.
const QStringList kByAdmission{QStringLiteral("IDNum")};

// The admission with its patient, address and the descriptions of its codes.
QString admissionPatient(const SqlDialect& d) {
    // LEFT JOINs keep the admission when its master, address or code rows are missing; those
    // columns then come back NULL. COALESCE turns each NULL part into '' so one missing part does
    // not empty the whole text: LastName 'A', FirstName 'B' and MiddleName NULL give 'A, B '.
    return QStringLiteral(
               "SELECT p.IDNum, p.HospNum, p.AdmDate, p.DischargeDate, p.Age, p.RoomID, p.AdmDiagnosis AS AdmittingDiagnosis,"
               " m.LastName, m.FirstName, m.MiddleName, m.HouseStreet, m.Barangay, m.ZipCode, a.Town, a.Province,"
               " COALESCE(m.LastName, '') || ', ' || COALESCE(m.FirstName, '') || ' ' || COALESCE(m.MiddleName, '')"
               " AS PatientName,"
               " COALESCE(m.HouseStreet, '') || ', ' || COALESCE(m.Barangay, '') || ', ' || COALESCE(a.Town, '') || ', '"
               " || COALESCE(a.Province, '') || ' ' || COALESCE(m.ZipCode, '') AS CompleteAddress,"
               " cs.Description AS CivilStatus, n.Description AS Nationality, r.Description AS Religion"
               " FROM %1 p"
               " LEFT JOIN %2 m ON m.HospNum = p.HospNum"
               " LEFT JOIN %3 a ON a.ZipCode = m.ZipCode"
               " LEFT JOIN %4 cs ON cs.Code = p.CivilStatusCode"
               " LEFT JOIN %5 n ON n.Code = p.NationalityCode"
               " LEFT JOIN %6 r ON r.Code = p.ReligionCode"
               " WHERE p.IDNum = :IDNum")
        .arg(d.table(QStringLiteral("Patient_Data"), QStringLiteral("tbPatient")),
             d.table(QStringLiteral("Patient_Data"), QStringLiteral("tbMaster")),
             d.table(QStringLiteral("Build_File"), QStringLiteral("tbCoAddress")),
             d.table(QStringLiteral("Build_File"), QStringLiteral("tbCivilStatus")),
             d.table(QStringLiteral("Build_File"), QStringLiteral("tbNationality")),
             d.table(QStringLiteral("Build_File"), QStringLiteral("tbReligion")));
}

// The admission record as the window shows it: the ward's patient history when the admission has
// one, else the diagnosis and complaint the admitting clerk wrote on the admission itself.
QString admissionHistory(const SqlDialect& d) {
    // Each CASE tests whether a history row exists, not each field, so a history row with a NULL
    // AdmDiagnosis gives NULL rather than the admission's own diagnosis.
    return QStringLiteral("SELECT CASE WHEN h.IDNum IS NULL THEN p.AdmDiagnosis ELSE h.AdmDiagnosis END AS AdmDiagnosis,"
                          " CASE WHEN h.IDNum IS NULL THEN p.ChiefComplaint ELSE h.ChiefComplaint END AS ChiefComplaint,"
                          " h.AdmImpression, h.CourseWard, h.UserID, h.TransDate, e.Name AS EditorName"
                          " FROM %1 p LEFT JOIN %2 h ON h.IDNum = p.IDNum LEFT JOIN %3 e ON e.EmployeeCode = h.UserID"
                          " WHERE p.IDNum = :IDNum")
        .arg(d.table(QStringLiteral("Patient_Data"), QStringLiteral("tbPatient")),
             d.table(QStringLiteral("Patient_Data"), QStringLiteral("tbPatientHistory")),
             d.table(QStringLiteral("Build_File"), QStringLiteral("tbEmployee")));
}

QString nurseProfile(const SqlDialect& d) {
    // Only the profile table is read, so an admission without a nurse profile returns no row.
    // EditorName is NULL when ChangeBy matches no employee.
    return QStringLiteral("SELECT n.BriefHistory, n.PESkin, n.PEHeadNeck, n.PEThorax, n.PEAbdomen, n.PEExtremeties,"
                          " n.PELympNodes, n.PEGenitalia, n.PERectal, n.PENeurological, n.Others, n.GeneralSurvey,"
                          " n.CourseWard, n.ChangeBy, n.ChangeDate, e.Name AS EditorName"
                          " FROM %1 n LEFT JOIN %2 e ON e.EmployeeCode = n.ChangeBy"
                          " WHERE n.IDNum = :IDNum")
        .arg(d.table(QStringLiteral("Station"), QStringLiteral("tbNurseProfile")),
             d.table(QStringLiteral("Build_File"), QStringLiteral("tbEmployee")));
}

// The admission's initial vital signs: its first valid reading.
QString initialVitalSigns(const SqlDialect& d) {
    // validMarker filters the rows on Marker. Ordering by TransNum with the dialect's limit of 1
    // keeps the reading with the lowest TransNum.
    return QStringLiteral("SELECT TransDate, BP, Temperature, PulseRate, RespRate, O2Sat, Ninitial FROM %1"
                          " WHERE IDNum = :IDNum AND %2 ORDER BY TransNum %3")
        .arg(d.table(QStringLiteral("Station"), QStringLiteral("tbNurseVitalSigns")),
             d.validMarker(QStringLiteral("Marker")), d.limit(1));
}

QString dischargeEntries(const SqlDialect& d, const QString& table, const QString& columns) {
    // Table and column text comes only from the fixed calls in RegisterReportQueries, and the
    // admission number is bound, not inserted. Entries come back in EntryNum order.
    return QStringLiteral("SELECT %1 FROM %2 WHERE IDNum = :IDNum ORDER BY EntryNum")
        .arg(columns, d.table(QStringLiteral("Medicare"), table));
}

QString hostValue(const QString& name) {
    // Empty text comes back when no user is signed in or when the name is neither HospitalName nor
    // HospitalAddress.
    const auto& user = modPublic::objCurrentUser;
    if (!user) return {};
    if (name == QLatin1String("HospitalName")) return user->CompanyName();
    if (name == QLatin1String("HospitalAddress")) return user->CompanyAddress();
    return {};
}

} // namespace

void RegisterReportQueries() {
    ReportQueries::add({QStringLiteral("admission.patient"), kByAdmission, admissionPatient});
    ReportQueries::add({QStringLiteral("admission.history"), kByAdmission, admissionHistory});
    ReportQueries::add({QStringLiteral("admission.nurseProfile"), kByAdmission, nurseProfile});
    ReportQueries::add({QStringLiteral("admission.initialVitalSigns"), kByAdmission, initialVitalSigns});
    // The four discharge queries differ only in table and columns; each lambda fixes both and
    // leaves the dialect until the query is built.
    ReportQueries::add({QStringLiteral("discharge.diagnoses"), kByAdmission, [](const SqlDialect& d) {
                            return dischargeEntries(d, QStringLiteral("tbDischargeDiagnosis"), QStringLiteral("Diagnosis"));
                        }});
    ReportQueries::add({QStringLiteral("discharge.course"), kByAdmission, [](const SqlDialect& d) {
                            return dischargeEntries(d, QStringLiteral("tbDischargeCourse"), QStringLiteral("Course"));
                        }});
    ReportQueries::add({QStringLiteral("discharge.procedures"), kByAdmission, [](const SqlDialect& d) {
                            return dischargeEntries(d, QStringLiteral("tbDischargeProcedure"),
                                                    QStringLiteral("ProcedureDone, ProcedureDate"));
                        }});
    ReportQueries::add({QStringLiteral("discharge.medications"), kByAdmission, [](const SqlDialect& d) {
                            return dischargeEntries(d, QStringLiteral("tbDischargeMedication"),
                                                    QStringLiteral("Medication, Instructions"));
                        }});
    // Reports ask this provider for host values by name, and hostValue answers only the two names
    // it knows.
    reportengine::ReportHostValues::setProvider(hostValue);
}

} // namespace ward::reports
