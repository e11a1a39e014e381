#pragma once

#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>

namespace ward {

// A statement's text with its named placeholders (":name") found: outside quoted text, quoted
// names and comments, and never the "::" of a cast. Each backend writes its own markers in their
// place; a name may appear more than once.
class PlaceholderSql {
public:
    explicit PlaceholderSql(const QString& sql);

    // The distinct names, colon included, in the order of their first use.
    const QStringList& names() const { return m_names; }
    // For each placeholder in the text, in order, the index of its name in names().
    const QVector<int>& uses() const { return m_uses; }
    // The text with each placeholder replaced by marker(index of its name).
    QString render(const std::function<QString(int name)>& marker) const;

private:
    QStringList m_pieces; // the text around the placeholders: uses().size() + 1 pieces
    QStringList m_names;
    QVector<int> m_uses;
};

// The value of each of the statement's names, in the order of names(); a name without a value
// throws ward::Error.
QVector<QVariant> BoundValues(const PlaceholderSql& sql, const QVector<QPair<QString, QVariant>>& bindings);

} // namespace ward
