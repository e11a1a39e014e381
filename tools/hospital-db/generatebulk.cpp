#include "generatebulk.h"

#include "db/statement.h"

#include <QSqlError>

namespace ward::hospital {

BulkInsert::BulkInsert(const DbConnection& connection, const QString& database, const QString& table,
                       QStringList columns, int rowsPerStatement)
    : m_connection(connection), m_table(connection.dialect().table(database, table)), m_columns(std::move(columns)),
      m_rowsPerStatement(rowsPerStatement) {
    m_pending.reserve(m_columns.size() * m_rowsPerStatement);
}

QSqlQuery& BulkInsert::statementFor(int rows) {
    auto& statement = m_statements[rows];
    if (statement) return *statement;
    QString placeholders = QStringLiteral("(") + QStringList(m_columns.size(), QStringLiteral("?")).join(u',') + u')';
    QStringList values(rows, placeholders);
    const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
                            .arg(m_table, m_columns.join(QStringLiteral(", ")), values.join(u','));
    statement = std::make_unique<QSqlQuery>(m_connection.database());
    if (!statement->prepare(sql)) ThrowDatabaseError(statement->lastError(), QStringLiteral("Preparing ") + m_table);
    return *statement;
}

void BulkInsert::add(const QVector<QVariant>& row) {
    Q_ASSERT(row.size() == m_columns.size());
    m_pending += row;
    if (m_pending.size() >= m_columns.size() * m_rowsPerStatement) flush();
}

void BulkInsert::flush() {
    if (m_pending.isEmpty()) return;
    const int rows = static_cast<int>(m_pending.size() / m_columns.size());
    QSqlQuery& statement = statementFor(rows);
    for (int i = 0; i < m_pending.size(); ++i) statement.bindValue(i, m_pending.at(i));
    if (!statement.exec()) ThrowDatabaseError(statement.lastError(), QStringLiteral("Writing ") + m_table);
    m_written += rows;
    m_pending.clear();
}

void BulkInsert::finish() {
    flush();
    m_statements.clear();
}

} // namespace ward::hospital
