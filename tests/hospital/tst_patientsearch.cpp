/*
 * Qt Test cases for the hospital patient search, run against SQLite and PostgreSQL test databases.
 * They validate typed admission numbers through modPublic::objPatientSearch, and drive the
 * frmPatientSearch window with scripted keys and clicks inside the modal that ValidateAdmission
 * opens. They also check the background search, the choice of match route, the tbPatientSearch
 * table against its source tables, and the indexes in the search plans. Each test builds a
 * TestHospital and seeds it with AddKnownAdmissions or the local fixture, opening a TestSession
 * where the global search object is used. Helpers in the anonymous namespaces read the listed
 * rows, run reference queries, capture plans and dump table rows for before-and-after comparison.
 */
#include "hospital/database/hospitaldatabase.h"
#include "hospital/database/postgresdialect.h"
#include "hospital/database/programrole.h"
#include "hospital/database/schemaversion.h"
#include "hospital/database/sqlitedialect.h"
#include "hospital/frmpatientsearch.h"
#include "hospital/patientcomponent.h"
#include "hospital/patientsearch.h"
#include "hospital/patientsearchquery.h"
#include "db/statement.h"
#include "hospital/backgroundsearch.h"
#include "hospitalfixture.h"
#include "base/error.h"
#include "startup/modpublic.h"
#include "startup/text.h"
#include "testseed.h"
#include "testsession.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QUuid>
#include <atomic>

using namespace ward;
using namespace ward::test;

using Member = std::function<QString(const AdmissionObject&)>;
// Registers the accessor type with Qt's meta-type system so a QTest data column can hold one
// lambda per row.
Q_DECLARE_METATYPE(Member)

namespace {
// A member whose value is missing reads as this marker in the tables below.
const QString kThrows = u"<Invalid use of Null>"_qs;

// Calls the accessor and turns only an InvalidUseOfNull error into kThrows, so a data table can
// expect a missing value as a plain string; any other error number is rethrown and fails the test
// instead of matching the marker.
QString read(const Member& member, const AdmissionObject& admission) {
    try {
        return member(admission);
    } catch (const Error& error) {
        if (error.number() != ErrorNumber::InvalidUseOfNull) throw;
        return kThrows;
    }
}

// Reads column 0 of each top-level row of lstAdmissions in display order; the tests compare it
// with lists of admission numbers.
QStringList listed(const hospital::frmPatientSearch& window) {
    QStringList numbers;
    for (int row = 0; row < window.lstAdmissions->topLevelItemCount(); ++row)
        numbers << window.lstAdmissions->topLevelItem(row)->text(0);
    return numbers;
}

// Patients whose names share beginnings in several cases, with admissions over three years
// (admission numbers in the order of their dates), some of them discharged.
void addSearchFixture(TestHospital& hospital) {
    // Ten patients whose fields overlap on purpose: H1x shares the prefix H1, h31 differs only in
    // case from H3, Santos is a last name of H20 and a first name of A1, Dela is both a last-name
    // start and H3's first name, and Li_ng holds a literal underscore next to Ling.
    const QList<QStringList> patients{
        {u"H10"_qs, u"Dela Cruz"_qs, u"Juan"_qs},   {u"H11"_qs, u"dela Paz"_qs, u"Maria"_qs},
        {u"H12"_qs, u"DELACRUZ"_qs, u"Jose"_qs},    {u"H20"_qs, u"Santos"_qs, u"Juana"_qs},
        {u"H21"_qs, u"Santiago"_qs, u"Ana"_qs},     {u"H3"_qs, u"Reyes"_qs, u"Dela"_qs},
        {u"h31"_qs, u"O'Brien"_qs, u"Pat"_qs},      {u"A1"_qs, u"Anders"_qs, u"Santos"_qs},
        {u"H40"_qs, u"Lim"_qs, u"Li_ng"_qs},        {u"H41"_qs, u"Lim"_qs, u"Ling"_qs},
    };
    for (const QStringList& patient : patients)
        hospital.exec(u"INSERT INTO Patient_Data.tbMaster (HospNum, LastName, FirstName) VALUES (:h, :l, :f)"_qs,
                      {{u":h"_qs, patient[0]}, {u":l"_qs, patient[1]}, {u":f"_qs, patient[2]}});
    const QDateTime first(QDate(2024, 1, 5), QTime(9, 0));
    // 36 admissions A1000 to A1035, each 31 days after the last, handed round-robin to the ten
    // patients by i % 10; e.g. i = 8, 18 and 28 give A1008, A1018 and A1028 to H40, and i = 5 to
    // 35 give A1005, A1015, A1025 and A1035 to H3.
    for (int i = 0; i < 36; ++i) {
        const QDateTime admitted = first.addDays(31 * i);
        // Every admission whose index divides by 3 (A1000, A1003, …) is discharged four days
        // later; the others get a null string, so they stay among the admitted patients listed for
        // empty text.
        const QVariant discharged = i % 3 == 0 ? hospital.connection().dialect().dateTimeValue(admitted.addDays(4))
                                               : QVariant(QMetaType(QMetaType::QString));
        hospital.exec(u"INSERT INTO Patient_Data.tbPatient (IDNum, HospNum, AdmDate, DischargeDate) VALUES (:id, :h, :d, :x)"_qs,
                      {{u":id"_qs, u"A%1"_qs.arg(1000 + i)},
                       {u":h"_qs, patients.at(i % patients.size()).at(0)},
                       {u":d"_qs, hospital.connection().dialect().dateTimeValue(admitted)},
                       {u":x"_qs, discharged}});
    }
    // An admission of a patient the master file does not know.
    hospital.exec(u"INSERT INTO Patient_Data.tbPatient (IDNum, HospNum, AdmDate) VALUES ('A2000', 'H99', :d)"_qs,
                  {{u":d"_qs, hospital.connection().dialect().dateTimeValue(first.addDays(-10))}});
}

// The search as it was before it was split by kind of match: one statement over every admission.
QStringList admissionsOfTheSingleStatement(TestHospital& hospital, const QString& text) {
    // Reference result used to check FindAdmissions, capped at 200 rows, which the fixture's 37
    // admissions never reach.
    const SqlDialect& dialect = hospital.connection().dialect();
    // Empty text lists only undischarged admissions; any other text drops that filter and ORs a
    // prefix test on four columns, so discharged admissions can match a typed text.
    QString where = u"a.DischargeDate IS NULL"_qs;
    if (!text.isEmpty())
        where = u"(%1 OR %2 OR %3 OR %4)"_qs.arg(dialect.beginsWith(u"m.LastName"_qs, u":last"_qs),
                                                 dialect.beginsWith(u"m.FirstName"_qs, u":first"_qs),
                                                 dialect.beginsWith(u"a.HospNum"_qs, u":hospnum"_qs),
                                                 dialect.beginsWith(u"a.IDNum"_qs, u":idnum"_qs));
    // The LEFT JOIN keeps A2000, whose H99 has no master row; its name columns are null, so it can
    // only match through HospNum or IDNum.
    Statement rows(hospital.connection(), u"SELECT a.IDNum FROM Patient_Data.tbPatient a"
                                          " LEFT JOIN Patient_Data.tbMaster m ON m.HospNum = a.HospNum"
                                          " WHERE %1 ORDER BY m.LastName, m.FirstName, a.AdmDate DESC %2"_qs
                                              .arg(where, dialect.limit(200)));
    // All four placeholders take the same LikePrefixPattern of the text, so one typed prefix is
    // tried against every column.
    if (!text.isEmpty())
        for (const QString& placeholder : {u":last"_qs, u":first"_qs, u":hospnum"_qs, u":idnum"_qs})
            rows.bind(placeholder, LikePrefixPattern(text));
    rows.exec();
    QStringList numbers;
    while (rows.next()) numbers << rows.text(0);
    return numbers;
}

// The plan the server chooses for `sql`, with the prefix written into it as a literal.
QString queryPlan(TestHospital& hospital, const QString& sql, const QString& prefix) {
    // Each of the four placeholder names is replaced textually by the quoted pattern, so the plan
    // is built for a known prefix rather than an unbound parameter.
    QString literal = sql;
    for (const QString& placeholder : {u":last"_qs, u":first"_qs, u":hospnum"_qs, u":idnum"_qs})
        literal.replace(placeholder, u"'%1'"_qs.arg(LikePrefixPattern(prefix)));
    const bool sqlite = hospital.backend() == Backend::SQLite;
    // On a table of a few rows PostgreSQL reads the table whatever the indexes; forbidding that
    // shows whether an index can serve the statement at all.
    try {
        if (!sqlite) Statement(hospital.connection(), u"SET enable_seqscan = off"_qs).exec();
        // SQLite is asked with EXPLAIN QUERY PLAN and PostgreSQL with plain EXPLAIN; the wording
        // of the two outputs differs, which the callers' index and scan checks allow for.
        Statement plan(hospital.connection(), (sqlite ? u"EXPLAIN QUERY PLAN "_qs : u"EXPLAIN "_qs) + literal);
        plan.exec();
        QStringList lines;
        while (plan.next()) lines << plan.text(sqlite ? 3 : 0);
        if (!sqlite) Statement(hospital.connection(), u"SET enable_seqscan = on"_qs).exec();
        return lines.join(u'\n');
    } catch (const Error& error) {
        // Any error comes back as the plan text, so the caller's contains checks fail and print
        // the error in their message.
        return error.description();
    }
}

// Each admission as the search lists it: as the search table holds it, and as the admissions and
// patients tables give it.
QPair<QStringList, QStringList> searchTableAndItsSource(TestHospital& hospital) {
    // Runs sql and turns each row's first seven columns into one '|'-joined string, so two row
    // sets can be compared as string lists.
    const auto rows = [&hospital](const QString& sql) {
        Statement query(hospital.connection(), sql);
        query.exec();
        QStringList found;
        while (query.next()) {
            QStringList row;
            for (int column = 0; column < 7; ++column) row << query.text(column);
            found << row.join(u'|');
        }
        return found;
    };
    // The same seven columns from the search table and from the admissions joined to patients,
    // both ordered by IDNum, so equal lists mean each admission's search row matches its source
    // row.
    return {rows(u"SELECT IDNum, HospNum, AdmDate, RoomID, LastName, FirstName, MiddleName FROM Patient_Data.tbPatientSearch"
                 " ORDER BY IDNum"_qs),
            rows(u"SELECT a.IDNum, a.HospNum, a.AdmDate, a.RoomID, m.LastName, m.FirstName, m.MiddleName FROM Patient_Data.tbPatient a"
                 " LEFT JOIN Patient_Data.tbMaster m ON m.HospNum = a.HospNum ORDER BY a.IDNum"_qs)};
}

// Flattens every column of every row of tbPatient and then tbMaster, ordered by their first
// column, into one string; comparing two calls shows whether any row changed.
QString rowsOf(TestHospital& hospital) {
    QStringList rows;
    for (const QString& table : {u"tbPatient"_qs, u"tbMaster"_qs}) {
        Statement query(hospital.connection(), u"SELECT * FROM Patient_Data.%1 ORDER BY 1"_qs.arg(table));
        query.exec();
        while (query.next())
            for (int column = 0; column < query.columns().size(); ++column) rows << query.text(column);
    }
    return rows.join(u'|');
}
} // namespace

