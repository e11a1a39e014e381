/*
 * Seeds a test hospital with three known admissions and the lookup codes and patients they
 * reference, so tests can compare output against fixed values. A100 and A300 both belong to
 * patient H1, who therefore has two admissions: one still open and one with a discharge date. A200
 * belongs to H2. Lookup rows for civil status, nationality, religion and zip code exist only for
 * the codes that A100 and A300 use.
 */
#pragma once

#include "testhospital.h"

#include <QDateTime>

namespace ward::test {

// Two admissions with known values: A100 fully recorded with a ward history, A200 of a patient
// whose name holds an apostrophe, without middle name, age, room, codes or ward history.
// A300 was discharged.
inline void AddKnownAdmissions(TestHospital& hospital) {
    // Turns ISO text into the value the connection's dialect binds for a date-time, so one fixture
    // works on every backend.
    const auto when = [&hospital](const QString& text) {
        return hospital.connection().dialect().dateTimeValue(QDateTime::fromString(text, Qt::ISODate));
    };
    hospital.exec(u"INSERT INTO Build_File.tbCivilStatus (Code, Description) VALUES ('S', 'Single')"_qs);
    hospital.exec(u"INSERT INTO Build_File.tbNationality (Code, Description) VALUES ('FIL', 'Filipino')"_qs);
    hospital.exec(u"INSERT INTO Build_File.tbReligion (Code, Description) VALUES ('RC', 'Roman Catholic')"_qs);
    hospital.exec(u"INSERT INTO Build_File.tbCoAddress (ZipCode, Town, Province) VALUES ('1000', 'Ermita', 'Metro Manila')"_qs);
    hospital.exec(u"INSERT INTO Patient_Data.tbMaster (HospNum, LastName, FirstName, MiddleName, HouseStreet, Barangay, ZipCode)"
                  " VALUES ('H1', 'Dela Cruz', 'Juan', 'Santos', '12 Mabini St.', 'Barangay 5', '1000')"_qs);
    // The apostrophe goes in as a bound value, not inside the SQL text.
    hospital.exec(u"INSERT INTO Patient_Data.tbMaster (HospNum, LastName, FirstName) VALUES ('H2', :last, 'Ana')"_qs,
                  {{u":last"_qs, u"O'Brien"_qs}});
    const QString admission = u"INSERT INTO Patient_Data.tbPatient (IDNum, HospNum, AdmDate, DischargeDate, Age, RoomID,"
                              " CivilStatusCode, NationalityCode, ReligionCode, AdmDiagnosis, ChiefComplaint)"
                              " VALUES (:id, :hosp, :adm, :dis, :age, :room, :cs, :nat, :rel, :diag, :cc)"_qs;
    // A null value typed as a string, bound for every column an admission leaves empty, including
    // the discharge date of both open admissions.
    const QVariant none(QMetaType(QMetaType::QString));
    hospital.exec(admission, {{u":id"_qs, u"A100"_qs}, {u":hosp"_qs, u"H1"_qs}, {u":adm"_qs, when(u"2026-12-01T08:00:00"_qs)},
                              {u":dis"_qs, none}, {u":age"_qs, u"45"_qs}, {u":room"_qs, u"305-A"_qs}, {u":cs"_qs, u"S"_qs},
                              {u":nat"_qs, u"FIL"_qs}, {u":rel"_qs, u"RC"_qs}, {u":diag"_qs, u"Pneumonia"_qs},
                              {u":cc"_qs, u"Cough for 3 days"_qs}});
    hospital.exec(admission, {{u":id"_qs, u"A200"_qs}, {u":hosp"_qs, u"H2"_qs}, {u":adm"_qs, when(u"2026-12-05T10:30:00"_qs)},
                              {u":dis"_qs, none}, {u":age"_qs, none}, {u":room"_qs, none}, {u":cs"_qs, none},
                              {u":nat"_qs, none}, {u":rel"_qs, none}, {u":diag"_qs, u"Fracture"_qs}, {u":cc"_qs, u"Fall"_qs}});
    hospital.exec(admission, {{u":id"_qs, u"A300"_qs}, {u":hosp"_qs, u"H1"_qs}, {u":adm"_qs, when(u"2025-03-01T08:00:00"_qs)},
                              {u":dis"_qs, when(u"2025-03-04T08:00:00"_qs)}, {u":age"_qs, u"44"_qs}, {u":room"_qs, u"201"_qs},
                              {u":cs"_qs, u"S"_qs}, {u":nat"_qs, u"FIL"_qs}, {u":rel"_qs, u"RC"_qs},
                              {u":diag"_qs, u"Dengue"_qs}, {u":cc"_qs, u"Fever"_qs}});
    // The history's complaint, 'Cough and fever', differs from the admission's 'Cough for 3 days',
    // so a test can tell which source a value came from.
    hospital.exec(u"INSERT INTO Patient_Data.tbPatientHistory (IDNum, ChiefComplaint, AdmDiagnosis, AdmImpression, CourseWard)"
                  " VALUES ('A100', 'Cough and fever', 'CAP', 'Community-acquired pneumonia', 'Improving')"_qs);
}

} // namespace ward::test
