// The hospital database as the ward program and the other hospital modules read it: every table
// and column they name exists on both backends, the dialect pieces select the right rows, and the
// demo hospital holds the variety the ward screens must cope with.

#include "db/sqldialect.h"
#include "db/statement.h"
#include "hospital/database/schema.h"
#include "testhospital.h"

#include <QTest>

using ward::test::Backend;
using ward::test::TestHospital;

// Each test slot builds its own TestHospital, so no rows carry over from one test or data row to
// the next; the slots that call AddBackendRows take the backend from WARD_FETCH_BACKEND.
class TestSchema : public QObject {
    Q_OBJECT

private slots:
    // Builds its own four rows instead of calling AddBackendRows, because the column check runs on
    // each backend both empty and with the demo data loaded.
    void everyColumnExists_data();
    void everyColumnExists();
    void validMarkerSelectsZeroNullAndEmpty_data() { ward::test::AddBackendRows(); }
    void validMarkerSelectsZeroNullAndEmpty();
    void beginsWithIsCaseInsensitivePrefix_data() { ward::test::AddBackendRows(); }
    void beginsWithIsCaseInsensitivePrefix();
    void dischargeChecklistCounts_data() { ward::test::AddBackendRows(); }
    void dischargeChecklistCounts();
    void serverNowHasSecondPrecision_data() { ward::test::AddBackendRows(); }
    void serverNowHasSecondPrecision();
    void demoHospitalHasTheVarietyTheWardMeets_data() { ward::test::AddBackendRows(); }
    void demoHospitalHasTheVarietyTheWardMeets();
};

// The tables and columns the ward program and the hospital's reports name, as they name them.
struct NamedTable {
    // Passed as given to dialect.table and to TableColumns, which turn the pair into the backend's
    // own table name.
    const char* database;
    const char* table;
    // Spelled the way the statements spell them, in mixed case; the check compares them without
    // regard to case.
    QStringList columns;
};

// Built once, on the first call, as a function-local static and returned by reference. tbPatient
// appears twice, and each entry is checked on its own, so a table may be split over several
// entries.
static const QList<NamedTable>& namedTables() {
    static const QList<NamedTable> tables{
        {"Patient_Data", "tbPatient", {"HOSPNUM", "IDnum", "AdmDate"}},
        {"Patient_Data", "tbMaster", {"HOSPNUM", "LastName", "FirstName", "middlename", "HouseStreet", "Barangay", "ZipCode"}},
        {"Build_File", "tbCoAddress", {"ZipCode", "Town", "Province"}},
        {"Patient_Data", "tbPatientHistory",
         {"IDNum", "ChiefComplaint", "AdmDiagnosis", "AdmImpression", "CourseWard", "UserID", "TransDate"}},
        {"Station", "tbNurseProfile",
         {"IDNum", "hospnum", "BriefHistory", "PESkin", "PEHeadNeck", "PEThorax", "PEAbdomen", "PEExtremeties",
          "PELympNodes", "PEGenitalia", "PERectal", "PENeurological", "Others", "GeneralSurvey", "CourseWard",
          "ChangeBy", "ChangeDate"}},
        {"Station", "tbNurseVitalSigns",
         {"TransNum", "IDnum", "TransDate", "BP", "Temperature", "PulseRate", "RespRate", "O2Sat", "Protocol", "Remarks",
          "Ninitial", "Marker"}},
        {"patient_files", "tbpatientimage",
         {"IDNum", "FileName", "HospNum", "DoctorID", "TransDate", "FileType", "FileSize", "imgnote", "PatImage"}},
        // What the stand-in components read to build the admission and sign the user in.
        {"Build_File", "tbCivilStatus", {"Code", "Description"}},
        {"Build_File", "tbNationality", {"Code", "Description"}},
        {"Build_File", "tbReligion", {"Code", "Description"}},
        {"Build_File", "tbRoom", {"RoomID"}},
        {"Build_File", "tbEmployee", {"EmployeeCode", "Name", "Department", "PasswordHash"}},
        {"Patient_Data", "tbPatient", {"Age", "RoomID", "CivilStatusCode", "NationalityCode", "ReligionCode"}},
    };
    return tables;
}