// The patient-search and patient components on a hospital database.
class tst_PatientSearch : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs each private slot as a test; a slot named X_data fills the rows that X then
    // runs once each.
    void admissionMembers_data();
    void admissionMembers();
    void unknownAdmissionIsRefused_data();
    void unknownAdmissionIsRefused();
    void searchWindowPicksAnAdmission_data();
    void searchWindowPicksAnAdmission();
    void cancelledSearchChoosesNothing();
    void searchWaitsForAPauseInTyping();
    void typingEndsWithTheListOfTheLastText_data() { AddBackendRows(); }
    void typingEndsWithTheListOfTheLastText();
    void onlyTheNewestSearchIsAnswered();
    void failedSearchIsToldAndListsNothing();
    void searchFindsTheRowsOfTheSingleStatement_data();
    void searchFindsTheRowsOfTheSingleStatement();
    void searchKeepsTheNewestAdmissions_data() { AddBackendRows(); }
    void searchKeepsTheNewestAdmissions();
    void searchTableFollowsTheAdmissionsAndPatients_data();
    void searchTableFollowsTheAdmissionsAndPatients();
    void roleGrantedBeforeTheSearchTableStillSearches();
    void routesFollowTheCountOfMatches_data() { AddBackendRows(); }
    void routesFollowTheCountOfMatches();
    void searchRunsThroughIndexesAddedToAnExistingDatabase_data() { AddBackendRows(); }
    void searchRunsThroughIndexesAddedToAnExistingDatabase();
    void demoAdmissionsAnswerTheHeader();
    void initConnectionNeedsTheSessionConnection();
    void patientComponentOpensAnAdmission();
};

