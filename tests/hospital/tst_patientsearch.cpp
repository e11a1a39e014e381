#include "hospital/frmpatientsearch.h"
#include "hospital/patientcomponent.h"
#include "hospital/patientsearch.h"
#include "hospitalfixture.h"
#include "base/error.h"
#include "startup/modpublic.h"
#include "testsession.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

using namespace ward;
using namespace ward::test;

using Member = std::function<QString(const AdmissionObject&)>;
Q_DECLARE_METATYPE(Member)

namespace {
// A member whose value is missing reads as this marker in the tables below.
const QString kThrows = u"<Invalid use of Null>"_qs;

QString read(const Member& member, const AdmissionObject& admission) {
    try {
        return member(admission);
    } catch (const Error& error) {
        if (error.number() != ErrorNumber::InvalidUseOfNull) throw;
        return kThrows;
    }
}

QStringList listed(const hospital::frmPatientSearch& window) {
    QStringList numbers;
    for (int row = 0; row < window.lstAdmissions->topLevelItemCount(); ++row)
        numbers << window.lstAdmissions->topLevelItem(row)->text(0);
    return numbers;
}
} // namespace

// The patient-search and patient components on a hospital database.
class tst_PatientSearch : public QObject {
    Q_OBJECT

private slots:
    void admissionMembers_data();
    void admissionMembers();
    void unknownAdmissionIsRefused_data();
    void unknownAdmissionIsRefused();
    void searchWindowPicksAnAdmission_data();
    void searchWindowPicksAnAdmission();
    void cancelledSearchChoosesNothing();
    void demoAdmissionsAnswerTheHeader();
    void initConnectionNeedsTheSessionConnection();
    void patientComponentOpensAnAdmission();
};

void tst_PatientSearch::admissionMembers_data() {
    QTest::addColumn<Backend>("backend");
    QTest::addColumn<Member>("member");
    QTest::addColumn<QString>("fullyRecorded"); // A100
    QTest::addColumn<QString>("sparse");        // A200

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
    QCOMPARE(read(member, search.Admission()), fullyRecorded);
    QVERIFY(search.ValidateAdmission(u"A200"_qs));
    QCOMPARE(read(member, search.Admission()), sparse);
    QVERIFY(boxes.boxes().isEmpty());
}

void tst_PatientSearch::unknownAdmissionIsRefused_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("repeated"); // what the message repeats of it
    QTest::newRow("unknown number") << u"A999"_qs << u"A999"_qs;
    QTest::newRow("quote in the number") << u"A100' OR '1'='1"_qs << u"A100' OR '1'='1"_qs;
    QTest::newRow("a prefix is not a number") << u"A1"_qs << u"A1"_qs;
    QTest::newRow("forty characters stay whole") << QString(40, u'7') << QString(40, u'7');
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
    QVERIFY(search.ValidateAdmission(u"A100"_qs));

    QVERIFY(!search.ValidateAdmission(typed));

    QCOMPARE(boxes.texts(), QStringList{u"There is no admission with the number \"%1\"."_qs.arg(repeated)});
    // The admission chosen before is gone, so nothing of it can be shown for the refused number.
    QVERIFY_THROWS_EXCEPTION(Error, search.Admission());
}

