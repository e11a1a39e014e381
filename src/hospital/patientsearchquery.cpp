#include "hospital/patientsearchquery.h"

#include "db/statement.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ward::hospital {

namespace {
const QString kColumns = QStringLiteral("a.IDNum, a.HospNum, a.AdmDate, a.RoomID, m.LastName, m.FirstName, m.MiddleName");
// Newest admission first; admissions without a date last, on both servers. The index
// ix_tbpatient_newest_patient holds the admissions in this order.
const QString kNewestFirst = QStringLiteral("ORDER BY a.AdmDate DESC NULLS LAST, a.IDNum DESC");
const QString kPatients = QStringLiteral("Patient_Data.tbPatient a LEFT JOIN Patient_Data.tbMaster m ON m.HospNum = a.HospNum");

struct KindShape {
    QString column;       // what the prefix is compared with
    QString placeholder;  // the prefix is bound to
    QString alias;        // of the kind's subquery
    QString countedTable; // where its matching rows are counted
    bool byName;
};

KindShape shapeOf(MatchKind kind) {
    switch (kind) {
    case MatchKind::LastName:
        return {QStringLiteral("LastName"), QStringLiteral(":last"), QStringLiteral("byLastName"), QStringLiteral("tbMaster"), true};
    case MatchKind::FirstName:
        return {QStringLiteral("FirstName"), QStringLiteral(":first"), QStringLiteral("byFirstName"), QStringLiteral("tbMaster"), true};
    case MatchKind::HospitalNumber:
        return {QStringLiteral("HospNum"), QStringLiteral(":hospnum"), QStringLiteral("byHospitalNumber"), QStringLiteral("tbPatient"), false};
    case MatchKind::AdmissionNumber:
        return {QStringLiteral("IDNum"), QStringLiteral(":idnum"), QStringLiteral("byAdmissionNumber"), QStringLiteral("tbPatient"), false};
    }
    return {};
}

// Rough relative costs of one step of each route, from runs of each route on generated databases
// of 1 and 3 million admissions. Numbers: an index probe for one matching admission; one admission
// walked newest first. Names: one matching admission read from the name index and sorted; one
// admission walked newest first, its names compared (on SQLite about twice the first, on
// PostgreSQL, which folds the case of each name it compares, about the same). Only the ratios
// within a kind matter.
struct RouteCosts {
    double probe, walk, nameRange, nameWalk;
};
constexpr RouteCosts kFileCosts{1.5, 0.25, 0.11, 0.23};
constexpr RouteCosts kServerCosts{5.0, 0.13, 0.3, 0.3};

const RouteCosts& costsOf(const SqlDialect& dialect) { return dialect.name() == u"sqlite" ? kFileCosts : kServerCosts; }

const QString kSearchTable = QStringLiteral("Patient_Data.tbPatientSearch s");
const QString kNewestSearchRows = QStringLiteral("ORDER BY s.AdmDate DESC NULLS LAST, s.IDNum DESC");

// The newest matching admission numbers of one kind, at most `limit`. Each route is written so
// that both servers take it as written: they would otherwise plan by guesses about how many rows
// match, which is what the routes are chosen by.
QString newestMatchesSql(const SqlDialect& dialect, const KindShape& shape, MatchRoute route, int limit) {
    const bool file = dialect.name() == u"sqlite";
    if (!shape.byName) {
        // A number is compared on the admission itself. Walking newest first, the compare must not
        // take the kind's own index: appending the empty text keeps both servers from using it.
        if (route != MatchRoute::ThroughMatches)
            return QStringLiteral("SELECT a.IDNum, a.AdmDate FROM Patient_Data.tbPatient a WHERE %1 %2 %3")
                .arg(dialect.beginsWith(QStringLiteral("(a.%1 || '')").arg(shape.column), shape.placeholder), kNewestFirst,
                     dialect.limit(limit));
        // The few matches are collected first, as keys the index holds, and sorted.
        return QStringLiteral("WITH matches AS MATERIALIZED (SELECT a.IDNum, a.AdmDate FROM Patient_Data.tbPatient a WHERE %1)"
                              " SELECT IDNum, AdmDate FROM matches ORDER BY AdmDate DESC NULLS LAST, IDNum DESC %2")
            .arg(dialect.beginsWith(QStringLiteral("a.") + shape.column, shape.placeholder), dialect.limit(limit));
    }
    if (route == MatchRoute::ThroughMatches) {
        // The name's admissions in the order of its index, sorted keeping only the newest. SQLite
        // reads the name index for the prefix by itself; PostgreSQL plans the matches apart
        // (OFFSET 0) where it might otherwise walk every admission, and streams them to the sort.
        const QString matches = QStringLiteral("SELECT s.IDNum, s.AdmDate FROM %1 WHERE %2")
                                    .arg(kSearchTable, dialect.beginsWith(QStringLiteral("s.") + shape.column, shape.placeholder));
        return QStringLiteral("SELECT IDNum, AdmDate FROM (%1%2) matches ORDER BY AdmDate DESC NULLS LAST, IDNum DESC %3")
            .arg(matches, file ? QString() : QStringLiteral(" OFFSET 0"), dialect.limit(limit));
    }
    // Every admission newest first, its names compared in the date index; appending the empty text
    // keeps the servers off the name index.
    return QStringLiteral("SELECT s.IDNum, s.AdmDate FROM %1 WHERE %2 %3 %4")
        .arg(kSearchTable, dialect.beginsWith(QStringLiteral("(s.%1 || '')").arg(shape.column), shape.placeholder),
             kNewestSearchRows, dialect.limit(limit));
}

// One kind's newest matching admission numbers with their dates.
QString kindSql(const SqlDialect& dialect, MatchKind kind, MatchRoute route, int limit) {
    const KindShape shape = shapeOf(kind);
    return QStringLiteral("SELECT IDNum, AdmDate FROM (%1) %2").arg(newestMatchesSql(dialect, shape, route, limit), shape.alias);
}

qint64 squareRoot(double value) { return static_cast<qint64>(std::ceil(std::sqrt(std::max(value, 0.0)))); }
} // namespace