void tst_PatientSearch::admissionMembers_data() {
    QTest::addColumn<Backend>("backend");
    QTest::addColumn<Member>("member");
    // The expected value of a member for the fully recorded A100 and, in the next column, for the
    // sparse A200.
    QTest::addColumn<QString>("fullyRecorded"); // A100
    QTest::addColumn<QString>("sparse");        // A200

    // Each entry names a member, gives an accessor for it and its values on A100 and A200; kThrows
    // marks a member that raises InvalidUseOfNull on the sparse record, while QString() marks one
    // that reads as empty text.
    const QList<std::tuple<const char*, Member, QString, QString>> members{
        {"IDNumber", [](const AdmissionObject& a) { return a.IDNumber(); }, u"A100"_qs, u"A200"_qs},
        {"HospitalNumber", [](const AdmissionObject& a) { return a.HospitalNumber(); }, u"H1"_qs, u"H2"_qs},
        {"Age", [](const AdmissionObject& a) { return a.Age(); }, u"45"_qs, kThrows},
        {"Room.RoomID", [](const AdmissionObject& a) { return a.Room().RoomID(); }, u"305-A"_qs, kThrows},
        {"History.AdmittingDiagnosis", [](const AdmissionObject& a) { return a.History().AdmittingDiagnosis(); },
         u"CAP"_qs, u"Fracture"_qs},
        {"History.ChiefComplaint", [](const AdmissionObject& a) { return a.History().ChiefComplaint(); },
         u"Cough and fever"_qs, u"Fall"_qs},
        {"History.AdmittingImpression", [](const AdmissionObject& a) { return a.History().AdmittingImpression(); },
         u"Community-acquired pneumonia"_qs, QString()},
        {"History.CourseWard", [](const AdmissionObject& a) { return a.History().CourseWard(); }, u"Improving"_qs,
         QString()},
        {"Patient.lastname", [](const AdmissionObject& a) { return a.Patient().lastname(); }, u"Dela Cruz"_qs,
         u"O'Brien"_qs},
        {"Patient.FirstName", [](const AdmissionObject& a) { return a.Patient().FirstName(); }, u"Juan"_qs, u"Ana"_qs},
        {"Patient.MiddleName", [](const AdmissionObject& a) { return a.Patient().MiddleName(); }, u"Santos"_qs,
         kThrows},
        {"Patient.CivilStatus", [](const AdmissionObject& a) { return a.Patient().CivilStatus().Description(); },
         u"Single"_qs, kThrows},
        {"Patient.Nationality", [](const AdmissionObject& a) { return a.Patient().Nationality().Description(); },
         u"Filipino"_qs, kThrows},
        {"Patient.Religion", [](const AdmissionObject& a) { return a.Patient().Religion().Description(); },
         u"Roman Catholic"_qs, kThrows},
        {"Patient.Address", [](const AdmissionObject& a) { return a.Patient().Address().CompleteAddress(); },
         u"12 Mabini St., Barangay 5, Ermita, Metro Manila"_qs, kThrows},
    };
    // Crosses every member with both backends, giving row names such as "sqlite Age".
    for (const auto& [backend, backendName] : {std::pair{Backend::SQLite, "sqlite"}, std::pair{Backend::PostgreSQL, "postgresql"}})
        for (const auto& [name, member, fullyRecorded, sparse] : members)
            QTest::addRow("%s %s", backendName, name) << backend << member << fullyRecorded << sparse;
}

void tst_PatientSearch::admissionMembers() {
    WARD_FETCH_BACKEND(backend);
    QFETCH(Member, member);
    QFETCH(QString, fullyRecorded);
    QFETCH(QString, sparse);
    TestHospital hospital(backend);
    AddKnownAdmissions(hospital);
    TestSession session(hospital);
    ScriptedMessageBoxes boxes;
    auto& search = *modPublic::objPatientSearch;

    // Blanks around a typed number are not part of it.
    QVERIFY(search.ValidateAdmission(u" A100 "_qs));
    // Admission() answers for the admission last validated, so each read follows its own
    // ValidateAdmission call.
    QCOMPARE(read(member, search.Admission()), fullyRecorded);
    QVERIFY(search.ValidateAdmission(u"A200"_qs));
    QCOMPARE(read(member, search.Admission()), sparse);
    // Neither lookup raised a message box.
    QVERIFY(boxes.boxes().isEmpty());
}

void tst_PatientSearch::unknownAdmissionIsRefused_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("repeated"); // what the message repeats of it
    QTest::newRow("unknown number") << u"A999"_qs << u"A999"_qs;
    // A quote and an OR clause inside the typed text must find no admission and come back in the
    // message unchanged.
    QTest::newRow("quote in the number") << u"A100' OR '1'='1"_qs << u"A100' OR '1'='1"_qs;
    QTest::newRow("a prefix is not a number") << u"A1"_qs << u"A1"_qs;
    QTest::newRow("forty characters stay whole") << QString(40, u'7') << QString(40, u'7');
    // A pasted megabyte is repeated as its first forty characters followed by an ellipsis
    // (U+2026), while exactly forty stay whole.
    QTest::newRow("a megabyte pasted is cut") << QString(1 << 20, u'7') << QString(40, u'7') + QChar(0x2026);
}

void tst_PatientSearch::unknownAdmissionIsRefused() {
    QFETCH(QString, typed);
    QFETCH(QString, repeated);
    TestHospital hospital(Backend::SQLite);
    AddKnownAdmissions(hospital);
    TestSession session(hospital);
    ScriptedMessageBoxes boxes;
    auto& search = *modPublic::objPatientSearch;
    // An admission is chosen first so the final check shows that a refused number also drops the
    // earlier choice.
    QVERIFY(search.ValidateAdmission(u"A100"_qs));

    QVERIFY(!search.ValidateAdmission(typed));

    QCOMPARE(boxes.texts(), QStringList{u"There is no admission with the number \"%1\"."_qs.arg(repeated)});
    // The admission chosen before is gone, so nothing of it can be shown for the refused number.
    QVERIFY_THROWS_EXCEPTION(Error, search.Admission());
}

void tst_PatientSearch::searchWindowPicksAnAdmission_data() {
    QTest::addColumn<QString>("find");
    QTest::addColumn<QStringList>("listed");
    // Row to pick in the list, or -1 to close the window with Escape and choose nothing.
    QTest::addColumn<int>("pickRow");
    QTest::addColumn<QString>("pickBy");
    // Empty text lists the undischarged admissions, newest first.
    QTest::newRow("admitted patients, newest first, Enter") << QString() << QStringList{u"A200"_qs, u"A100"_qs} << 1
                                                            << u"enter"_qs;
    QTest::newRow("last name, double-click") << u"dela"_qs << QStringList{u"A100"_qs, u"A300"_qs} << 1
                                             << u"double-click"_qs;
    QTest::newRow("name with apostrophe, Select") << u"O'Br"_qs << QStringList{u"A200"_qs} << 0 << u"select"_qs;
    QTest::newRow("first name") << u"ana"_qs << QStringList{u"A200"_qs} << 0 << u"enter"_qs;
    QTest::newRow("hospital number") << u"H2"_qs << QStringList{u"A200"_qs} << 0 << u"enter"_qs;
    QTest::newRow("admission number") << u"A3"_qs << QStringList{u"A300"_qs} << 0 << u"enter"_qs;
    // A typed % is matched as a character, so it finds nothing instead of every admission.
    QTest::newRow("wildcard is a character") << u"%"_qs << QStringList{} << -1 << QString();
}

