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
// of 0.1 and 1 million admissions: an index probe for one matching patient, with their admissions;
// one matching patient put into the set; one admission walked against the set; one admission
// walked and its patient looked up. Only their ratios choose the routes.
struct RouteCosts {
    double probe, set, walk, lookupWalk;
};
constexpr RouteCosts kFileCosts{1.5, 0.14, 0.25, 3.1};
constexpr RouteCosts kServerCosts{5.0, 0.3, 0.13, 6.0};

const RouteCosts& costsOf(const SqlDialect& dialect) { return dialect.name() == u"sqlite" ? kFileCosts : kServerCosts; }

// The newest matching admission numbers of one kind, at most `limit`. Each route is written so
// that both servers take it as written: they would otherwise plan by guesses about how many rows
// match, which is what the routes are chosen by.
QString newestMatchesSql(const SqlDialect& dialect, const KindShape& shape, MatchRoute route, int limit) {
    const QString matched = dialect.beginsWith(shape.column, shape.placeholder);
    if (!shape.byName) {
        // A number is compared on the admission itself. Walking newest first, the compare must not
        // take the kind's own index: appending the empty text keeps both servers from using it.
        if (route != MatchRoute::ThroughMatches)
            return QStringLiteral("SELECT a.IDNum FROM Patient_Data.tbPatient a WHERE %1 %2 %3")
                .arg(dialect.beginsWith(QStringLiteral("(a.%1 || '')").arg(shape.column), shape.placeholder), kNewestFirst,
                     dialect.limit(limit));
        // The few matches are collected first, as keys the index holds, and sorted.
        return QStringLiteral("WITH matches AS MATERIALIZED (SELECT a.IDNum, a.AdmDate FROM Patient_Data.tbPatient a WHERE %1)"
                              " SELECT IDNum FROM matches ORDER BY AdmDate DESC NULLS LAST, IDNum DESC %2")
            .arg(dialect.beginsWith(QStringLiteral("a.") + shape.column, shape.placeholder), dialect.limit(limit));
    }
    switch (route) {
    case MatchRoute::ThroughMatches: {
        // The patients from the name's index, each patient's admissions from the index of a
        // patient's newest admissions, sorted keeping only the newest. SQLite reads the patients
        // first as CROSS JOIN tells it and keeps only `limit` rows while sorting; PostgreSQL
        // collects the matches first (MATERIALIZED) where it might otherwise walk every admission.
        const bool file = dialect.name() == u"sqlite";
        return QStringLiteral("WITH matches AS %1 (SELECT a.IDNum, a.AdmDate FROM Patient_Data.tbMaster m"
                              " CROSS JOIN Patient_Data.tbPatient a WHERE a.HospNum = m.HospNum AND %2)"
                              " SELECT IDNum FROM matches ORDER BY AdmDate DESC NULLS LAST, IDNum DESC %3")
            .arg(file ? QStringLiteral("NOT MATERIALIZED") : QStringLiteral("MATERIALIZED"),
                 dialect.beginsWith(QStringLiteral("m.") + shape.column, shape.placeholder), dialect.limit(limit));
    }
    case MatchRoute::NewestAmongMatches:
        // The matching patients, read once from the name's index, are the set each admission
        // walked newest first is held against. Wrapped in IS TRUE, the set stays a set of its own
        // (hashed on PostgreSQL) instead of becoming a join that leads the walk into the patients.
        return QStringLiteral("SELECT a.IDNum FROM Patient_Data.tbPatient a WHERE (a.HospNum IN"
                              " (SELECT HospNum FROM Patient_Data.tbMaster WHERE %1)) IS TRUE %2 %3")
            .arg(matched, kNewestFirst, dialect.limit(limit));
    default:
        // Each admission walked newest first looks its patient up by the hospital number.
        return QStringLiteral("SELECT a.IDNum FROM Patient_Data.tbPatient a WHERE %1 %2 %3")
            .arg(dialect.beginsWith(
                     QStringLiteral("(SELECT p.%1 FROM Patient_Data.tbMaster p WHERE p.HospNum = a.HospNum)").arg(shape.column),
                     shape.placeholder),
                 kNewestFirst, dialect.limit(limit));
    }
}

