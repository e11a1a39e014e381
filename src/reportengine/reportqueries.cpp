/*
 * Keeps the report query catalogue in one process-wide hash, built on first use and keyed by the
 * lower-cased name, so add, find and remove ignore letter case; find returns a copy of the entry.
 */
#include "reportengine/reportqueries.h"

#include <QHash>

namespace ward::reportengine {

namespace {
QHash<QString, NamedQuery>& catalogue() {
    static QHash<QString, NamedQuery> queries;
    return queries;
}
} // namespace

void ReportQueries::add(NamedQuery query) {
    const QString key = query.name.toLower();
    catalogue().insert(key, std::move(query));
}

std::optional<NamedQuery> ReportQueries::find(const QString& name) {
    const auto it = catalogue().constFind(name.toLower());
    if (it == catalogue().constEnd()) return std::nullopt;
    return *it;
}

void ReportQueries::remove(const QString& name) { catalogue().remove(name.toLower()); }

} // namespace ward::reportengine