void tst_PatientSearch::searchWindowPicksAnAdmission() {
    QFETCH(QString, find);
    QFETCH(QStringList, listed);
    QFETCH(int, pickRow);
    QFETCH(QString, pickBy);
    TestHospital hospital(Backend::SQLite);
    AddKnownAdmissions(hospital);
    TestSession session(hospital);
    ScriptedMessageBoxes boxes;
    QStringList seen;
    bool searched = false;
    // The callback gets the dialog that ValidateAdmission opens, acts in it, and returns its
    // result.
    ScriptedModals modals([&](QDialog& dialog) {
        auto& window = dynamic_cast<hospital::frmPatientSearch&>(dialog);
        QTest::keyClicks(window.txtFind, find);
        // qWaitFor keeps processing events until the search ends or its timeout passes; the
        // returned flag records whether it ended.
        searched = QTest::qWaitFor([&window] { return !window.isSearching(); });
        seen = ::listed(window);
        // A negative row closes the window with Escape, so ValidateAdmission must return false.
        if (pickRow < 0) {
            QTest::keyClick(&window, Qt::Key_Escape);
            return window.result();
        }
        QTreeWidgetItem* item = window.lstAdmissions->topLevelItem(pickRow);
        window.lstAdmissions->setCurrentItem(item);
        if (pickBy == u"enter") {
            QTest::keyClick(window.lstAdmissions, Qt::Key_Return);
        } else if (pickBy == u"double-click") {
            // The point inside the picked row where both clicks land, in viewport coordinates.
            const QPoint centre = window.lstAdmissions->visualItemRect(item).center();
            // A double-click arrives as a click followed by the double-click event.
            QTest::mouseClick(window.lstAdmissions->viewport(), Qt::LeftButton, {}, centre);
            QTest::mouseDClick(window.lstAdmissions->viewport(), Qt::LeftButton, {}, centre);
        } else {
            QTest::mouseClick(window.cmdSelect, Qt::LeftButton);
        }
        return window.result();
    });

    // Empty text opens the search window rather than looking a number up; modals.shown() then
    // counts that one window.
    const bool chosen = modPublic::objPatientSearch->ValidateAdmission(QString());

    QCOMPARE(modals.shown(), 1);
    QVERIFY(searched);
    QCOMPARE(seen, listed);
    // An admission is chosen only when a row was picked, and it is the admission listed on that
    // row.
    QCOMPARE(chosen, pickRow >= 0);
    if (chosen) QCOMPARE(modPublic::objPatientSearch->Admission().IDNumber(), listed.at(pickRow));
    QVERIFY(boxes.boxes().isEmpty());
}

void tst_PatientSearch::cancelledSearchChoosesNothing() {
    TestHospital hospital(Backend::SQLite);
    AddKnownAdmissions(hospital);
    TestSession session(hospital);
    ScriptedMessageBoxes boxes;
    auto& search = *modPublic::objPatientSearch;
    QVERIFY(search.ValidateAdmission(u"A100"_qs));
    ScriptedModals modals([](QDialog& dialog) {
        QTest::mouseClick(dynamic_cast<hospital::frmPatientSearch&>(dialog).cmdCancel, Qt::LeftButton);
        return dialog.result();
    });

    // Text of blanks only opens the window like empty text does; cancelling there returns false.
    QVERIFY(!search.ValidateAdmission(u"   "_qs));

    QCOMPARE(modals.shown(), 1);
    QVERIFY(boxes.boxes().isEmpty());
    // Cancelling also drops A100, chosen before, instead of keeping it.
    QVERIFY_THROWS_EXCEPTION(Error, search.Admission());
}

// Keys typed without a pause search once, after the pause; Enter before it picks from what was typed.
void tst_PatientSearch::searchWaitsForAPauseInTyping() {
    TestHospital hospital(Backend::SQLite);
    AddKnownAdmissions(hospital);
    TestSession session(hospital);
    ScriptedMessageBoxes boxes;
    QStringList whileTyping;
    bool pendingWhileTyping = false;
    bool searched = false;
    QStringList afterPause;
    ScriptedModals modals([&](QDialog& dialog) {
        auto& window = dynamic_cast<hospital::frmPatientSearch&>(dialog);
        QTest::keyClicks(window.txtFind, u"dela"_qs);
        // Read straight after the keys, before the typing pause has passed.
        whileTyping = ::listed(window);
        // A search is already pending for the typed text, though the list has not yet changed.
        pendingWhileTyping = window.isSearching();
        searched = QTest::qWaitFor([&window] { return !window.isSearching(); });
        afterPause = ::listed(window);
        window.txtFind->clear();
        QTest::keyClicks(window.txtFind, u"A3"_qs);
        // Enter comes at once, with no wait after typing A3; the chosen A300 shows it picks from
        // the typed text, not from the list shown for dela.
        QTest::keyClick(window.txtFind, Qt::Key_Return);
        return window.result();
    });

    QVERIFY(modPublic::objPatientSearch->ValidateAdmission(QString()));

    QVERIFY(pendingWhileTyping);
    QVERIFY(searched);
    QCOMPARE(whileTyping, (QStringList{u"A200"_qs, u"A100"_qs})); // still the admitted patients
    QCOMPARE(afterPause, (QStringList{u"A100"_qs, u"A300"_qs}));
    QCOMPARE(modPublic::objPatientSearch->Admission().IDNumber(), u"A300"_qs);
    QVERIFY(boxes.boxes().isEmpty());
}

namespace {
// The list the window should end with for text: the direct FindAdmissions result for the trimmed
// text, capped at the window's kMaxRows.
QStringList admissionsFor(TestHospital& hospital, const QString& text) {
    QStringList numbers;
    for (const hospital::FoundAdmission& admission :
         hospital::FindAdmissions(hospital.connection(), TrimSpaces(text), hospital::frmPatientSearch::kMaxRows))
        numbers << admission.admissionNumber;
    return numbers;
}

// Holds a search up for `milliseconds` with a statement of the server's, which a cancel stops.
void runFor(const DbConnection& connection, int milliseconds) {
    // On SQLite a recursive count of milliseconds × 2000 rows keeps the statement busy (400 ms
    // gives 800,000 rows, so the time taken depends on the machine); on PostgreSQL pg_sleep takes
    // seconds, so 400 becomes 0.4.
    if (connection.dialect().name() == u"sqlite")
        connection.run(u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < :rows) SELECT count(*) FROM n"_qs,
                       {{u":rows"_qs, milliseconds * 2000}});
    else
        connection.run(u"SELECT pg_sleep(:seconds)"_qs, {{u":seconds"_qs, milliseconds / 1000.0}});
}
} // namespace

