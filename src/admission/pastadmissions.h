#pragma once

#include "db/connection.h"

#include <QString>
#include <QStringList>

namespace ward::admission {

// The most admissions one search lists.
constexpr int kPastAdmissionsLimit = 200;

// Up to this many patients with a matching name, their admissions are found patient first;
// beyond it matches are so dense that walking the admissions newest first finds 200 at once.
constexpr int kFewPatientsSearchedFirst = 2000;

// Earlier admissions of the patients whose last name begins with `lastNamePrefix`, highest
// admission number first, at most kPastAdmissionsLimit. The typed text is a LIKE pattern: "%"
// stands for any characters ("%" alone lists the newest admissions) and "_" for one.
// One line per admission: admission date, admission number and "LastName FirstName", joined by
// single blanks; an empty value leaves its blanks in place. Throws ward::Error on a database error.
QStringList PastAdmissionLines(const DbConnection& connection, const QString& lastNamePrefix);

} // namespace ward::admission
