/*
 * Fills an empty hospital database with made-up but repeatable demo data and one employee account.
 * LoadDemoData refuses a database that already holds admissions. Inside one transaction it then
 * writes the lookup tables, then the patients with their admissions and per-admission records, and
 * last the account. Every row goes through DemoWriter, which builds a parameterised INSERT from a
 * hash of column values and asks the connection's dialect for table names and date values. All
 * random choices come from one generator with a fixed seed, drawn in a fixed order, so adding,
 * removing or reordering any draw changes every value after it.
 */
#include "hospital/database/demodata.h"

#include "base/error.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "hospital/database/accounts.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QStringList>

namespace ward::hospital {

namespace {

// Every name, address and reading below is made up. A fixed seed gives the same demo hospital on
// every machine, so screenshots and bug reports can refer to the same patients.
constexpr quint32 DemoSeed = 20240611;
// With 1 to 4 admissions per patient (1 + p % 4), 64 patients give 16 cycles of 1+2+3+4, so 160
// admissions, with admissionIndex running from 0 to 159.
constexpr int PatientCount = 64;

// This code is the history's UserID, the nurse profile's ChangeBy, the Ninitial of odd-numbered
// readings and the demo account. It is already upper case without blanks, so it is the account's
// canonical form.
const QString DemoEmployeeCode = QStringLiteral("N0001");

// A code and description pair, written as is to one of the Build_File lookup tables and referred
// to by code from tbPatient.
struct Lookup {
    const char* code;
    const char* description;
};

const Lookup CivilStatuses[] = {{"S", "SINGLE"}, {"M", "MARRIED"}, {"W", "WIDOWED"}, {"SP", "SEPARATED"}};
// Descriptions as the registration module typed them: upper case, some with stray blanks.
const Lookup Nationalities[] = {{"FIL", "FILIPINO"}, {"CHI", " CHINESE "}, {"AME", "american"}, {"JAP", "JAPANESE"}};
const Lookup Religions[] = {{"RC", "ROMAN CATHOLIC"}, {"INC", "IGLESIA NI CRISTO"}, {"ISL", "ISLAM "},
                            {"BAP", "BAPTIST"},       {"AGL", "AGLIPAYAN"},         {"SDA", "SEVENTH-DAY ADVENTIST"}};

// Each entry becomes a tbCoAddress row. Patients take their ZipCode only from this same table, so
// every patient's zip has an address row.
struct ZipCode {
    const char* zip;
    const char* town;
    const char* province;
};
const ZipCode ZipCodes[] = {
    {"6000", "Cebu City", "Cebu"},         {"6014", "Mandaue City", "Cebu"},  {"6015", "Lapu-Lapu City", "Cebu"},
    {"6045", "Talisay City", "Cebu"},      {"5000", "Iloilo City", "Iloilo"}, {"8000", "Davao City", "Davao del Sur"},
    {"1100", "Quezon City", "Metro Manila"}, {"4114", "Dasmariñas", "Cavite"},
};

const char* const LastNames[] = {"Dela Cruz", "Santos",   "Reyes",     "Bautista", "Villanueva", "Mendoza",
                                 "Castillo",  "Fernandez", "Navarro",  "Soriano",  "O'Neil",     "Tolentino",
                                 "Pascual",   "Aguilar",  "De'Leon",   "Manalo",   "Salazar",    "Gonzales"};
const char* const FirstNames[] = {"Juan",   "Maria",  "Jose",   "Ma. Teresa", "Ramon", "Cristina", "Eduardo",
                                  "Liza",   "Paolo",  "Rosario", "Antonio",   "Josefina", "Miguel", "Angelica",
                                  "Rogelio", "Nena"};
// The empty entry gives some patients an empty, not null, middle name.
const char* const MiddleNames[] = {"Abad", "Lim", "Cortez", "Yap", "Ramos", "Tan", "", "Uy"};
const char* const Streets[] = {"Sampaguita St.", "Rizal Avenue", "Mabini St.", "Gen. Luna St.", "Acacia Road",
                               "P. Burgos St."};
const char* const Barangays[] = {"Barangay Lahug", "Barangay Mabolo", "Sto. Niño", "Barangay Poblacion",
                                 "San Isidro",     "Barangay Talamban"};
// These rooms fill tbRoom and also supply each admission's RoomID, so every admitted room exists
// in tbRoom.
const char* const Rooms[] = {"201", "202", "203", "305-A", "305-B", "ICU-1", "Ward A-3", "PEDIA-2"};

// Diagnoses and Complaints are read with the same index in writePatients, so both must keep the
// same length and the same order.
const char* const Diagnoses[] = {"Community-acquired pneumonia", "Acute gastroenteritis with moderate dehydration",
                                 "Dengue fever without warning signs", "Hypertensive urgency",
                                 "Urinary tract infection", "Closed fracture, left radius, patient's fall at home"};
const char* const Complaints[] = {"Fever for 3 days", "Loose watery stools", "Cough and difficulty of breathing",
                                  "Headache and dizziness", "Pain on urination", "Pain, left forearm"};

// Blood pressures as nurses have typed them over the years, usual and unusual shapes.
const char* const BloodPressures[] = {"120/80", "110/70", "1200/80", "/80", "120/", "130/85/2", "normal", "140/90"};

// Each call draws exactly one number from the generator, so the number and order of pick calls
// shape all later random values.
QString pick(QRandomGenerator& random, const auto& list) {
    return QString::fromUtf8(list[random.bounded(static_cast<int>(std::size(list)))]);
}

class DemoWriter {
public:
    explicit DemoWriter(DbConnection& connection) : m_connection(connection) {}