// Keys, backspaces and pauses shorter and longer than the typing pause, with searches held up on
// purpose for up to 400 ms: however searches overtake, end or are called off, the window ends
// showing the list of the text in the box and keeps it, and Enter typed while a search runs picks
// from what was typed.
void tst_PatientSearch::typingEndsWithTheListOfTheLastText() {
    WARD_FETCH_BACKEND(backend);
    TestHospital hospital(backend);
    addSearchFixture(hospital);
    TestSession session(hospital);
    ScriptedMessageBoxes boxes;
    // One seed drives the key sequence and the per-search delays; replay carries it into each
    // failure message so the run can be repeated.
    const quint32 seed = TestSeed();
    const QByteArray replay = "WARD_TEST_SEED=" + QByteArray::number(seed);
    QRandomGenerator random(seed);
    // Both counters are atomic because the hook updating them may run on a different thread from
    // the test.
    std::atomic<int> searches{0};
    std::atomic<int> calledOff{0};
    QString lastText;
    QStringList shownLast;
    QString failure;
    ScriptedModals modals([&](QDialog& dialog) {
        auto& window = dynamic_cast<hospital::frmPatientSearch&>(dialog);
        window.backgroundSearch().setBeforeEachSearch([&searches, &calledOff, seed](const DbConnection& connection) {
            // One search in four outlasts any pause typed, so that the next key finds it running.
            const int search = searches++;
            // Searches 0, 4, 8, … hold for 400 ms; the others draw up to 149 ms from a generator
            // seeded with seed + search, so search 5 always gets the delay of
            // QRandomGenerator(seed + 5) for a given seed, whatever the thread timing.
            const int milliseconds = search % 4 == 0 ? 400 : static_cast<int>(QRandomGenerator(seed + search).bounded(150));
            try {
                runFor(connection, milliseconds);
            } catch (const Error& error) {
                // A cancelled statement is counted and then rethrown, so the search still ends as
                // cancelled.
                if (error.number() == ErrorNumber::Cancelled) ++calledOff;
                throw;
            }
        });
        // Characters drawn from the fixture's names and numbers, plus a quote and a blank, so
        // typed texts often match something.
        const QString keys = u"delasntojuAH13' "_qs;
        constexpr int kRounds = 20;
        for (int round = 0; round < kRounds && failure.isEmpty(); ++round) {
            // Each round takes 3 to 11 steps, since bounded's upper limit is exclusive.
            for (int step = random.bounded(3, 12); step > 0; --step) {
                // Of the draws 0–99, 60 type a key, 20 press Backspace, 10 pause for less than the
                // typing pause and 10 pause from the typing pause up to 159 ms.
                const int what = random.bounded(100);
                if (what < 60) QTest::keyClick(window.txtFind, keys.at(random.bounded(keys.size())).toLatin1());
                else if (what < 80) QTest::keyClick(window.txtFind, Qt::Key_Backspace);
                else if (what < 90) QTest::qWait(random.bounded(hospital::frmPatientSearch::kTypingPauseMs));
                else QTest::qWait(random.bounded(hospital::frmPatientSearch::kTypingPauseMs, 160));
            }
            lastText = window.txtFind->text();
            if (round == kRounds - 1) {
                // Enter at once, often while the last text's search still runs.
                QTest::keyClick(window.txtFind, Qt::Key_Return);
                shownLast = ::listed(window);
                // Enter may already have closed the window with a choice; Escape is sent only when
                // it stayed open.
                if (window.isVisible()) QTest::keyClick(&window, Qt::Key_Escape);
                break;
            }
            // A search that has not ended within 20 s stops the rounds with a failure that names
            // the text.
            if (!QTest::qWaitFor([&window] { return !window.isSearching(); }, 20000)) {
                failure = u"the search for '%1' never ended"_qs.arg(lastText);
                break;
            }
            // Answers still on their way must not replace the list.
            QTest::qWait(random.bounded(60));
            // After each round the list must equal the direct result for the text in the box,
            // whatever searches overtook or were cancelled.
            const QStringList expected = admissionsFor(hospital, lastText);
            if (::listed(window) != expected)
                failure = u"round %1: '%2' lists %3 instead of %4"_qs.arg(round).arg(lastText, ::listed(window).join(u','),
                                                                              expected.join(u','));
        }
        return window.result();
    });

    const bool chosen = modPublic::objPatientSearch->ValidateAdmission(QString());

    QVERIFY2(failure.isEmpty(), qPrintable(failure + u" "_qs + QString::fromLatin1(replay)));
    const QStringList expected = admissionsFor(hospital, lastText);
    QVERIFY2(shownLast == expected, replay.constData());
    // Enter chooses only when the last text lists something, and then its first row; on an empty
    // list it shows the one message checked below.
    QCOMPARE(chosen, !expected.isEmpty());
    if (chosen) {
        QCOMPARE(modPublic::objPatientSearch->Admission().IDNumber(), expected.first());
        QVERIFY(boxes.boxes().isEmpty());
    } else {
        QCOMPARE(boxes.texts(), QStringList{u"Choose an admission from the list first."_qs});
    }
    // Searches were called off while their statement ran, and none of that was told to the nurse.
    QVERIFY2(calledOff > 0, replay.constData());
}

// Searches that ended while a newer one was asked for are not handed on: only the newest, once,
// with its own admissions; a failing search is told.
void tst_PatientSearch::onlyTheNewestSearchIsAnswered() {
    TestHospital hospital(Backend::SQLite);
    addSearchFixture(hospital);
    // A search built outside any window, on the hospital's connection opener and the window's row
    // limit.
    hospital::BackgroundSearch search(hospital.connection().opener(), hospital::frmPatientSearch::kMaxRows);
    QList<std::pair<QString, QStringList>> answers;
    QStringList failures;
    connect(&search, &hospital::BackgroundSearch::found, this,
            [&answers](const QString& text, const QVector<hospital::FoundAdmission>& admissions) {
                QStringList numbers;
                for (const hospital::FoundAdmission& admission : admissions) numbers << admission.admissionNumber;
                answers.append({text, numbers});
            });
    connect(&search, &hospital::BackgroundSearch::failed, this,
            [&failures](const QString& text, const Error&) { failures << text; });

    // The windows' thread busy while the older searches end: their answers wait in its queue.
    for (const QString& text : {u"d"_qs, u"de"_qs, u"san"_qs}) {
        search.search(text);
        QThread::msleep(300);
    }
    // Once nothing is pending, 200 ms more gives any answer still queued time to arrive before the
    // answers are counted.
    QVERIFY(QTest::qWaitFor([&search] { return !search.pending(); }));
    QTest::qWait(200);

    QCOMPARE(answers.size(), 1);
    QCOMPARE(answers.first().first, u"san"_qs);
    // The one answer is for the newest text, and its rows equal the direct result for that text.
    QCOMPARE(answers.first().second, admissionsFor(hospital, u"san"_qs));
    QVERIFY(failures.isEmpty());

    // The hook queries a table that does not exist, so the next search fails in it.
    search.setBeforeEachSearch([](const DbConnection& connection) { connection.run(u"SELECT * FROM NoSuchTable"_qs, {}); });
    search.search(u"dela"_qs);
    QVERIFY(QTest::qWaitFor([&search] { return !search.pending(); }));
    QCOMPARE(failures, QStringList{u"dela"_qs});
    // A failed search adds a failure and no answer.
    QCOMPARE(answers.size(), 1);
}

// A search that fails is told as any failure is, and the list of the text before does not stay
// standing for the text in the box.
void tst_PatientSearch::failedSearchIsToldAndListsNothing() {
    TestHospital hospital(Backend::SQLite);
    AddKnownAdmissions(hospital);
    TestSession session(hospital);
    ScriptedMessageBoxes boxes;
    QStringList listedBefore;
    QStringList listedAfter;
    bool ended = false;
    ScriptedModals modals([&](QDialog& dialog) {
        auto& window = dynamic_cast<hospital::frmPatientSearch&>(dialog);
        listedBefore = ::listed(window);
        window.backgroundSearch().setBeforeEachSearch(
            [](const DbConnection& connection) { connection.run(u"SELECT * FROM NoSuchTable"_qs, {}); });
        QTest::keyClicks(window.txtFind, u"dela"_qs);
        ended = QTest::qWaitFor([&window] { return !window.isSearching(); });
        listedAfter = ::listed(window);
        QTest::keyClick(&window, Qt::Key_Escape);
        return window.result();
    });

    QVERIFY(!modPublic::objPatientSearch->ValidateAdmission(QString()));

    QVERIFY(ended);
    // Before any typing the window lists the undischarged admissions.
    QCOMPARE(listedBefore, (QStringList{u"A200"_qs, u"A100"_qs}));
    // After the failure the list is empty, not the one for the earlier text.
    QVERIFY(listedAfter.isEmpty());
    QCOMPARE(boxes.boxes().size(), 1);
    // The one message box carries the database error, which names the missing table.
    QVERIFY2(boxes.texts().first().contains(u"NoSuchTable"_qs), qPrintable(boxes.texts().first()));
}

