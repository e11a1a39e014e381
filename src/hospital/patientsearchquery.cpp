#include "hospital/patientsearchquery.h"

#include "db/statement.h"

namespace ward::hospital {

namespace {
const QString kColumns = QStringLiteral("a.IDNum, a.HospNum, a.AdmDate, a.RoomID, m.LastName, m.FirstName, m.MiddleName");
// Newest admission first; admissions without a date last, on both servers. The index
// ix_tbpatient_newest holds the admissions in this order.
const QString kNewestFirst = QStringLiteral("ORDER BY a.AdmDate DESC NULLS LAST, a.IDNum DESC");
const QString kPatients = QStringLiteral("Patient_Data.tbPatient a LEFT JOIN Patient_Data.tbMaster m ON m.HospNum = a.HospNum");
// A name is found in the patients' index first, then their admissions by hospital number.
const QString kPatientsByName = QStringLiteral("Patient_Data.tbMaster m JOIN Patient_Data.tbPatient a ON a.HospNum = m.HospNum");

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

QString kindSql(const SqlDialect& dialect, MatchKind kind, MatchRoute route, int limit) {
    const KindShape shape = shapeOf(kind);
    const QString column = (shape.byName ? QStringLiteral("m.") : QStringLiteral("a.")) + shape.column;
    // Walking newest first, the compare must not take the kind's own index: appending the empty
    // text leaves the value as it is and keeps both servers from using it.
    const QString compared = route == MatchRoute::NewestFirst ? QStringLiteral("(%1 || '')").arg(column) : column;
    const QString from = shape.byName && route == MatchRoute::ThroughMatches ? kPatientsByName : kPatients;
    const QString matched = dialect.beginsWith(compared, shape.placeholder);
    if (route == MatchRoute::NewestFirst)
        return QStringLiteral("SELECT * FROM (SELECT %1 FROM %2 WHERE %3 %4 %5) %6")
            .arg(kColumns, from, matched, kNewestFirst, dialect.limit(limit), shape.alias);
    // The few matches are collected first, as keys the indexes hold, and sorted; only the newest
    // are then read whole. Left to itself, a server that misjudges how many rows match walks every
    // admission newest first looking for them.
    return QStringLiteral("SELECT * FROM (SELECT %1 FROM (WITH matches AS MATERIALIZED (SELECT a.IDNum, a.AdmDate FROM %2 WHERE %3)"
                          " SELECT IDNum FROM matches ORDER BY AdmDate DESC NULLS LAST, IDNum DESC %4) newest"
                          " JOIN Patient_Data.tbPatient a ON a.IDNum = newest.IDNum"
                          " LEFT JOIN Patient_Data.tbMaster m ON m.HospNum = a.HospNum) %5")
        .arg(kColumns, from, matched, dialect.limit(limit), shape.alias);
}
} // namespace

QString MatchPlaceholder(MatchKind kind) { return shapeOf(kind).placeholder; }

QString MatchCountSql(const SqlDialect& dialect, MatchKind kind, int fewMatches) {
    const KindShape shape = shapeOf(kind);
    return QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM %1 WHERE %2 %3) few")
        .arg(dialect.table(QStringLiteral("Patient_Data"), shape.countedTable),
             dialect.beginsWith(shape.column, QStringLiteral(":prefix")), dialect.limit(fewMatches + 1));
}

MatchRoute RouteForCount(int matches, int fewMatches) {
    if (matches == 0) return MatchRoute::NoMatch;
    return matches <= fewMatches ? MatchRoute::ThroughMatches : MatchRoute::NewestFirst;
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

QVector<FoundAdmission> FindAdmissions(const DbConnection& connection, const QString& text, int limit, int fewMatches) {
    const SqlDialect& dialect = connection.dialect();
    const QString pattern = LikePrefixPattern(text);
    SearchRoutes routes{};
    bool anyMatch = false;
    if (!text.isEmpty()) {
        for (size_t i = 0; i < kMatchKinds.size(); ++i) {
            Statement count(connection, MatchCountSql(dialect, kMatchKinds[i], fewMatches));
            count.bind(QStringLiteral(":prefix"), pattern).exec();
            routes[i] = RouteForCount(count.next() ? count.value(0).toInt() : 0, fewMatches);
            anyMatch = anyMatch || routes[i] != MatchRoute::NoMatch;
        }
        if (!anyMatch) return {};
    }
    Statement rows(connection, text.isEmpty() ? AdmissionsInWardSql(dialect, limit) : AdmissionSearchSql(dialect, limit, routes));
    for (size_t i = 0; i < kMatchKinds.size(); ++i)
        if (!text.isEmpty() && routes[i] != MatchRoute::NoMatch) rows.bind(MatchPlaceholder(kMatchKinds[i]), pattern);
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
