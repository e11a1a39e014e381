/*
 * The default forms of the dialect pieces most servers share (a dotted table name, LIMIT, equality
 * or IS NULL for the optimistic lock, no piecewise reading of a value), plus the two LIKE patterns
 * that callers bind to beginsWith.
 */
#include "db/sqldialect.h"

#include <QIODevice>

namespace ward {

QString SqlDialect::table(const QString& database, const QString& table) const { return database + u'.' + table; }

std::unique_ptr<QIODevice> SqlDialect::openValue(const DbConnection&, const QString&, const QString&, const QString&,
                                                qint64) const {
    return nullptr;
}

QString SqlDialect::limit(int rows) const { return QStringLiteral(" LIMIT %1").arg(rows); }

QString SqlDialect::equalsOriginal(const QString& column, const QString& placeholder, const QVariant& original) const {
    if (original.isNull()) return column + QStringLiteral(" IS NULL");
    return column + QStringLiteral(" = ") + placeholder;
}

// Each wildcard and the escape character get a backslash before them, then '%' follows: "50%_a"
// becomes "50\%\_a%", so only the trailing '%' matches any rest.
QString LikePrefixPattern(const QString& prefix) {
    QString escaped;
    escaped.reserve(prefix.size() + 1);
    for (QChar c : prefix) {
        if (c == u'\\' || c == u'%' || c == u'_') escaped += u'\\';
        escaped += c;
    }
    escaped += u'%';
    return escaped;
}

QString LikeTypedPattern(const QString& typed) {
    QString pattern = typed;
    // Only the escape character is doubled, so typed '%' and '_' stay wildcards: "a\b_" becomes
    // "a\\b_%".
    pattern.replace(u'\\', QStringLiteral("\\\\"));
    return pattern + u'%';
}

} // namespace ward
