#pragma once

#include "db/connection.h"

#include <QString>
#include <QVariant>
#include <QVector>

namespace ward::hospital {

// One admission as the patient search lists it.
struct FoundAdmission {
    QString admissionNumber;
    QString hospitalNumber;
    QVariant admitted;
    QString room;
    QString lastName;
    QString firstName;
    QString middleName;
};

// The admissions whose patient's last or first name, hospital number or admission number begins
// with `text` (compared without regard to case), newest admission first, at most `limit`.
// An empty text lists the admissions still in the ward, newest first.
QVector<FoundAdmission> FindAdmissions(const DbConnection& connection, const QString& text, int limit);

// The statements behind FindAdmissions. Each kind of match runs through an index of its own and
// keeps only its newest `limit` rows before the kinds are joined; the prefix is bound to :last,
// :first, :hospnum and :idnum.
QString AdmissionSearchSql(const SqlDialect& dialect, int limit);
QString AdmissionsInWardSql(const SqlDialect& dialect, int limit);

} // namespace ward::hospital
