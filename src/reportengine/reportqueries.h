#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace ward {
class SqlDialect;
}

namespace ward::reportengine {

// The only statements a report can run. A report file names a query of this catalogue; it can
// never bring SQL of its own. Each query is a read-only select whose values are bound from the
// report's parameter fields of the same names (":IDNum" is bound from the field "IDNum").
struct NamedQuery {
    QString name;
    QStringList parameters;
    std::function<QString(const SqlDialect&)> sql;
};

class ReportQueries {
public:
    // Adds a query, or replaces the one of the same name.
    static void add(NamedQuery query);
    static std::optional<NamedQuery> find(const QString& name);
    static void remove(const QString& name);
};

} // namespace ward::reportengine