void tst_PatientSearch::searchFindsTheRowsOfTheSingleStatement_data() {
    QTest::addColumn<Backend>("backend");
    QTest::addColumn<QString>("text");
    // Empty text, case differences, a blank inside the text, hospital-number and admission-number
    // prefixes, lowercase h3 against H3 and h31, the wildcards % and _, quotes, an OR clause and a
    // text that matches nothing.
    for (auto [name, backend] : {std::pair{"sqlite", Backend::SQLite}, std::pair{"postgresql", Backend::PostgreSQL}})
        for (const QString& text : {QString(), u"d"_qs, u"DELA"_qs, u"dela c"_qs, u"Santos"_qs, u"san"_qs, u"ju"_qs,
                                    u"H1"_qs, u"h3"_qs, u"A1"_qs, u"a100"_qs, u"A2000"_qs, u"O'B"_qs, u"li_"_qs,
                                    u"%"_qs, u"x' OR 'a'='a"_qs, u"zzz"_qs})
            QTest::addRow("%s: '%s'", name, qPrintable(text)) << backend << text;
}

// Every kind of match still finds what the single statement found, by whichever route its matches
// are found; only the order is now newest first.
void tst_PatientSearch::searchFindsTheRowsOfTheSingleStatement() {
    WARD_FETCH_BACKEND(backend);
    QFETCH(QString, text);
    TestHospital hospital(backend);
    addSearchFixture(hospital);
    QStringList expected = admissionsOfTheSingleStatement(hospital, text);
    expected.sort();

    using hospital::MatchRoute;
    // An empty route lets FindAdmissions choose; the other two force each route, and all three
    // must agree.
    for (const std::optional<MatchRoute> route : {std::optional<MatchRoute>(), std::optional(MatchRoute::ThroughMatches),
                                                  std::optional(MatchRoute::NewestFirst)}) {
        const QVector<hospital::FoundAdmission> found = hospital::FindAdmissions(hospital.connection(), text, 200, route);

        QStringList numbers;
        for (const hospital::FoundAdmission& admission : found) numbers << admission.admissionNumber;
        QStringList sortedNumbers = numbers;
        sortedNumbers.sort();
        QCOMPARE(sortedNumbers, expected);
        // The fixture numbers admissions in the order of their dates; A2000 is the oldest.
        QStringList newestFirst = sortedNumbers;
        // Orders by the number after the first letter, with A2000 taken as 0 because it is the
        // oldest; e.g. A1035 comes before A1007, and A2000 last.
        std::sort(newestFirst.begin(), newestFirst.end(), [](const QString& a, const QString& b) {
            return (a == u"A2000"_qs ? 0 : a.mid(1).toInt()) > (b == u"A2000"_qs ? 0 : b.mid(1).toInt());
        });
        QCOMPARE(numbers, newestFirst);
    }
}

void tst_PatientSearch::searchKeepsTheNewestAdmissions() {
    WARD_FETCH_BACKEND(backend);
    TestHospital hospital(backend);
    hospital.exec(u"INSERT INTO Patient_Data.tbMaster (HospNum, LastName, FirstName) VALUES ('H1', 'Santos', 'Ana')"_qs);
    const QDateTime first(QDate(2020, 1, 1), QTime(8, 0));
    // 230 admissions of one patient, A5000 to A5229, one a day, so their numbers follow their
    // dates.
    for (int i = 0; i < 230; ++i)
        hospital.exec(u"INSERT INTO Patient_Data.tbPatient (IDNum, HospNum, AdmDate) VALUES (:id, 'H1', :d)"_qs,
                      {{u":id"_qs, u"A%1"_qs.arg(5000 + i)},
                       {u":d"_qs, hospital.connection().dialect().dateTimeValue(first.addDays(i))}});

    using hospital::MatchRoute;
    for (const std::optional<MatchRoute> route : {std::optional<MatchRoute>(), std::optional(MatchRoute::ThroughMatches),
                                                  std::optional(MatchRoute::NewestFirst)}) {
        const QVector<hospital::FoundAdmission> found = hospital::FindAdmissions(hospital.connection(), u"sant"_qs, 200, route);

        // With a limit of 200 every route keeps the newest: A5229 down to A5030, since 229 − 199 =
        // 30.
        QCOMPARE(found.size(), 200);
        QCOMPARE(found.first().admissionNumber, u"A5229"_qs);
        QCOMPARE(found.last().admissionNumber, u"A5030"_qs);
    }
}

void tst_PatientSearch::searchTableFollowsTheAdmissionsAndPatients_data() {
    QTest::addColumn<Backend>("backend");
    QTest::addColumn<QStringList>("changes");
    // Admission numbers joined by spaces; empty when nothing matches.
    QTest::addColumn<QString>("found"); // by the search for "ros", newest first
    // Expected lists follow the fixture's round-robin: H3 holds A1005, A1015, A1025 and A1035, and
    // H40 holds A1008, A1018 and A1028. A renamed H40 that no longer owns its admissions (HospNum
    // H77) matches nothing. An admission whose date is set to NULL lists after the dated ones.
    // Middle names and rooms are not searched, but the table comparison still checks that they are
    // copied.
    const QList<std::tuple<const char*, QStringList, QString>> cases{
        {"admission of a known patient added", {u"INSERT INTO Patient_Data.tbPatient (IDNum, HospNum, AdmDate) VALUES ('A3000', 'H20', NULL)"_qs}, QString()},
        {"patient added after the admission",
         {u"INSERT INTO Patient_Data.tbMaster (HospNum, LastName, FirstName) VALUES ('H99', 'Rosales', 'Ana')"_qs}, u"A2000"_qs},
        {"patient renamed", {u"UPDATE Patient_Data.tbMaster SET LastName = 'Rosario' WHERE HospNum = 'H3'"_qs},
         u"A1035 A1025 A1015 A1005"_qs},
        {"first name changed", {u"UPDATE Patient_Data.tbMaster SET FirstName = 'Rosa' WHERE HospNum = 'H40'"_qs},
         u"A1028 A1018 A1008"_qs},
        {"patient's number changed", {u"UPDATE Patient_Data.tbMaster SET HospNum = 'H77', FirstName = 'Rose' WHERE HospNum = 'H40'"_qs},
         QString()},
        {"patient removed",
         {u"UPDATE Patient_Data.tbMaster SET FirstName = 'Rosa' WHERE HospNum = 'H40'"_qs,
          u"DELETE FROM Patient_Data.tbMaster WHERE HospNum = 'H40'"_qs},
         QString()},
        {"admission moved to another patient",
         {u"UPDATE Patient_Data.tbMaster SET FirstName = 'Rosa' WHERE HospNum = 'H40'"_qs,
          u"UPDATE Patient_Data.tbPatient SET HospNum = 'H41' WHERE IDNum = 'A1018'"_qs},
         u"A1028 A1008"_qs},
        {"admission dated again and renumbered",
         {u"UPDATE Patient_Data.tbMaster SET FirstName = 'Rosa' WHERE HospNum = 'H40'"_qs,
          u"UPDATE Patient_Data.tbPatient SET AdmDate = NULL WHERE IDNum = 'A1028'"_qs,
          u"UPDATE Patient_Data.tbPatient SET IDNum = 'A1108' WHERE IDNum = 'A1008'"_qs},
         u"A1018 A1108 A1028"_qs},
        {"admission removed",
         {u"UPDATE Patient_Data.tbMaster SET FirstName = 'Rosa' WHERE HospNum = 'H40'"_qs,
          u"DELETE FROM Patient_Data.tbPatient WHERE IDNum = 'A1018'"_qs},
         u"A1028 A1008"_qs},
        {"middle names and rooms changed",
         {u"UPDATE Patient_Data.tbMaster SET MiddleName = 'Rosas'"_qs, u"UPDATE Patient_Data.tbPatient SET RoomID = '101'"_qs},
         QString()},
    };
    for (auto [backendName, backend] : {std::pair{"sqlite", Backend::SQLite}, std::pair{"postgresql", Backend::PostgreSQL}})
        for (const auto& [name, changes, found] : cases)
            QTest::addRow("%s: %s", backendName, name) << backend << changes << found;
}

