#pragma once

#include "testhospital.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QString>
#include <QTest>
#include <QVariantHash>
#include <QWidget>

namespace ward::test {

// A control of the window by its control name ("txtBloodPressure(0)"); the test stops when the
// window has no such control.
template <class Widget> Widget* Control(QWidget& window, const QString& name) {
    auto* widget = window.findChild<Widget*>(name);
    if (!widget)
        qFatal("The window has no control named %s", qPrintable(name));
    return widget;
}

// Shows the window and makes it the active one, so that focus moves as it does for a user.
inline bool ShowActive(QWidget& window) {
    window.show();
    QApplication::setActiveWindow(&window);
    return QTest::qWaitForWindowActive(&window);
}

// The admission-record window shown and active, with "Save w Print" off so that a save prints nothing.
inline bool ShowForSaving(QWidget& window) {
    const bool active = ShowActive(window);
    Control<QCheckBox>(window, QStringLiteral("chkWithPrint"))->setChecked(false);
    return active;
}

// Types the admission number into the Admission No. box and presses Enter, as a nurse does; the
// box is returned.
inline QLineEdit* EnterAdmissionNumber(QWidget& window, const QString& admissionNumber) {
    auto* id = Control<QLineEdit>(window, QStringLiteral("txtID"));
    id->setFocus();
    QTest::keyClicks(id, admissionNumber);
    QTest::keyClick(id, Qt::Key_Return);
    return id;
}

// One admission the patient search can find: patient, civil status and room included.
struct AdmissionFixture {
    QString idNumber = QStringLiteral("A1001");
    QString hospitalNumber = QStringLiteral("H5001");
    QString lastName = QStringLiteral("  Dela Cruz ");
    QString firstName = QStringLiteral("Juan");
    QString middleName = QStringLiteral("Santos");
    QString age = QStringLiteral("42");
    QString room = QStringLiteral("R204");
    QString civilStatus = QStringLiteral("Married");
    QString admittingDiagnosis = QStringLiteral("Pneumonia");
    QString chiefComplaint = QStringLiteral("Cough");
};

inline void AddAdmission(TestHospital& hospital, const AdmissionFixture& a) {
    hospital.exec(QStringLiteral("INSERT INTO Build_File.tbCivilStatus (Code, Description) VALUES (:c, :d)"),
                  {{QStringLiteral(":c"), a.idNumber}, {QStringLiteral(":d"), a.civilStatus}});
    hospital.exec(
        QStringLiteral("INSERT INTO Build_File.tbNationality (Code, Description) VALUES (:c, 'FILIPINO')"),
        {{QStringLiteral(":c"), a.idNumber}});
    hospital.exec(
        QStringLiteral("INSERT INTO Build_File.tbReligion (Code, Description) VALUES (:c, 'CATHOLIC')"),
        {{QStringLiteral(":c"), a.idNumber}});
    hospital.exec(QStringLiteral("INSERT INTO Build_File.tbRoom (RoomID, Station) VALUES (:r, 'ST1')"),
                  {{QStringLiteral(":r"), a.room + a.idNumber}});
    hospital.exec(
        QStringLiteral(
            "INSERT INTO Patient_Data.tbMaster (HospNum, LastName, FirstName, MiddleName, HouseStreet) "
            "VALUES (:h, :l, :f, :m, '12 Mabini St.')"),
        {{QStringLiteral(":h"), a.hospitalNumber},
         {QStringLiteral(":l"), a.lastName},
         {QStringLiteral(":f"), a.firstName},
         {QStringLiteral(":m"), a.middleName}});
    hospital.exec(
        QStringLiteral("INSERT INTO Patient_Data.tbPatient (IDNum, HospNum, AdmDate, Age, RoomID, "
                       "CivilStatusCode, NationalityCode, ReligionCode, AdmDiagnosis, ChiefComplaint) "
                       "VALUES (:i, :h, :d, :a, :r, :c, :c, :c, :dx, :cc)"),
        {{QStringLiteral(":i"), a.idNumber},
         {QStringLiteral(":h"), a.hospitalNumber},
         {QStringLiteral(":d"),
          hospital.connection().dialect().dateTimeValue(QDateTime(QDate(2026, 12, 1), QTime(8, 30)))},
         {QStringLiteral(":a"), a.age},
         {QStringLiteral(":r"), a.room + a.idNumber},
         {QStringLiteral(":c"), a.idNumber},
         {QStringLiteral(":dx"), a.admittingDiagnosis},
         {QStringLiteral(":cc"), a.chiefComplaint}});
}

} // namespace ward::test