QString MatchPlaceholder(MatchKind kind) { return shapeOf(kind).placeholder; }

int RouteBound(const SqlDialect& dialect, MatchKind kind, const TableSizes& sizes, int limit) {
    const RouteCosts& cost = costsOf(dialect);
    const double admissions = static_cast<double>(std::max<qint64>(sizes.admissions, 1));
    constexpr qint64 most = std::numeric_limits<int>::max() - 1;
    if (!shapeOf(kind).byName) {
        // Probes cost `probe` per matching admission; walking passes limit * admissions / matches.
        return static_cast<int>(std::min(squareRoot(cost.walk / cost.probe * limit * admissions), most));
    }
    // M matching patients hold about M * admissions / patients admissions, read from the name
    // index; walking passes about limit * patients / M admissions. Both cost the same at
    // M = patients * sqrt(limit * nameWalk / (admissions * nameRange)).
    const double patients = static_cast<double>(std::max<qint64>(sizes.patients, 1));
    const double crossing = patients * std::sqrt(limit * cost.nameWalk / (admissions * cost.nameRange));
    return static_cast<int>(std::min(static_cast<qint64>(std::ceil(crossing)), most));
}

MatchRoute RouteForCount(int matches, int bound) {
    if (matches <= 0) return MatchRoute::NoMatch;
    return matches <= bound ? MatchRoute::ThroughMatches : MatchRoute::NewestFirst;
}

QString TableSizesSql(const SqlDialect& dialect) {
    return QStringLiteral("SELECT %1, %2").arg(dialect.estimatedRows(QStringLiteral("Patient_Data"), QStringLiteral("tbMaster")),
                                               dialect.estimatedRows(QStringLiteral("Patient_Data"), QStringLiteral("tbPatient")));
}

QString MatchCountsSql(const SqlDialect& dialect, const KindCounts& atMost) {
    QStringList counts;
    for (size_t i = 0; i < kMatchKinds.size(); ++i) {
        const KindShape shape = shapeOf(kMatchKinds[i]);
        counts << QStringLiteral("(SELECT count(*) FROM (SELECT 1 FROM %1 WHERE %2 %3) few%4)")
                      .arg(dialect.table(QStringLiteral("Patient_Data"), shape.countedTable),
                           dialect.beginsWith(shape.column, shape.placeholder), dialect.limit(atMost[i] + 1))
                      .arg(i);
    }
    // One statement: on a server, one round trip for all the counts.
    return QStringLiteral("SELECT ") + counts.join(QStringLiteral(", "));
}