// Whoever writes the admissions and patients, the search finds them by their names and dates as
// they are now, by either route.
void tst_PatientSearch::searchTableFollowsTheAdmissionsAndPatients() {
    WARD_FETCH_BACKEND(backend);
    QFETCH(QStringList, changes);
    QFETCH(QString, found);
    TestHospital hospital(backend);
    addSearchFixture(hospital);

    // Changes are written straight into the source tables; the search table must follow them
    // without any other step.
    for (const QString& change : changes) hospital.exec(change);

    const auto [held, source] = searchTableAndItsSource(hospital);
    // Every admission's search row equals its source row after the changes.
    QCOMPARE(held, source);
    // One search row per admission, including A2000, which has no patient row.
    QCOMPARE(held.size(), hospital.scalar(u"SELECT count(*) FROM Patient_Data.tbPatient"_qs).toInt());
    using hospital::MatchRoute;
    for (const MatchRoute route : {MatchRoute::ThroughMatches, MatchRoute::NewestFirst}) {
        QStringList numbers;
        for (const hospital::FoundAdmission& admission : hospital::FindAdmissions(hospital.connection(), u"ros"_qs, 200, route))
            numbers << admission.admissionNumber;
        QCOMPARE(numbers.join(u' '), found);
    }
}

// A program role granted on a database older than the search table reads it after the upgrade,
// and may not write it (only the triggers do).
void tst_PatientSearch::roleGrantedBeforeTheSearchTableStillSearches() {
    if (!TestHospital::postgresAvailable()) QSKIP("No PostgreSQL test server (run through test.sh)");
    TestHospital hospital(Backend::PostgreSQL);
    addSearchFixture(hospital);
    // A fresh role name and password each run; Id128 gives hex digits only, so both fit unquoted
    // and inside quotes in the statement below.
    const QString role = u"ward_search_"_qs + QUuid::createUuid().toString(QUuid::Id128).left(10);
    const QString password = QUuid::createUuid().toString(QUuid::Id128);
    hospital.connection().execute(u"CREATE ROLE %1 LOGIN PASSWORD '%2'"_qs.arg(role, password));
    hospital::GrantProgramRole(hospital.connection(), role, true);
    // The database as it was before the step that brought the table: the role knows nothing of it.
    const auto step = std::find_if(hospital::SchemaSteps().cbegin(), hospital::SchemaSteps().cend(),
                                   [](const hospital::SchemaStep& s) { return s.description.contains(u"tbPatientSearch"_qs); });
    QVERIFY(step != hospital::SchemaSteps().cend());
    // The role loses every right on the search table and the version rows from that step on are
    // removed, so the database reads as one older than the table, with a role granted before it.
    hospital.connection().execute(u"REVOKE ALL ON Patient_Data.tbPatientSearch FROM %1"_qs.arg(role));
    hospital.exec(u"DELETE FROM Build_File.tbSchemaVersion WHERE Version >= %1"_qs.arg(step->version));

    hospital::UpgradeSchema(hospital.connection(), {});

    hospital::DatabaseSettings asProgram = hospital.settings();
    asProgram.user = role;
    asProgram.password = password;
    auto program = hospital::OpenHospitalConnection(asProgram, u"search-as-program"_qs);
    const auto numbers = [](const QVector<hospital::FoundAdmission>& found) {
        QStringList listed;
        for (const hospital::FoundAdmission& admission : found) listed << admission.admissionNumber;
        return listed;
    };
    const QStringList found = numbers(hospital::FindAdmissions(*program, u"dela"_qs, 200));
    QVERIFY(!found.isEmpty());
    // The program role finds the same admissions, in the same order, as the owner's connection.
    QCOMPARE(found, numbers(hospital::FindAdmissions(hospital.connection(), u"dela"_qs, 200)));
    try {
        // Writing the search table as the program role must be refused with a permission error.
        Statement(*program, u"DELETE FROM Patient_Data.tbPatientSearch"_qs).exec();
        QFAIL("the read-only role changed the search table");
    } catch (const Error& error) {
        QVERIFY2(error.description().contains(u"permission denied"_qs), qPrintable(error.description()));
    }
}