void TestSchema::everyColumnExists_data() {
    QTest::addColumn<Backend>("backend");
    QTest::addColumn<bool>("demo");
    QTest::newRow("sqlite empty") << Backend::SQLite << false;
    QTest::newRow("sqlite demo") << Backend::SQLite << true;
    QTest::newRow("postgresql empty") << Backend::PostgreSQL << false;
    QTest::newRow("postgresql demo") << Backend::PostgreSQL << true;
}

// Each named table is checked in two ways: a SELECT naming all its columns must run, and each name
// must appear, ignoring case, in the list TableColumns reports.
void TestSchema::everyColumnExists() {
    WARD_FETCH_BACKEND(backend);
    QFETCH(bool, demo);
    TestHospital hospital(backend, demo);
    for (const NamedTable& named : namedTables()) {
        const QString table = hospital.connection().dialect().table(named.database, named.table);
        // Reading every column by the name the statements use proves the name resolves.
        hospital.exec(QStringLiteral("SELECT %1 FROM %2").arg(named.columns.join(u", "), table));
        // Both sides are lowercased because PostgreSQL folds unquoted names to lowercase, so the
        // stored name can differ in case from the name the statements use.
        QStringList present = ward::hospital::TableColumns(hospital.connection(), named.database, named.table);
        for (QString& column : present) column = column.toLower();
        for (const QString& column : named.columns)
            QVERIFY2(present.contains(column.toLower()), qPrintable(table + u'.' + column));
    }
    // A table that does not exist gives an empty column list.
    QVERIFY(ward::hospital::TableColumns(hospital.connection(), u"Station"_qs, u"tbNoSuchTable"_qs).isEmpty());
}

// Five rows are stored with markers 0, NULL, 1, 2 and -1. The condition from validMarker must pick
// only the zero and NULL rows, and on SQLite also the row holding an empty text.
void TestSchema::validMarkerSelectsZeroNullAndEmpty() {
    WARD_FETCH_BACKEND(backend);
    TestHospital hospital(backend);
    const ward::SqlDialect& dialect = hospital.connection().dialect();
    const QString vitals = dialect.table(u"Station"_qs, u"tbNurseVitalSigns"_qs);
    // A null QVariant of type Int, which binds as SQL NULL for an integer column.
    const QList<QPair<QString, QVariant>> markers{{u"zero"_qs, 0},
                                                  {u"null"_qs, QVariant(QMetaType(QMetaType::Int))},
                                                  {u"one"_qs, 1},
                                                  {u"two"_qs, 2},
                                                  {u"minus"_qs, -1}};
    for (const auto& [remark, marker] : markers)
        hospital.exec(QStringLiteral("INSERT INTO %1 (IDNum, Remarks, Marker) VALUES ('A1', :r, :m)").arg(vitals),
                      {{u":r"_qs, remark}, {u":m"_qs, marker}});
    QStringList expected{u"null"_qs, u"zero"_qs};
    // Only SQLite takes this row: its type affinity lets the text '' stay in a numeric column,
    // where PostgreSQL would reject the insert.
    if (backend == Backend::SQLite) {
        // Other modules have left empty texts in this numeric column.
        hospital.exec(QStringLiteral("INSERT INTO %1 (IDNum, Remarks, Marker) VALUES ('A1', 'empty', '')").arg(vitals));
        expected << u"empty"_qs;
    }
    // Sorted to match ORDER BY Remarks; on SQLite expected becomes empty, null, zero.
    expected.sort();

    ward::Statement select(hospital.connection(), QStringLiteral("SELECT Remarks FROM %1 WHERE IDNum = 'A1' AND %2 ORDER BY Remarks")
                                                       .arg(vitals, dialect.validMarker(u"Marker"_qs)));
    select.exec();
    QStringList selected;
    while (select.next()) selected << select.text(0);
    QCOMPARE(selected, expected);
}

