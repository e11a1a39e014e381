#pragma once

#include "admission/saveconflict.h"
#include "db/connection.h"

#include <QString>
#include <optional>

namespace ward::admission {

struct HistoryUpdate {
    int changed = 0;                  // rows changed: 0 without a patient-history row, or with nothing to write
    std::optional<OtherChange> kept;  // the course another workstation stored, kept
};

// Copies the nurse's course in the ward into the admission's patient history (CourseWard), stored
// as typed (line breaks as CR+LF). The admission number is trimmed of blanks. Only an existing
// patient-history row is changed: none is created here, Save creates it. The stored course is
// compared with `loadedCourse` (ComparableText of what the window loaded) under the admission's
// lock: a course another workstation stored since is kept when the nurse's is still the loaded
// one, and is a SaveConflict, writing nothing, when both differ. The change and its audit row (by
// `employeeCode`) commit together. Throws ward::Error on a database error.
HistoryUpdate UpdatePatientHistoryCourse(const DbConnection& connection, const QString& admissionNumber,
                                         const QString& nurseCourse, const QString& loadedCourse,
                                         const QString& employeeCode);

} // namespace ward::admission
