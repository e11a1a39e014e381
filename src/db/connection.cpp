#include "db/connection.h"

namespace ward {

DbConnection::DbConnection(QString connectionName, std::shared_ptr<const SqlDialect> dialect,
                           QString connectionString)
    : m_name(std::move(connectionName)), m_dialect(std::move(dialect)),
      m_connectionString(std::move(connectionString)) {}

DbConnection::~DbConnection() {
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (db.isOpen()) db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

QSqlDatabase DbConnection::database() const { return QSqlDatabase::database(m_name, false); }

void DbConnection::setCommandTimeout(int seconds) {
    m_commandTimeout = seconds;
    QSqlDatabase db = database();
    m_dialect->applyCommandTimeout(db, seconds);
}

} // namespace ward
