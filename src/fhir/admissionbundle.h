#pragma once

#include <QDate>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace ward {
class DbConnection;
}

namespace ward::fhir {

// One admission's record as a FHIR R4 Bundle of type "collection": the Patient, the Encounter,
// the admitting diagnosis and impression as Conditions, the history and physical examination as a
// Composition, every valid vital-signs reading as vital-signs Observations (LOINC, UCUM), the age
// at admission as an Observation, and the stored diagram views as Media with PNG content. A value
// that is not plainly a number is never sent as one: it goes as a data-absent reason with the text
// as typed in a note. Throws ward::Error (an admission that does not exist, a database failure).
QJsonObject AdmissionBundle(const DbConnection& connection, const QString& admission);

// The admissions whose history, nurse profile, readings or diagram views changed on or after the
// local day `since`, in admission-number order.
QStringList AdmissionsChangedSince(const DbConnection& connection, const QDate& since);

} // namespace ward::fhir