QString AdmissionSearchSql(const SqlDialect& dialect, int limit, const SearchRoutes& routes) {
    QStringList kinds;
    for (size_t i = 0; i < kMatchKinds.size(); ++i)
        if (routes[i] != MatchRoute::NoMatch) kinds << kindSql(dialect, kMatchKinds[i], routes[i], limit);
    // UNION drops an admission found by two kinds of match; only the newest of all kinds are then
    // read whole, each from one row of the search table.
    return QStringLiteral("SELECT t.IDNum, t.HospNum, t.AdmDate, t.RoomID, t.LastName, t.FirstName, t.MiddleName"
                          " FROM (%1 ORDER BY AdmDate DESC NULLS LAST, IDNum DESC %2) found"
                          " JOIN Patient_Data.tbPatientSearch t ON t.IDNum = found.IDNum"
                          " ORDER BY t.AdmDate DESC NULLS LAST, t.IDNum DESC")
        .arg(kinds.join(QStringLiteral(" UNION ")), dialect.limit(limit));
}

QString AdmissionsInWardSql(const SqlDialect& dialect, int limit) {
    return QStringLiteral("SELECT %1 FROM %2 WHERE a.DischargeDate IS NULL %3 %4")
        .arg(kColumns, kPatients, kNewestFirst, dialect.limit(limit));
}

QVector<FoundAdmission> FindAdmissions(const DbConnection& connection, const QString& text, int limit,
                                       std::optional<MatchRoute> everyKind) {
    const SqlDialect& dialect = connection.dialect();
    const QString pattern = LikePrefixPattern(text);
    SearchRoutes routes{};
    bool anyMatch = false;
    if (!text.isEmpty()) {
        Statement sizes(connection, TableSizesSql(dialect));
        sizes.exec();
        const TableSizes tables = sizes.next() ? TableSizes{sizes.value(0).toLongLong(), sizes.value(1).toLongLong()} : TableSizes{};
        KindCounts bounds{};
        for (size_t i = 0; i < kMatchKinds.size(); ++i) bounds[i] = RouteBound(dialect, kMatchKinds[i], tables, limit);
        Statement counts(connection, MatchCountsSql(dialect, bounds));
        for (const MatchKind kind : kMatchKinds) counts.bind(MatchPlaceholder(kind), pattern);
        counts.planEachRun().exec();
        const bool counted = counts.next();
        for (size_t i = 0; i < kMatchKinds.size(); ++i) {
            routes[i] = RouteForCount(counted ? counts.value(static_cast<int>(i)).toInt() : 0, bounds[i]);
            if (everyKind && routes[i] != MatchRoute::NoMatch) routes[i] = *everyKind;
            anyMatch = anyMatch || routes[i] != MatchRoute::NoMatch;
        }
        if (!anyMatch) return {};
    }
    Statement rows(connection, text.isEmpty() ? AdmissionsInWardSql(dialect, limit) : AdmissionSearchSql(dialect, limit, routes));
    for (size_t i = 0; i < kMatchKinds.size(); ++i)
        if (!text.isEmpty() && routes[i] != MatchRoute::NoMatch) rows.bind(MatchPlaceholder(kMatchKinds[i]), pattern);
    // A prefix matching a handful of patients and one matching half the hospital need plans of their own.
    if (!text.isEmpty()) rows.planEachRun();
    rows.exec();
    QVector<FoundAdmission> found;
    while (rows.next())
        found << FoundAdmission{rows.text(QStringLiteral("IDNum")),      rows.text(QStringLiteral("HospNum")),
                                rows.value(QStringLiteral("AdmDate")),   rows.text(QStringLiteral("RoomID")),
                                rows.text(QStringLiteral("LastName")),   rows.text(QStringLiteral("FirstName")),
                                rows.text(QStringLiteral("MiddleName"))};
    return found;
}

} // namespace ward::hospital
