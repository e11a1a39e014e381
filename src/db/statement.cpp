/*
 * Runs one statement on the connection and keeps its whole result as rows of values, read forward
 * by a cursor. Values are bound by placeholder. exec() hands the SQL, the bindings and the
 * planning choice to DbConnection::run and puts the cursor before the first row. next(), value(),
 * text() and record() then read the current row, while takeRows() hands over every row at once.
 */
#include "db/statement.h"

#include "base/error.h"
#include "db/values.h"

#include <QSqlField>
#include <utility>

namespace ward {

// A closed connection fails here, at construction, rather than at exec().
Statement::Statement(const DbConnection& connection, QString sql) : m_connection(connection), m_sql(std::move(sql)) {
    if (!connection.isOpen())
        throw Error(ErrorNumber::ConnectionFailed, QStringLiteral("The database connection is not open."));
}

// Binding a placeholder again replaces its value instead of adding a second binding, so a
// statement can be bound anew and run again.
Statement& Statement::bind(const QString& placeholder, const QVariant& value) {
    for (auto& [name, bound] : m_bindings) {
        if (name == placeholder) {
            bound = value;
            return *this;
        }
    }
    m_bindings.push_back({placeholder, value});
    return *this;
}

Statement& Statement::planEachRun() {
    m_planning = Planning::ForEachRun;
    return *this;
}

// Each run replaces the previous result and puts the cursor back before the first row.
Statement& Statement::exec() {
    m_result = m_connection.run(m_sql, m_bindings, m_planning);
    m_row = -1;
    return *this;
}

bool Statement::next() {
    // The cursor stops one past the last row, so further calls keep returning false without moving
    // on.
    if (m_row < m_result.rows.size()) ++m_row;
    return m_row < m_result.rows.size();
}

QVector<QVector<QVariant>> Statement::takeRows() {
    m_row = -1;
    return std::exchange(m_result.rows, {});
}

// Column names match without regard to case; an unknown name throws instead of reading as NULL.
QVariant Statement::value(const QString& column) const {
    for (qsizetype i = 0; i < m_result.columns.size(); ++i)
        if (m_result.columns.at(i).compare(column, Qt::CaseInsensitive) == 0) return value(static_cast<int>(i));
    throw Error(ErrorNumber::Database, QStringLiteral("Item cannot be found: ") + column);
}

QVariant Statement::value(int column) const {
    // Before the first next(), after the last row, or with a column out of range, this gives an
    // invalid QVariant, which text() reads as the empty text.
    if (m_row < 0 || m_row >= m_result.rows.size() || column < 0 || column >= m_result.columns.size())
        return {};
    return m_result.rows.at(m_row).at(column);
}

QString Statement::text(const QString& column) const { return TextOf(value(column)); }
QString Statement::text(int column) const { return TextOf(value(column)); }

QSqlRecord Statement::record() const {
    QSqlRecord record;
    const bool onRow = m_row >= 0 && m_row < m_result.rows.size();
    for (qsizetype i = 0; i < m_result.columns.size(); ++i) {
        QSqlField field(m_result.columns.at(i));
        if (onRow) field.setValue(m_result.rows.at(m_row).at(i));
        record.append(field);
    }
    return record;
}

} // namespace ward