// beginsWith paired with LikePrefixPattern must match by prefix without regard to case, and must
// treat % and _ in the prefix as plain characters. For example, Del_ finds only Del_a, where a _
// that matched any one character would also find Delta, Dela Cruz and DELACRUZ.
void TestSchema::beginsWithIsCaseInsensitivePrefix() {
    WARD_FETCH_BACKEND(backend);
    TestHospital hospital(backend);
    const ward::SqlDialect& dialect = hospital.connection().dialect();
    const QString master = dialect.table(u"Patient_Data"_qs, u"tbMaster"_qs);
    const QStringList names{u"Dela Cruz"_qs, u"DELACRUZ"_qs, u"O'Neil"_qs, u"50% Off"_qs, u"5 Santos"_qs, u"Del_a"_qs, u"Delta"_qs};
    // HospNum is the list index as text, so each name gets its own key.
    for (int i = 0; i < names.size(); ++i)
        hospital.exec(QStringLiteral("INSERT INTO %1 (HospNum, LastName) VALUES (:h, :n)").arg(master),
                      {{u":h"_qs, QString::number(i)}, {u":n"_qs, names.at(i)}});

    const QList<QPair<QString, QStringList>> cases{
        {u"dela"_qs, {u"DELACRUZ"_qs, u"Dela Cruz"_qs}},
        {u"o'"_qs, {u"O'Neil"_qs}},
        {u"50%"_qs, {u"50% Off"_qs}},          // % is a character, not "anything"
        {u"Del_"_qs, {u"Del_a"_qs}},           // so is _
        {u""_qs, names},
        {u"x"_qs, {}},
    };
    // A fresh statement is prepared for each prefix. Both lists are sorted before comparing
    // because the SELECT has no ORDER BY.
    for (const auto& [prefix, expected] : cases) {
        ward::Statement select(hospital.connection(), QStringLiteral("SELECT LastName FROM %1 WHERE %2")
                                                           .arg(master, dialect.beginsWith(u"LastName"_qs, u":p"_qs)));
        select.bind(u":p"_qs, ward::LikePrefixPattern(prefix)).exec();
        QStringList found;
        while (select.next()) found << select.text(0);
        found.sort();
        QStringList sortedExpected = expected;
        sortedExpected.sort();
        QCOMPARE(found, sortedExpected);
    }
}

// Admissions 100, 200 and 300 exist, and the Medicare tables get a given number of rows for some
// of them. dischargeChecklist must give one row for each existing admission, with zero for tables
// that hold none of its rows, and no row for an IDNum that does not exist.
void TestSchema::dischargeChecklistCounts() {
    WARD_FETCH_BACKEND(backend);
    TestHospital hospital(backend);
    const ward::SqlDialect& dialect = hospital.connection().dialect();
    // Short form for dialect.table, used for tables in two databases.
    const auto table = [&dialect](const char* database, const char* name) { return dialect.table(database, name); };
    for (const char* idnum : {"100", "200", "300"})
        hospital.exec(QStringLiteral("INSERT INTO %1 (IDNum, HospNum) VALUES (:id, 'H1')").arg(table("Patient_Data", "tbPatient")),
                      {{u":id"_qs, idnum}});
    // Admission 100: 3 diagnoses, 1 course, 2 procedures, 5 medications. Admission 200: 2 diagnoses and
    // 1 procedure only. Admission 300: nothing yet. Admission 999 does not exist.
    const QList<std::tuple<const char*, const char*, const char*, int>> rows{
        {"tbDischargeDiagnosis", "Diagnosis", "100", 3}, {"tbDischargeCourse", "Course", "100", 1},
        {"tbDischargeProcedure", "ProcedureDone", "100", 2}, {"tbDischargeMedication", "Medication", "100", 5},
        {"tbDischargeDiagnosis", "Diagnosis", "200", 2}, {"tbDischargeProcedure", "ProcedureDone", "200", 1},
    };
    // Inserts the given number of identical rows; for example, the first entry stores three
    // diagnosis rows for admission 100.
    for (const auto& [name, column, idnum, times] : rows)
        for (int i = 0; i < times; ++i)
            hospital.exec(QStringLiteral("INSERT INTO %1 (IDNum, %2) VALUES (:id, 'x')").arg(table("Medicare", name), column),
                          {{u":id"_qs, idnum}});

    // Counts follow the checklist columns FinalDiagnosisCount, CourseCount, ProceduresCount and
    // Meds. An empty list means no row is expected. The quoted OR text is bound as a parameter, so
    // it is compared as one IDNum and matches nothing.
    const QList<QPair<QString, QList<int>>> expected{
        {u"100"_qs, {3, 1, 2, 5}}, {u"200"_qs, {2, 0, 1, 0}}, {u"300"_qs, {0, 0, 0, 0}}, {u"999"_qs, {}}, {u"100' OR '1'='1"_qs, {}}};
    for (const auto& [idnum, counts] : expected) {
        ward::Statement checklist(hospital.connection(), dialect.dischargeChecklist(u":id"_qs));
        checklist.bind(u":id"_qs, idnum).exec();
        if (counts.isEmpty()) {
            QVERIFY2(!checklist.next(), qPrintable(idnum));
            continue;
        }
        QVERIFY2(checklist.next(), qPrintable(idnum));
        const QList<int> got{checklist.value(u"FinalDiagnosisCount"_qs).toInt(), checklist.value(u"CourseCount"_qs).toInt(),
                             checklist.value(u"ProceduresCount"_qs).toInt(), checklist.value(u"Meds"_qs).toInt()};
        QCOMPARE(got, counts);
        // At most one checklist row for each admission.
        QVERIFY(!checklist.next());
    }
}