void tst_PatientSearch::searchWindowPicksAnAdmission_data() {
    QTest::addColumn<QString>("find");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<int>("pickRow");
    QTest::addColumn<QString>("pickBy");
    QTest::newRow("admitted patients, Enter") << QString() << QStringList{u"A100"_qs, u"A200"_qs} << 1 << u"enter"_qs;
    QTest::newRow("last name, double-click") << u"dela"_qs << QStringList{u"A100"_qs, u"A300"_qs} << 1
                                             << u"double-click"_qs;
    QTest::newRow("name with apostrophe, Select") << u"O'Br"_qs << QStringList{u"A200"_qs} << 0 << u"select"_qs;
    QTest::newRow("first name") << u"ana"_qs << QStringList{u"A200"_qs} << 0 << u"enter"_qs;
    QTest::newRow("hospital number") << u"H2"_qs << QStringList{u"A200"_qs} << 0 << u"enter"_qs;
    QTest::newRow("admission number") << u"A3"_qs << QStringList{u"A300"_qs} << 0 << u"enter"_qs;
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
    ScriptedModals modals([&](QDialog& dialog) {
        auto& window = dynamic_cast<hospital::frmPatientSearch&>(dialog);
        QTest::keyClicks(window.txtFind, find);
        seen = ::listed(window);
        if (pickRow < 0) {
            QTest::keyClick(&window, Qt::Key_Escape);
            return window.result();
        }
        QTreeWidgetItem* item = window.lstAdmissions->topLevelItem(pickRow);
        window.lstAdmissions->setCurrentItem(item);
        if (pickBy == u"enter") {
            QTest::keyClick(window.lstAdmissions, Qt::Key_Return);
        } else if (pickBy == u"double-click") {
            const QPoint centre = window.lstAdmissions->visualItemRect(item).center();
            // A double-click arrives as a click followed by the double-click event.
            QTest::mouseClick(window.lstAdmissions->viewport(), Qt::LeftButton, {}, centre);
            QTest::mouseDClick(window.lstAdmissions->viewport(), Qt::LeftButton, {}, centre);
        } else {
            QTest::mouseClick(window.cmdSelect, Qt::LeftButton);
        }
        return window.result();
    });

    const bool chosen = modPublic::objPatientSearch->ValidateAdmission(QString());

    QCOMPARE(modals.shown(), 1);
    QCOMPARE(seen, listed);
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

    QVERIFY(!search.ValidateAdmission(u"   "_qs));

    QCOMPARE(modals.shown(), 1);
    QVERIFY(boxes.boxes().isEmpty());
    QVERIFY_THROWS_EXCEPTION(Error, search.Admission());
}

void tst_PatientSearch::demoAdmissionsAnswerTheHeader() {
    TestHospital hospital(Backend::SQLite, true);
    TestSession session(hospital);
    const QString first = hospital.scalar(u"SELECT min(IDNum) FROM Patient_Data.tbPatient"_qs);
    QVERIFY(!first.isEmpty());

    QVERIFY(modPublic::objPatientSearch->ValidateAdmission(first));

    const AdmissionObject& admission = modPublic::objPatientSearch->Admission();
    QCOMPARE(admission.IDNumber(), first);
    QCOMPARE(admission.HospitalNumber(),
             hospital.scalar(u"SELECT HospNum FROM Patient_Data.tbPatient WHERE IDNum = :id"_qs, {{u":id"_qs, first}}));
    QVERIFY(!admission.Patient().lastname().isEmpty());
    QVERIFY(!admission.Patient().CivilStatus().Description().isEmpty());
    QVERIFY(!admission.Room().RoomID().isEmpty());
    QVERIFY(!admission.Age().isEmpty());
}

void tst_PatientSearch::initConnectionNeedsTheSessionConnection() {
    TestHospital hospital(Backend::SQLite);
    DbConnection* available = &hospital.connection();
    hospital::PatientSearch search([&available] { return available; });

    QVERIFY(search.InitConnection(hospital.connection().ConnectionString(), QString()));
    QVERIFY(!search.InitConnection(u"another database"_qs, QString()));
    available = nullptr;
    QVERIFY(!search.InitConnection(hospital.connection().ConnectionString(), QString()));
    QVERIFY_THROWS_EXCEPTION(Error, search.ValidateAdmission(u"A100"_qs));
}

void tst_PatientSearch::patientComponentOpensAnAdmission() {
    TestHospital hospital(Backend::SQLite);
    AddKnownAdmissions(hospital);
    hospital::PatientComponentImpl patient([&hospital] { return &hospital.connection(); });

    patient.OpenConnection(hospital.connection().ConnectionString());
    QVERIFY(patient.isOpen());
    patient.clsadmission().openadmission(u"A100"_qs);
    QVERIFY(patient.admissionFound());
    patient.clsadmission().openadmission(u"120789"_qs);
    QVERIFY(!patient.admissionFound());

    patient.OpenConnection(u"another database"_qs);
    QVERIFY(!patient.isOpen());
    patient.clsadmission().openadmission(u"A100"_qs);
    QVERIFY(!patient.admissionFound());
}

QTEST_MAIN(tst_PatientSearch)
#include "tst_patientsearch.moc"