    // QVariantHash gives its keys in no fixed order. Sorting them makes the column list, and with
    // it the statement text, the same on every run. Each placeholder is named after its column, so
    // the bind loop matches values by name.
    void insert(const QString& database, const QString& table, const QVariantHash& values) {
        QStringList columns = values.keys();
        columns.sort();
        QStringList placeholders;
        for (const QString& column : columns) placeholders << u':' + column;
        Statement statement(m_connection, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                              .arg(m_connection.dialect().table(database, table), columns.join(u", "),
                                                   placeholders.join(u", ")));
        for (const QString& column : columns) statement.bind(u':' + column, values.value(column));
        statement.exec();
    }

    // The dialect decides how a date-time is stored for its backend, so callers never format dates
    // themselves.
    QVariant when(const QDateTime& at) const { return m_connection.dialect().dateTimeValue(at); }

private:
    DbConnection& m_connection;
};

// Writes every lookup row before any patient, so each code a patient refers to is already present.
// Every room gets station NS, the same department the demo account is given.
void writeLookups(DemoWriter& out) {
    for (const Lookup& l : CivilStatuses)
        out.insert(u"Build_File"_qs, u"tbCivilStatus"_qs, {{u"Code"_qs, l.code}, {u"Description"_qs, l.description}});
    for (const Lookup& l : Nationalities)
        out.insert(u"Build_File"_qs, u"tbNationality"_qs, {{u"Code"_qs, l.code}, {u"Description"_qs, l.description}});
    for (const Lookup& l : Religions)
        out.insert(u"Build_File"_qs, u"tbReligion"_qs, {{u"Code"_qs, l.code}, {u"Description"_qs, l.description}});
    for (const ZipCode& z : ZipCodes)
        out.insert(u"Build_File"_qs, u"tbCoAddress"_qs,
                   {{u"ZipCode"_qs, z.zip}, {u"Town"_qs, QString::fromUtf8(z.town)}, {u"Province"_qs, z.province}});
    for (const char* room : Rooms)
        out.insert(u"Build_File"_qs, u"tbRoom"_qs, {{u"RoomID"_qs, room}, {u"Station"_qs, u"NS"_qs}});
}

// Writes 0 to 5 readings for one admission, 4 hours apart from 10 minutes after admission. For r =
// 2 that is admitted + 8 h 10 min.
void writeVitalSigns(DemoWriter& out, QRandomGenerator& random, const QString& idnum, const QDateTime& admitted,
                     int admissionIndex) {
    // Every seventh admission (index 0, 7, 14, ...) has no readings. The others have 1 +
    // bounded(5), so 1 to 5.
    const int readings = admissionIndex % 7 == 0 ? 0 : 1 + random.bounded(5);
    for (int r = 0; r < readings; ++r) {
        QVariantHash row{{u"IDNum"_qs, idnum},
                         {u"TransDate"_qs, out.when(admitted.addSecs(3600 * 4 * r + 600))},
                         {u"Temperature"_qs, QString::number(36.5 + random.bounded(30) / 10.0, 'f', 1)},
                         {u"PulseRate"_qs, QString::number(60 + random.bounded(60))},
                         {u"RespRate"_qs, QString::number(14 + random.bounded(12))},
                         {u"O2Sat"_qs, QString::number(90 + random.bounded(10))},
                         {u"Ninitial"_qs, r % 2 ? DemoEmployeeCode : u"N0002"_qs}};
        // Every fifth admission starts with readings that were set aside (Marker 1 or 2), so
        // its first valid reading is not its first row.
        const int shape = (admissionIndex + r) % 9;
        // Shape 8 stores a null BP, and shapes 0 to 7 index the eight typed forms. For example,
        // admission 7 with r = 1 gives (7 + 1) % 9 = 8, a null.
        row.insert(u"BP"_qs, shape == 8 ? QVariant(QMetaType(QMetaType::QString))
                                        : QVariant(QString::fromUtf8(BloodPressures[shape])));
        // Index 0 gives Marker 1 and index 5 gives Marker 2. Failing that, (index + r) % 4 == 1
        // gives a null integer Marker, and every other row gets 0.
        QVariant marker = 0;
        if (admissionIndex % 5 == 0 && r == 0) marker = 1 + admissionIndex % 2;
        else if ((admissionIndex + r) % 4 == 1) marker = QVariant(QMetaType(QMetaType::Int));
        row.insert(u"Marker"_qs, marker);
        if (r == 0) row.insert(u"Protocol"_qs, u"Admission vital signs"_qs);
        if (shape == 1) row.insert(u"Remarks"_qs, u"Patient's BP taken on the right arm"_qs);
        out.insert(u"Station"_qs, u"tbNurseVitalSigns"_qs, row);
    }
}

// Builds each row from one shared template (IDNum, UserID D0001, TransDate) plus one column.
// Completeness comes from admissionIndex % 4, so admissions 0, 4, 8 get no discharge rows and
// admissions 3, 7, 11 get all four tables.
void writeDischargeRecord(DemoWriter& out, const QString& idnum, const QDateTime& discharged, int completeness) {
    const QVariantHash who{{u"IDNum"_qs, idnum}, {u"UserID"_qs, u"D0001"_qs}, {u"TransDate"_qs, out.when(discharged)}};
    const auto with = [&who](const QString& column, const QVariant& value) {
        QVariantHash row = who;
        row.insert(column, value);
        return row;
    };
    // completeness 0: nothing yet; 1: diagnosis and course only; 2: everything but medications;
    // 3: the complete record.
    if (completeness >= 1) {
        out.insert(u"Medicare"_qs, u"tbDischargeDiagnosis"_qs, with(u"Diagnosis"_qs, u"Final diagnosis as charted"_qs));
        out.insert(u"Medicare"_qs, u"tbDischargeCourse"_qs, with(u"Course"_qs, u"Improved; afebrile for 48 hours"_qs));
    }
    if (completeness >= 2) {
        QVariantHash procedure = with(u"ProcedureDone"_qs, u"IV fluid resuscitation"_qs);
        // Discharge is at least 2 days after admission, so a procedure dated 2 days before
        // discharge never falls before the admission.
        procedure.insert(u"ProcedureDate"_qs, out.when(discharged.addDays(-2)));
        out.insert(u"Medicare"_qs, u"tbDischargeProcedure"_qs, procedure);
    }
    if (completeness >= 3) {
        QVariantHash meds = with(u"Medication"_qs, u"Paracetamol 500 mg tablet"_qs);
        meds.insert(u"Instructions"_qs, u"1 tablet every 4 hours for fever; return if it doesn't subside"_qs);
        out.insert(u"Medicare"_qs, u"tbDischargeMedication"_qs, meds);
    }
}

void writePatients(DemoWriter& out, QRandomGenerator& random) {
    const QDateTime firstDay(QDate(2021, 1, 4), QTime(8, 0));
    int admissionIndex = 0;
    for (int p = 0; p < PatientCount; ++p) {
        // Patient 0 gets "0250000" and patient 63 gets 250000 + 2331 = "0252331". The step of 37
        // keeps the numbers distinct.
        const QString hospnum = QString::number(250000 + p * 37).rightJustified(7, u'0');
        const ZipCode& zip = ZipCodes[random.bounded(static_cast<int>(std::size(ZipCodes)))];
        out.insert(u"Patient_Data"_qs, u"tbMaster"_qs,
                   {{u"HospNum"_qs, hospnum},
                    {u"LastName"_qs, pick(random, LastNames)},
                    {u"FirstName"_qs, pick(random, FirstNames)},
                    {u"MiddleName"_qs, pick(random, MiddleNames)},
                    {u"HouseStreet"_qs, QStringLiteral("%1 %2").arg(1 + random.bounded(300)).arg(pick(random, Streets))},
                    {u"Barangay"_qs, pick(random, Barangays)},
                    {u"ZipCode"_qs, zip.zip}});

        const Lookup& civil = CivilStatuses[p % std::size(CivilStatuses)];
        // Every ninth patient (p = 0, 9, 18, ...) takes index 1, because such a p is also a
        // multiple of 3, so 1 + p % 3 = 1. All other patients take index 0.
        const Lookup& nation = Nationalities[p % 9 == 0 ? 1 + p % 3 : 0];
        const Lookup& religion = Religions[p % std::size(Religions)];
        // Age is drawn once per patient. Each later admission adds one (age + a), so repeat
        // admissions show a rising age.
        const int age = 1 + random.bounded(85);
        const int admissions = 1 + p % 4;
        for (int a = 0; a < admissions; ++a, ++admissionIndex) {
            // Admission 0 gets 1200000 and admission 159 gets 1202067.
            const QString idnum = QString::number(1200000 + admissionIndex * 13);
            // Admissions start 11 days apart, plus up to 9 days and up to 10 hours of jitter.
            // Admission i therefore always begins before admission i + 1.
            const QDateTime admitted = firstDay.addDays(admissionIndex * 11 + random.bounded(10)).addSecs(random.bounded(36000));
            // Admissions 9, 19, 29, ... (16 in all) stay open. They get the dialect's value for an
            // invalid QDateTime as DischargeDate and no discharge rows.
            const bool stillAdmitted = admissionIndex % 10 == 9;
            const QDateTime discharged = admitted.addDays(2 + random.bounded(6));
            const int diagnosis = random.bounded(static_cast<int>(std::size(Diagnoses)));
            out.insert(u"Patient_Data"_qs, u"tbPatient"_qs,
                       {{u"IDNum"_qs, idnum},
                        {u"HospNum"_qs, hospnum},
                        {u"AdmDate"_qs, out.when(admitted)},
                        {u"DischargeDate"_qs, stillAdmitted ? out.when(QDateTime()) : out.when(discharged)},
                        {u"Age"_qs, QString::number(age + a)},
                        {u"RoomID"_qs, pick(random, Rooms)},
                        {u"CivilStatusCode"_qs, civil.code},
                        {u"NationalityCode"_qs, nation.code},
                        {u"ReligionCode"_qs, religion.code},
                        {u"AdmDiagnosis"_qs, QString::fromUtf8(Diagnoses[diagnosis])},
                        {u"ChiefComplaint"_qs, QString::fromUtf8(Complaints[diagnosis])}});

            // Some admissions have no history or nurse profile yet: the ward has not written one.
            if (admissionIndex % 3 != 2)
                out.insert(u"Patient_Data"_qs, u"tbPatientHistory"_qs,
                           {{u"IDNum"_qs, idnum},
                            {u"ChiefComplaint"_qs, QString::fromUtf8(Complaints[diagnosis])},
                            {u"AdmDiagnosis"_qs, QString::fromUtf8(Diagnoses[diagnosis])},
                            {u"AdmImpression"_qs, u"To consider "_qs + QString::fromUtf8(Diagnoses[diagnosis]).toLower()},
                            {u"CourseWard"_qs, admissionIndex % 2 ? u"Stable, afebrile"_qs : u"Patient`s fever subsided on day 2"_qs},
                            {u"UserID"_qs, DemoEmployeeCode},
                            {u"TransDate"_qs, out.when(admitted.addSecs(7200))}});
            // Admissions with index % 4 == 3 have no nurse profile, and, above, those with index %
            // 3 == 2 have no history. The two gaps fall on different admissions.
            if (admissionIndex % 4 != 3)
                out.insert(u"Station"_qs, u"tbNurseProfile"_qs,
                           {{u"IDNum"_qs, idnum},
                            {u"HospNum"_qs, hospnum},
                            {u"BriefHistory"_qs, u"Brought by relatives; patient's symptoms began at home"_qs},
                            {u"PESkin"_qs, u"Warm, no rashes"_qs},
                            {u"PEHeadNeck"_qs, u"Anicteric sclerae, pink palpebral conjunctivae"_qs},
                            {u"PEThorax"_qs, u"Symmetrical chest expansion, clear breath sounds"_qs},
                            {u"PEAbdomen"_qs, u"Soft, non-tender"_qs},
                            {u"PEExtremeties"_qs, u"Full and equal pulses"_qs},
                            {u"PELympNodes"_qs, u"Not palpable"_qs},
                            {u"PEGenitalia"_qs, u"Grossly normal"_qs},
                            {u"PERectal"_qs, u"Deferred"_qs},
                            {u"PENeurological"_qs, u"Conscious, coherent"_qs},
                            {u"Others"_qs, QVariant(QMetaType(QMetaType::QString))},
                            {u"GeneralSurvey"_qs, u"Awake, not in cardiorespiratory distress"_qs},
                            {u"CourseWard"_qs, u"Improving"_qs},
                            {u"ChangeBy"_qs, DemoEmployeeCode},
                            {u"ChangeDate"_qs, out.when(admitted.addSecs(5400))}});
            writeVitalSigns(out, random, idnum, admitted, admissionIndex);
            if (!stillAdmitted) writeDischargeRecord(out, idnum, discharged, admissionIndex % 4);
        }
    }
}

} // namespace

// The count guards against mixing demo rows with real admissions. If the query returns no row,
// loading goes ahead.
DemoAccount LoadDemoData(DbConnection& connection) {
    Statement patients(connection, QStringLiteral("SELECT count(*) FROM ") +
                                       connection.dialect().table(u"Patient_Data"_qs, u"tbPatient"_qs));
    patients.exec();
    if (patients.next() && patients.value(0).toInt() > 0)
        throw Error(ErrorNumber::Database,
                    QStringLiteral("The hospital database already holds admissions; demo data is only loaded into an empty database."));

    // Seeded after the count query, so the demo content depends only on the draws below and not on
    // the database.
    QRandomGenerator random(DemoSeed);
    // GeneratePassword takes no generator, so it draws nothing from random and leaves the demo
    // rows unchanged.
    DemoAccount account{DemoEmployeeCode, Accounts::GeneratePassword()};
    // commit is reached only when every insert and the account creation have succeeded. An
    // exception thrown before it leaves commit uncalled.
    Transaction transaction(connection);
    DemoWriter out(connection);
    writeLookups(out);
    writePatients(out, random);
    // The account is added inside the same transaction as the patients. The generated password of
    // 16 characters meets PasswordProblem's rule of at least 10 characters.
    Accounts(connection).add(account.employeeCode, u"Demo Nurse"_qs, u"NS"_qs, account.password);
    transaction.commit();
    return account;
}

} // namespace ward::hospital
