/*
 * Scans a statement once for ":name" placeholders. It skips single-quoted strings, double-quoted
 * names, line and block comments, dollar-quoted bodies and "::" casts. It records each distinct
 * name, the name index of each use in order, and the text pieces between the uses. render joins
 * the pieces with backend markers, and BoundValues puts the bound values in the order of names().
 */
#include "db/placeholders.h"

#include "base/error.h"

#include <QHash>

namespace ward {

namespace {

// QChar letters of any script count; digits may continue a name but not start one.
bool isNameStart(QChar c) { return c.isLetter() || c == u'_'; }
bool isNamePart(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

// The end of a quoted piece that starts at `start` with `quote`; a doubled quote stays inside.
// With `backslashEscapes` (PostgreSQL's E'...') a backslash keeps the next character inside too.
qsizetype quotedEnd(const QString& sql, qsizetype start, QChar quote, bool backslashEscapes) {
    // An unclosed quote runs to the end of the text, so the rest counts as quoted.
    qsizetype i = start + 1;
    while (i < sql.size()) {
        const QChar c = sql.at(i);
        // Skips the escaped character; the index may pass the end, which simply ends the loop.
        if (backslashEscapes && c == u'\\') {
            i += 2;
            continue;
        }
        if (c == quote) {
            // A doubled quote, as in 'it''s', stays inside the string.
            if (i + 1 < sql.size() && sql.at(i + 1) == quote) {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    return sql.size();
}

// PostgreSQL's dollar quoting: $$...$$ or $tag$...$tag$. Returns `start` when this is no such quote.
qsizetype dollarQuotedEnd(const QString& sql, qsizetype start) {
    // Tag characters are letters and underscores only. So "$1" stops at the digit, finds no
    // closing '$', and is not treated as a quote.
    qsizetype i = start + 1;
    while (i < sql.size() && isNamePart(sql.at(i)) && !sql.at(i).isDigit()) ++i;
    if (i >= sql.size() || sql.at(i) != u'$') return start;
    // The tag includes both dollar signs, e.g. "$fn$". An unclosed body runs to the end of the
    // text.
    const QString tag = sql.mid(start, i - start + 1);
    const qsizetype close = sql.indexOf(tag, i + 1);
    return close < 0 ? sql.size() : close + tag.size();
}

} // namespace

PlaceholderSql::PlaceholderSql(const QString& sql) {
    qsizetype pieceStart = 0;
    qsizetype i = 0;
    while (i < sql.size()) {
        const QChar c = sql.at(i);
        const QChar next = i + 1 < sql.size() ? sql.at(i + 1) : QChar();
        if (c == u'\'') {
            // E'...' escapes only when the E does not end a longer name; in SOME'x' the E follows
            // M, so there are no escapes.
            const bool escapes = i > 0 && (sql.at(i - 1) == u'E' || sql.at(i - 1) == u'e') &&
                                 (i < 2 || !isNamePart(sql.at(i - 2)));
            i = quotedEnd(sql, i, c, escapes);
        } else if (c == u'"') {
            i = quotedEnd(sql, i, c, false);
        } else if (c == u'-' && next == u'-') {
            const qsizetype end = sql.indexOf(u'\n', i);
            i = end < 0 ? sql.size() : end + 1;
        } else if (c == u'/' && next == u'*') {
            const qsizetype end = sql.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? sql.size() : end + 2;
        } else if (c == u'$' && (i == 0 || !isNamePart(sql.at(i - 1)))) {
            const qsizetype end = dollarQuotedEnd(sql, i);
            i = end == i ? i + 1 : end;
        } else if (c == u':' && next == u':') {
            i += 2;
        } else if (c == u':' && isNameStart(next)) {
            qsizetype end = i + 1;
            while (end < sql.size() && isNamePart(sql.at(end))) ++end;
            const QString name = sql.mid(i, end - i);
            // Repeated names share an index. ":a + :b + :a" gives names [":a", ":b"], uses [0, 1,
            // 0] and four pieces.
            qsizetype index = m_names.indexOf(name);
            if (index < 0) {
                index = m_names.size();
                m_names << name;
            }
            m_uses << static_cast<int>(index);
            m_pieces << sql.mid(pieceStart, i - pieceStart);
            pieceStart = end;
            i = end;
        } else {
            ++i;
        }
    }
    // The last piece is always added, so there are uses().size() + 1 pieces even when there are no
    // placeholders.
    m_pieces << sql.mid(pieceStart);
}

QString PlaceholderSql::render(const std::function<QString(int name)>& marker) const {
    QString text = m_pieces.first();
    for (qsizetype i = 0; i < m_uses.size(); ++i) text += marker(m_uses.at(i)) + m_pieces.at(i + 1);
    return text;
}

QVector<QVariant> BoundValues(const PlaceholderSql& sql, const QVector<QPair<QString, QVariant>>& bindings) {
    QHash<QString, qsizetype> byName;
    byName.reserve(bindings.size());
    // With a repeated binding name, the later one wins. Bindings the statement does not name are
    // ignored.
    for (qsizetype i = 0; i < bindings.size(); ++i) byName.insert(bindings.at(i).first, i);
    QVector<QVariant> values;
    values.reserve(sql.names().size());
    for (const QString& name : sql.names()) {
        const auto bound = byName.constFind(name);
        if (bound == byName.cend())
            throw Error(ErrorNumber::Database, QStringLiteral("No value was bound to the placeholder %1.").arg(name));
        values << bindings.at(*bound).second;
    }
    return values;
}

} // namespace ward
