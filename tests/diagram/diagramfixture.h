#pragma once

#include "diagram/frmanatomicaldiagram.h"
#include "testsession.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <memory>

namespace ward::diagram::test {

inline const QString kAdmission = QStringLiteral("ADM-7");
inline const QString kHospitalNumber = QStringLiteral("H-7");

// A signed-in session on a fresh hospital database, with every message box recorded, and diagram
// windows of one admission opened on it as the admission window opens them.
class DiagramFixture {
public:
    explicit DiagramFixture(ward::test::Backend backend);

    ward::test::TestHospital hospital;
    std::unique_ptr<ward::test::TestSession> session;
    ward::test::ScriptedMessageBoxes boxes;

    // A new diagram window for the admission, shown (so it has loaded its pictures).
    std::unique_ptr<frmAnatomicalDiagram> open();
    // Signs in again as another employee.
    void signInAs(const QString& employeeCode);

    int rowCount(const QString& fileName);
    QByteArray storedBytes(const QString& fileName);
    QString storedText(const QString& column, const QString& fileName);
    // A picture row as another program would have written it.
    void insertPicture(const QString& fileName, const QByteArray& bytes);

    // The patient, address, diagnosis and vital signs the examination report reads.
    void addPatientRecord();
    // A vital-signs reading; a null marker is written as NULL.
    void addVitalSigns(const QDateTime& when, const QString& bp, const QString& pulse, const QString& resp,
                       const QVariant& marker);
};

QByteArray EncodePicture(const QImage& image, const char* format);
// A picture of one colour.
QImage SolidPicture(QSize size, const QColor& color);

} // namespace ward::diagram::test