// One kind's newest matching admissions, read whole.
QString kindSql(const SqlDialect& dialect, MatchKind kind, MatchRoute route, int limit) {
    const KindShape shape = shapeOf(kind);
    return QStringLiteral("SELECT * FROM (SELECT %1 FROM (%2) newest JOIN Patient_Data.tbPatient a ON a.IDNum = newest.IDNum"
                          " LEFT JOIN Patient_Data.tbMaster m ON m.HospNum = a.HospNum) %3")
        .arg(kColumns, newestMatchesSql(dialect, shape, route, limit), shape.alias);
}

qint64 squareRoot(double value) { return static_cast<qint64>(std::ceil(std::sqrt(std::max(value, 0.0)))); }
} // namespace

QString MatchPlaceholder(MatchKind kind) { return shapeOf(kind).placeholder; }

RouteBounds BoundsFor(const SqlDialect& dialect, MatchKind kind, const TableSizes& sizes, int limit) {
    // Through the matches costs `probe` per match. Walking newest first to the limit passes about
    // limit * tableRows / matches admissions. Each bound is where two routes cost the same.
    const RouteCosts& cost = costsOf(dialect);
    const qint64 tableRows = shapeOf(kind).byName ? sizes.patients : sizes.admissions;
    const double walked = static_cast<double>(limit) * static_cast<double>(std::max<qint64>(tableRows, 1));
    constexpr qint64 most = std::numeric_limits<int>::max() - 1;
    RouteBounds bounds;
    if (!shapeOf(kind).byName) {
        bounds.throughMatches = static_cast<int>(std::min(squareRoot(cost.walk / cost.probe * walked), most));
        bounds.newestAmongMatches = bounds.throughMatches;
        return bounds;
    }
    bounds.throughMatches = static_cast<int>(std::min(squareRoot(cost.walk / (cost.probe - cost.set) * walked), most));
    bounds.newestAmongMatches = static_cast<int>(std::min(
        std::max<qint64>(squareRoot((cost.lookupWalk - cost.walk) / cost.set * walked), bounds.throughMatches), most));
    return bounds;
}

MatchRoute RouteForCount(int matches, const RouteBounds& bounds) {
    if (matches <= 0) return MatchRoute::NoMatch;
    if (matches <= bounds.throughMatches) return MatchRoute::ThroughMatches;
    return matches <= bounds.newestAmongMatches ? MatchRoute::NewestAmongMatches : MatchRoute::NewestFirst;
}

QString TableSizesSql(const SqlDialect& dialect) {
    return QStringLiteral("SELECT %1, %2").arg(dialect.estimatedRows(QStringLiteral("Patient_Data"), QStringLiteral("tbMaster")),
                                               dialect.estimatedRows(QStringLiteral("Patient_Data"), QStringLiteral("tbPatient")));
}

QString MatchCountSql(const SqlDialect& dialect, MatchKind kind, int atMost) {
    const KindShape shape = shapeOf(kind);
    return QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM %1 WHERE %2 %3) few")
        .arg(dialect.table(QStringLiteral("Patient_Data"), shape.countedTable),
             dialect.beginsWith(shape.column, QStringLiteral(":prefix")), dialect.limit(atMost + 1));
}

QString AdmissionSearchSql(const SqlDialect& dialect, int limit, const SearchRoutes& routes) {
    QStringList kinds;
    for (size_t i = 0; i < kMatchKinds.size(); ++i)
        if (routes[i] != MatchRoute::NoMatch) kinds << kindSql(dialect, kMatchKinds[i], routes[i], limit);
    // UNION drops an admission found by two kinds of match; each row is one admission.
    return QStringLiteral("SELECT IDNum, HospNum, AdmDate, RoomID, LastName, FirstName, MiddleName FROM (%1) found"
                          " ORDER BY AdmDate DESC NULLS LAST, IDNum DESC %2")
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
        for (size_t i = 0; i < kMatchKinds.size(); ++i) {
            const RouteBounds bounds = BoundsFor(dialect, kMatchKinds[i], tables, limit);
            Statement count(connection, MatchCountSql(dialect, kMatchKinds[i], bounds.newestAmongMatches));
            count.bind(QStringLiteral(":prefix"), pattern).planEachRun().exec();
            routes[i] = RouteForCount(count.next() ? count.value(0).toInt() : 0, bounds);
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