// The server stamp must be whole seconds, close to the local clock, and usable as a key. Rows are
// found again both by the raw value read back and by dialect.dateTimeValue of the parsed time.
void TestSchema::serverNowHasSecondPrecision() {
    WARD_FETCH_BACKEND(backend);
    TestHospital hospital(backend);
    const ward::SqlDialect& dialect = hospital.connection().dialect();
    const QString vitals = dialect.table(u"Station"_qs, u"tbNurseVitalSigns"_qs);
    hospital.exec(QStringLiteral("INSERT INTO %1 (IDNum, TransDate, Marker) VALUES ('A1', %2, 0)").arg(vitals, dialect.serverNow()));
    // The stamped row is found again by its own value, as an optimistic update keys it.
    ward::Statement read(hospital.connection(), QStringLiteral("SELECT TransDate FROM %1").arg(vitals));
    read.exec();
    QVERIFY(read.next());
    const QVariant stamped = read.value(0);
    // PostgreSQL gives back a QDateTime, while SQLite gives back text that is parsed in the
    // yyyy-MM-dd HH:mm:ss form.
    const QDateTime asTime = stamped.typeId() == QMetaType::QDateTime
                                 ? stamped.toDateTime()
                                 : QDateTime::fromString(stamped.toString(), u"yyyy-MM-dd HH:mm:ss"_qs);
    QVERIFY2(asTime.isValid(), qPrintable(stamped.toString()));
    QCOMPARE(asTime.time().msec(), 0);
    // Allows two minutes of drift between the server's clock and the test machine's clock.
    QVERIFY(qAbs(asTime.secsTo(QDateTime::currentDateTime())) < 120);
    QCOMPARE(hospital.count(QStringLiteral("SELECT count(*) FROM %1 WHERE TransDate = :t").arg(vitals), {{u":t"_qs, stamped}}), 1);
    QCOMPARE(hospital.count(QStringLiteral("SELECT count(*) FROM %1 WHERE TransDate = :t").arg(vitals),
                            {{u":t"_qs, dialect.dateTimeValue(asTime)}}),
             1);
}

