#pragma once

#include "db/connection.h"

#include <QString>
#include <QVariant>
#include <QVector>
#include <array>
#include <optional>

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

// How one kind of match finds its newest rows; both give the same rows, at a cost that depends on
// how many rows match. Few matches (a rare name, a whole number) are read in the order of the
// kind's index and sorted. Many matches (a common name, a short prefix) are found walking the
// admissions newest first, which stops at the limit soonest. A name's admissions are read from
// tbPatientSearch, which holds each admission's date beside its patient's names, so neither route
// looks a patient up.
enum class MatchRoute { NoMatch, ThroughMatches, NewestFirst };
using SearchRoutes = std::array<MatchRoute, kMatchKinds.size()>;

// How many rows the counted tables hold, about (TableSizesSql).
struct TableSizes {
    qint64 patients = 0;
    qint64 admissions = 0;
};
// The count of one kind's matching rows (patients for the names, admissions for the numbers) up
// to which ThroughMatches is the cheaper route, for tables of the given size. Walking newest first
// costs about limit * tableRows / matches rows, so the bound grows with the square root of the
// table: no count pays much more than the one at the crossing.
int RouteBound(const SqlDialect& dialect, MatchKind kind, const TableSizes& sizes, int limit);
MatchRoute RouteForCount(int matches, int bound);
// One count or bound for each of kMatchKinds.
using KindCounts = std::array<int, kMatchKinds.size()>;

// The admissions whose patient's last or first name, hospital number or admission number begins
// with `text` (compared without regard to case), newest admission first, at most `limit`.
// An empty text lists the admissions still in the ward, newest first. `everyKind` takes one route
// for every kind with a match, whatever the counts (the routes give the same rows).
QVector<FoundAdmission> FindAdmissions(const DbConnection& connection, const QString& text, int limit,
                                       std::optional<MatchRoute> everyKind = std::nullopt);

// The statements behind FindAdmissions. The sizes of the counted tables (estimates the server
// keeps); the counts of every kind's matching rows in one row, each no further than its `atMost`
// + 1; the search itself. Both bind the prefix to :last, :first, :hospnum and :idnum (the search
// leaves kinds without a match out); the admissions in the ward.
QString TableSizesSql(const SqlDialect& dialect);
QString MatchCountsSql(const SqlDialect& dialect, const KindCounts& atMost);
QString AdmissionSearchSql(const SqlDialect& dialect, int limit, const SearchRoutes& routes);
QString AdmissionsInWardSql(const SqlDialect& dialect, int limit);
QString MatchPlaceholder(MatchKind kind);

} // namespace ward::hospital