// Each route is taken for a band of counts; the bands grow with the square root of the table, so
// a larger hospital moves them up and no count falls to a route far costlier than another.
void tst_PatientSearch::routesFollowTheCountOfMatches() {
    WARD_FETCH_BACKEND(backend);
    using hospital::MatchRoute;
    const hospital::SqliteDialect file;
    const hospital::PostgresDialect server;
    const SqlDialect& dialect = backend == Backend::SQLite ? static_cast<const SqlDialect&>(file) : server;
    // Table sizes for an ordinary hospital, and nine times each for nineTimes; since the bound
    // grows with the square root, nine times the rows should give three times the bound.
    const hospital::TableSizes hospital{300'000, 1'000'000};
    const hospital::TableSizes nineTimes{2'700'000, 9'000'000};
    for (const hospital::MatchKind kind : hospital::kMatchKinds) {
        const int bound = hospital::RouteBound(dialect, kind, hospital, 200);
        // The band through the matches always reaches past the 200-row limit.
        QVERIFY(bound > 200);
        // No matches needs no route; 1 up to the bound goes through the matches, and anything
        // above goes newest first.
        QCOMPARE(hospital::RouteForCount(0, bound), MatchRoute::NoMatch);
        QCOMPARE(hospital::RouteForCount(1, bound), MatchRoute::ThroughMatches);
        QCOMPARE(hospital::RouteForCount(bound, bound), MatchRoute::ThroughMatches);
        QCOMPARE(hospital::RouteForCount(bound + 1, bound), MatchRoute::NewestFirst);

        const int larger = hospital::RouteBound(dialect, kind, nineTimes, 200);
        // Three times the bound, give or take 3 for rounding.
        QVERIFY2(qAbs(larger - 3 * bound) <= 3, qPrintable(u"%1 then %2"_qs.arg(bound).arg(larger)));
    }
}

// init gives an older database the search's indexes without changing a row, and each kind of
// match then walks its own index instead of reading the tables.
void tst_PatientSearch::searchRunsThroughIndexesAddedToAnExistingDatabase() {
    WARD_FETCH_BACKEND(backend);
    TestHospital hospital(backend);
    addSearchFixture(hospital);
    const bool sqlite = backend == Backend::SQLite;
    // The nine indexes the search relies on, dropped to stand for a database created before them.
    const QStringList added{u"ix_tbmaster_firstname_search"_qs, u"ix_tbpatient_hospnum_prefix"_qs,
                            u"ix_tbpatient_idnum_prefix"_qs, u"ix_tbpatient_dischargedate"_qs,
                            u"ix_tbpatient_newest_patient"_qs, u"ix_tbpatient_hospnum_newest"_qs,
                            u"ix_tbpatientsearch_lastname"_qs, u"ix_tbpatientsearch_firstname"_qs,
                            u"ix_tbpatientsearch_newest"_qs};
    for (const QString& index : added) {
        // Unquoted identifiers fold to lower case in PostgreSQL, so its schema is named in lower
        // case there.
        Statement(hospital.connection(), u"DROP INDEX %1.%2"_qs.arg(sqlite ? u"Patient_Data"_qs : u"patient_data"_qs, index))
            .exec();
    }
    // Every row of both source tables, taken before the schema is created again.
    const QString before = rowsOf(hospital);

    hospital::CreateSchema(hospital.connection());

    // Creating the schema again restores the indexes and changes no row.
    QCOMPARE(rowsOf(hospital), before);
    const SqlDialect& dialect = hospital.connection().dialect();
    using hospital::MatchRoute;
    // Every entry forced through the matches, so the plan must use each prefix index.
    const hospital::SearchRoutes fewMatches{MatchRoute::ThroughMatches, MatchRoute::ThroughMatches,
                                            MatchRoute::ThroughMatches, MatchRoute::ThroughMatches};
    // Every entry forced newest first, so the plan must walk the newest-first indexes.
    const hospital::SearchRoutes manyMatches{MatchRoute::NewestFirst, MatchRoute::NewestFirst,
                                             MatchRoute::NewestFirst, MatchRoute::NewestFirst};
    const QString search = queryPlan(hospital, hospital::AdmissionSearchSql(dialect, 200, fewMatches), u"dela"_qs);
    for (const QString& index : {u"ix_tbpatientsearch_lastname"_qs, u"ix_tbpatientsearch_firstname"_qs,
                                 u"ix_tbpatient_hospnum_prefix"_qs, u"ix_tbpatient_idnum_prefix"_qs})
        QVERIFY2(search.contains(index), qPrintable(index + u" not used:\n"_qs + search));
    const QString walk = queryPlan(hospital, hospital::AdmissionSearchSql(dialect, 200, manyMatches), u"dela"_qs);
    for (const QString& index : {u"ix_tbpatientsearch_newest"_qs, u"ix_tbpatient_newest_patient"_qs})
        QVERIFY2(walk.contains(index), qPrintable(index + u" not used:\n"_qs + walk));
    // The empty-text listing of undischarged admissions must use the discharge-date index.
    const QString ward = queryPlan(hospital, hospital::AdmissionsInWardSql(dialect, 200), {});
    QVERIFY2(ward.contains(u"ix_tbpatient_dischargedate"_qs), qPrintable(ward));
    // A full read of a table shows as "SCAN" with the alias a, m or s in SQLite and as "Seq Scan
    // on" the table in PostgreSQL.
    const QRegularExpression tableRead(sqlite ? u"\\bSCAN (a|m|s)\\b"_qs : u"Seq Scan on tb(patient|master|patientsearch)"_qs);
    QVERIFY2(!search.contains(tableRead), qPrintable(search));
    QVERIFY2(!ward.contains(tableRead), qPrintable(ward));
}

void tst_PatientSearch::demoAdmissionsAnswerTheHeader() {
    TestHospital hospital(Backend::SQLite, true);
    TestSession session(hospital);
    // The smallest admission number in the database, so the test does not depend on particular
    // rows.
    const QString first = hospital.scalar(u"SELECT min(IDNum) FROM Patient_Data.tbPatient"_qs);
    QVERIFY(!first.isEmpty());

    QVERIFY(modPublic::objPatientSearch->ValidateAdmission(first));

    const AdmissionObject& admission = modPublic::objPatientSearch->Admission();
    QCOMPARE(admission.IDNumber(), first);
    QCOMPARE(admission.HospitalNumber(),
             hospital.scalar(u"SELECT HospNum FROM Patient_Data.tbPatient WHERE IDNum = :id"_qs, {{u":id"_qs, first}}));
    // Name, civil status, room and age must all read as non-empty for that admission.
    QVERIFY(!admission.Patient().lastname().isEmpty());
    QVERIFY(!admission.Patient().CivilStatus().Description().isEmpty());
    QVERIFY(!admission.Room().RoomID().isEmpty());
    QVERIFY(!admission.Age().isEmpty());
}

void tst_PatientSearch::initConnectionNeedsTheSessionConnection() {
    TestHospital hospital(Backend::SQLite);
    DbConnection* available = &hospital.connection();
    // The search gets its connection through the callback, which the test can switch to null
    // later.
    hospital::PatientSearch search([&available] { return available; });

    // Accepts the connection string of the connection the callback returns, and refuses any other.
    QVERIFY(search.InitConnection(hospital.connection().ConnectionString(), QString()));
    QVERIFY(!search.InitConnection(u"another database"_qs, QString()));
    available = nullptr;
    // With no connection available, initialising fails and a later lookup throws instead of
    // answering.
    QVERIFY(!search.InitConnection(hospital.connection().ConnectionString(), QString()));
    QVERIFY_THROWS_EXCEPTION(Error, search.ValidateAdmission(u"A100"_qs));
}

void tst_PatientSearch::patientComponentOpensAnAdmission() {
    TestHospital hospital(Backend::SQLite);
    AddKnownAdmissions(hospital);
    // The component reaches the hospital connection through the callback, as the search does.
    hospital::PatientComponentImpl patient([&hospital] { return &hospital.connection(); });

    patient.OpenConnection(hospital.connection().ConnectionString());
    QVERIFY(patient.isOpen());
    // A known number is found; the unknown 120789 is not.
    patient.clsadmission().openadmission(u"A100"_qs);
    QVERIFY(patient.admissionFound());
    patient.clsadmission().openadmission(u"120789"_qs);
    QVERIFY(!patient.admissionFound());

    // Opening on a different connection string leaves the component closed, and then even a known
    // admission is not found.
    patient.OpenConnection(u"another database"_qs);
    QVERIFY(!patient.isOpen());
    patient.clsadmission().openadmission(u"A100"_qs);
    QVERIFY(!patient.admissionFound());
}

// Creates the application object and runs every test slot; the moc include is needed because the
// Q_OBJECT class is declared in this source file.
QTEST_MAIN(tst_PatientSearch)
#include "tst_patientsearch.moc"