// Loads the demo data and checks that it has the range of cases the ward screens must handle:
// enough patients, no duplicate hospital numbers, admissions over several years, every marker
// value, odd blood-pressure texts, and missing records.
void TestSchema::demoHospitalHasTheVarietyTheWardMeets() {
    WARD_FETCH_BACKEND(backend);
    TestHospital hospital(backend, true);
    const ward::SqlDialect& dialect = hospital.connection().dialect();
    const QString patients = dialect.table(u"Patient_Data"_qs, u"tbPatient"_qs);
    const QString master = dialect.table(u"Patient_Data"_qs, u"tbMaster"_qs);
    const QString vitals = dialect.table(u"Station"_qs, u"tbNurseVitalSigns"_qs);

    QVERIFY(hospital.count(u"SELECT count(*) FROM "_qs + master) >= 60);
    QVERIFY(hospital.count(u"SELECT count(*) FROM "_qs + patients) >= 150);
    // The count of distinct HospNum equals the row count, so no hospital number repeats in
    // tbMaster.
    QVERIFY(hospital.count(QStringLiteral("SELECT count(DISTINCT HospNum) FROM %1").arg(master)) ==
            hospital.count(u"SELECT count(*) FROM "_qs + master));
    // Admissions over several years.
    const QString first = hospital.scalar(QStringLiteral("SELECT min(AdmDate) FROM %1").arg(patients));
    const QString last = hospital.scalar(QStringLiteral("SELECT max(AdmDate) FROM %1").arg(patients));
    // Compares the year in the first four characters of the earliest and latest AdmDate; for
    // example, 2019 to 2023 gives 4, which passes.
    QVERIFY2(last.left(4).toInt() - first.left(4).toInt() >= 3, qPrintable(first + u" .. "_qs + last));

    // Each marker value and each BP text, whether well formed or not, must occur at least once.
    for (const char* marker : {"Marker = 0", "Marker = 1", "Marker = 2", "Marker IS NULL"})
        QVERIFY2(hospital.count(QStringLiteral("SELECT count(*) FROM %1 WHERE %2").arg(vitals, marker)) > 0, marker);
    for (const char* bp : {"120/80", "1200/80", "/80", "120/", "130/85/2", "normal"})
        QVERIFY2(hospital.count(QStringLiteral("SELECT count(*) FROM %1 WHERE BP = :bp").arg(vitals), {{u":bp"_qs, bp}}) > 0, bp);
    QVERIFY(hospital.count(QStringLiteral("SELECT count(*) FROM %1 WHERE BP IS NULL").arg(vitals)) > 0);
    // The doubled quote inside the literal is one apostrophe, so this counts last names that
    // contain one.
    QVERIFY(hospital.count(QStringLiteral("SELECT count(*) FROM %1 WHERE LastName LIKE '%''%'").arg(master)) > 0);

    // Admissions with and without history and nurse profile, and discharge records in every state.
    const QString history = dialect.table(u"Patient_Data"_qs, u"tbPatientHistory"_qs);
    const QString profile = dialect.table(u"Station"_qs, u"tbNurseProfile"_qs);
    // For both history and nurse profile, some admissions lack a row, but not every admission
    // does.
    for (const QString& absent : {history, profile}) {
        const int without = hospital.count(
            QStringLiteral("SELECT count(*) FROM %1 a WHERE NOT EXISTS (SELECT 1 FROM %2 h WHERE h.IDNum = a.IDNum)").arg(patients, absent));
        QVERIFY(without > 0);
        QVERIFY(without < hospital.count(u"SELECT count(*) FROM "_qs + patients));
    }
    // Every admission must have a checklist row. The first four columns of that row are read as
    // the counts: all four above zero marks the admission complete, and one to three marks it
    // partial. An admission with no discharge records counts as neither.
    ward::Statement admissions(hospital.connection(), u"SELECT IDNum FROM "_qs + patients);
    admissions.exec();
    int complete = 0, partial = 0;
    while (admissions.next()) {
        ward::Statement checklist(hospital.connection(), dialect.dischargeChecklist(u":id"_qs));
        checklist.bind(u":id"_qs, admissions.text(0)).exec();
        QVERIFY(checklist.next());
        int present = 0;
        for (int i = 0; i < 4; ++i) present += checklist.value(i).toInt() > 0 ? 1 : 0;
        complete += present == 4 ? 1 : 0;
        partial += present > 0 && present < 4 ? 1 : 0;
    }
    QVERIFY(complete > 0);
    QVERIFY(partial > 0);

    // Every patient's zip code resolves to a town and province.
    QCOMPARE(hospital.count(QStringLiteral("SELECT count(*) FROM %1 m LEFT JOIN %2 z ON z.ZipCode = m.ZipCode WHERE z.Town IS NULL")
                                .arg(master, dialect.table(u"Build_File"_qs, u"tbCoAddress"_qs))),
             0);
}

// Generates a main that runs TestSchema without creating a GUI application.
QTEST_GUILESS_MAIN(TestSchema)
#include "tst_schema.moc"
