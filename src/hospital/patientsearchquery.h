#pragma once

#include "db/connection.h"

#include <QString>
#include <QVariant>
#include <QVector>
#include <array>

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

// The kinds of match of the patient search, each through an index of its own.
enum class MatchKind { LastName, FirstName, HospitalNumber, AdmissionNumber };
inline constexpr std::array kMatchKinds{MatchKind::LastName, MatchKind::FirstName, MatchKind::HospitalNumber,
                                        MatchKind::AdmissionNumber};

// How one kind of match finds its newest rows. Few matches (a rare name, a whole number) are
// taken through the kind's index and sorted; many (a common name, a short prefix) are found by
// walking the admissions newest first, which stops at the limit. Both give the same rows.
enum class MatchRoute { NoMatch, ThroughMatches, NewestFirst };
using SearchRoutes = std::array<MatchRoute, kMatchKinds.size()>;

// Up to this many matching rows of a kind are taken through its index.
inline constexpr int kFewMatchesSearchedFirst = 2000;

// The admissions whose patient's last or first name, hospital number or admission number begins
// with `text` (compared without regard to case), newest admission first, at most `limit`.
// An empty text lists the admissions still in the ward, newest first.
QVector<FoundAdmission> FindAdmissions(const DbConnection& connection, const QString& text, int limit,
                                       int fewMatches = kFewMatchesSearchedFirst);

// The statements behind FindAdmissions. The count of one kind's matching rows (patients for the
// names, admissions for the numbers), no further than `fewMatches` + 1, bound to :prefix; the
// search itself, whose kinds bind the prefix to :last, :first, :hospnum and :idnum (kinds without
// a match are left out); the admissions in the ward.
QString MatchCountSql(const SqlDialect& dialect, MatchKind kind, int fewMatches);
MatchRoute RouteForCount(int matches, int fewMatches);
QString AdmissionSearchSql(const SqlDialect& dialect, int limit, const SearchRoutes& routes);
QString AdmissionsInWardSql(const SqlDialect& dialect, int limit);
QString MatchPlaceholder(MatchKind kind);

} // namespace ward::hospital
