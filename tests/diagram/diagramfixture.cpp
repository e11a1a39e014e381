/*
 * Builds a test hospital database with a signed-in session and gives diagram tests helpers to open
 * the anatomical-diagram window on one fixed admission, sign in as another employee, read and
 * write rows of patient_files.tbpatientimage, and seed the patient, address, diagnosis and
 * vital-signs rows. Every query binds kAdmission, and kHospitalNumber where needed, so all helpers
 * work on the same patient. The session is built from the hospital member, which is declared first
 * and so is constructed before the session.
 */
#include "diagramfixture.h"

#include "db/statement.h"

#include <QBuffer>
#include <QDateTime>
#include <QImageWriter>
#include <QtTest>

namespace ward::diagram::test {

using ward::test::Backend;

DiagramFixture::DiagramFixture(Backend backend)
    : hospital(backend), session(std::make_unique<ward::test::TestSession>(hospital)) {}

std::unique_ptr<frmAnatomicalDiagram> DiagramFixture::open() {
    // Both identifiers are set before show(), which is what loads the pictures for them.
    auto window = std::make_unique<frmAnatomicalDiagram>();
    window->strIDNum = kAdmission;
    window->HospNum = kHospitalNumber;
    window->show();
    return window;
}

void DiagramFixture::signInAs(const QString& employeeCode) {
    // The old session is destroyed before the new one is made, so two sessions never exist at
    // once.
    session.reset();
    session = std::make_unique<ward::test::TestSession>(hospital, employeeCode);
}

int DiagramFixture::rowCount(const QString& fileName) {
    return hospital.count(QStringLiteral("select count(*) from patient_files.tbpatientimage where IDNum = :id and FileName = :name"),
                          {{QStringLiteral(":id"), kAdmission}, {QStringLiteral(":name"), fileName}});
}

QByteArray DiagramFixture::storedBytes(const QString& fileName) {
    // Only the first matching row is read; with no match the result is an empty array.
    Statement query(hospital.connection(),
                    QStringLiteral("select PatImage from patient_files.tbpatientimage where IDNum = :id and FileName = :name"));
    query.bind(QStringLiteral(":id"), kAdmission).bind(QStringLiteral(":name"), fileName).exec();
    return query.next() ? query.value(0).toByteArray() : QByteArray();
}

QString DiagramFixture::storedText(const QString& column, const QString& fileName) {
    // `column` comes from the test's own table, never from outside.
    return hospital.scalar(QStringLiteral("select %1 from patient_files.tbpatientimage where IDNum = :id and FileName = :name").arg(column),
                           {{QStringLiteral(":id"), kAdmission}, {QStringLiteral(":name"), fileName}});
}

void DiagramFixture::insertPicture(const QString& fileName, const QByteArray& bytes) {
    // Doctor, file type, size and note are fixed values; only the name and the bytes vary between
    // calls.
    hospital.exec(QStringLiteral("insert into patient_files.tbpatientimage (IDNum, FileName, HospNum, DoctorID, FileType, "
                                 "FileSize, imgnote, PatImage) values (:id, :name, :hosp, 'OTHER', 'image/jpg', 100, 'Photo', :bytes)"),
                  {{QStringLiteral(":id"), kAdmission}, {QStringLiteral(":name"), fileName},
                   {QStringLiteral(":hosp"), kHospitalNumber}, {QStringLiteral(":bytes"), bytes}});
}

void DiagramFixture::addPatientRecord() {
    hospital.exec(QStringLiteral("insert into Patient_Data.tbPatient (IDNum, HospNum) values (:id, :hosp)"),
                  {{QStringLiteral(":id"), kAdmission}, {QStringLiteral(":hosp"), kHospitalNumber}});
    // ZipCode 4027 links to the tbCoAddress row inserted next; the street keeps its trailing
    // spaces as written.
    hospital.exec(QStringLiteral("insert into Patient_Data.tbMaster (HospNum, LastName, FirstName, MiddleName, HouseStreet, "
                                 "Barangay, ZipCode) values (:hosp, 'Dela Cruz', 'Juan', 'Santos', '12 Mabini St  ', 'San Roque', '4027')"),
                  {{QStringLiteral(":hosp"), kHospitalNumber}});
    hospital.exec(QStringLiteral("insert into Build_File.tbCoAddress (ZipCode, Town, Province) values ('4027', 'Calamba', 'Laguna')"));
    hospital.exec(QStringLiteral("insert into Patient_Data.tbPatientHistory (IDNum, AdmDiagnosis) values (:id, 'Fall from height')"),
                  {{QStringLiteral(":id"), kAdmission}});
}

void DiagramFixture::addVitalSigns(const QDateTime& when, const QString& bp, const QString& pulse, const QString& resp,
                                   const QVariant& marker) {
    // The time is converted by the connection's dialect, so the same call works on each backend.
    hospital.exec(QStringLiteral("insert into Station.tbNurseVitalSigns (IDNum, TransDate, BP, PulseRate, RespRate, Marker) "
                                 "values (:id, :when, :bp, :pulse, :resp, :marker)"),
                  {{QStringLiteral(":id"), kAdmission},
                   {QStringLiteral(":when"), hospital.connection().dialect().dateTimeValue(when)},
                   {QStringLiteral(":bp"), bp},
                   {QStringLiteral(":pulse"), pulse},
                   {QStringLiteral(":resp"), resp},
                   {QStringLiteral(":marker"), marker}});
}

// Encodes into an in-memory buffer and returns whatever the writer produced, which is empty if it
// wrote nothing.
QByteArray EncodePicture(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, format).write(image);
    return bytes;
}

QImage SolidPicture(QSize size, const QColor& color) {
    // RGB32 filled with one colour gives every pixel that colour.
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

} // namespace ward::diagram::test
