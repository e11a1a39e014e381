#include "db/statement.h"

#include "base/error.h"
#include "db/values.h"

#include <QSqlError>
#include <QSqlRecord>

namespace ward {

QString DatabaseErrorText(const QSqlError& error) {
    const QString text = (error.databaseText().isEmpty() ? error.text() : error.databaseText()).trimmed();
    return text.isEmpty() ? QStringLiteral("The database reported an unknown error.") : text;
}

void ThrowDatabaseError(const QSqlError& error, const QString& context) {
    const QString description = DatabaseErrorText(error);
    throw Error(ErrorNumber::Database, context.isEmpty() ? description : context + QStringLiteral(": ") + description);
}

Statement::Statement(const DbConnection& connection, const QString& sql)
    : m_query(connection.database()), m_sql(sql) {
    if (!connection.database().isOpen())
        throw Error(ErrorNumber::ConnectionFailed, QStringLiteral("The database connection is not open."));
    // Client-side results: the whole result is read at once, so another statement may run on the
    // connection while this one's rows are still being read (PostgreSQL's forward-only mode
    // streams rows and loses them when the next statement starts).
    m_query.setForwardOnly(false);
    if (!m_query.prepare(sql)) ThrowDatabaseError(m_query.lastError());
}

Statement& Statement::bind(const QString& placeholder, const QVariant& value) {
    m_query.bindValue(placeholder, value);
    return *this;
}

Statement& Statement::exec() {
    if (!m_query.exec()) ThrowDatabaseError(m_query.lastError());
    // Read the whole result now: on SQLite an unfinished read holds its lock and would keep other
    // workstations from saving until this object goes.
    if (m_query.isSelect()) {
        m_query.last();
        m_query.seek(-1);
    }
    return *this;
}

bool Statement::next() { return m_query.next(); }

QVariant Statement::value(const QString& column) const {
    int index = m_query.record().indexOf(column);
    if (index < 0) throw Error(ErrorNumber::Database, QStringLiteral("Item cannot be found: ") + column);
    return m_query.value(index);
}

QVariant Statement::value(int column) const { return m_query.value(column); }
QString Statement::text(const QString& column) const { return TextOf(value(column)); }
QString Statement::text(int column) const { return TextOf(value(column)); }
int Statement::rowsAffected() const { return m_query.numRowsAffected(); }

} // namespace ward
