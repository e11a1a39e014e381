/*
 * Buffers rows for one table and writes them as multi-row INSERT statements whose placeholders
 * :v0, :v1, … are numbered row by row. add() flushes as soon as a full statement's worth of values
 * is pending, and finish() flushes the rest. Statement texts are built once per row count and kept
 * until finish().
 */
#include "generatebulk.h"

#include "base/error.h"

namespace ward::hospital {

BulkInsert::BulkInsert(const DbConnection& connection, const QString& database, const QString& table,
                       QStringList columns, int rowsPerStatement)
    : m_connection(connection), m_table(connection.dialect().table(database, table)), m_columns(std::move(columns)),
      m_rowsPerStatement(rowsPerStatement) {
    // Sized for one full statement's values, the most m_pending holds before add() flushes.
    m_pending.reserve(m_columns.size() * m_rowsPerStatement);
}

const QString& BulkInsert::statementFor(int rows) {
    // operator[] inserts an empty text for a new row count, so an empty entry means the statement
    // is not built yet; only the full count and one final partial count are normally asked for.
    QString& statement = m_statements[rows];
    if (!statement.isEmpty()) return statement;
    QStringList values;
    for (int row = 0; row < rows; ++row) {
        QStringList placeholders;
        for (int column = 0; column < m_columns.size(); ++column)
            placeholders << QStringLiteral(":v%1").arg(row * m_columns.size() + column);
        values << u'(' + placeholders.join(u',') + u')';
    }
    statement = QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
                    .arg(m_table, m_columns.join(QStringLiteral(", ")), values.join(u','));
    return statement;
}

void BulkInsert::add(const QVector<QVariant>& row) {
    Q_ASSERT(row.size() == m_columns.size());
    m_pending += row;
    if (m_pending.size() >= m_columns.size() * m_rowsPerStatement) flush();
}

void BulkInsert::flush() {
    if (m_pending.isEmpty()) return;
    // m_pending holds whole rows only, because add() appends one complete row at a time.
    const int rows = static_cast<int>(m_pending.size() / m_columns.size());
    Bindings bindings;
    bindings.reserve(m_pending.size());
    for (int i = 0; i < m_pending.size(); ++i) bindings.push_back({QStringLiteral(":v%1").arg(i), m_pending.at(i)});
    try {
        m_connection.run(statementFor(rows), bindings);
    } catch (const Error& error) {
        // The error keeps its number and gains the table's name.
        throw Error(error.number(), QStringLiteral("Writing %1: %2").arg(m_table, error.description()));
    }
    m_written += rows;
    m_pending.clear();
}

void BulkInsert::finish() {
    flush();
    m_statements.clear();
}

} // namespace ward::hospital
