#pragma once

#include "admission/storedsections.h"
#include "db/connection.h"

#include <QString>

namespace ward::admission {

// Copies the nurse's course in the ward into the admission's patient history (CourseWard), cleaned
// as every stored free text is. The admission number is trimmed of blanks. Only an existing
// patient-history row is changed: none is created here, Save creates it. Returns the number of rows
// changed (0 when the admission has no patient-history row); the change and its audit row (by
// `employeeCode`) commit together. Throws ward::Error on a database error,
// and SaveConflict, writing nothing, when the stored course is no longer the one in `loadedHistory`
// (what the window loaded).
int UpdatePatientHistoryCourse(const DbConnection& connection, const QString& admissionNumber,
                               const QString& nurseCourse, const StoredRow& loadedHistory,
                               const QString& employeeCode);

} // namespace ward::admission
