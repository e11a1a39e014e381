#include "db/transaction.h"

#include "db/statement.h"

#include <QSqlError>
#include <QSqlQuery>

namespace ward {

namespace {
int openTransactions = 0;

void run(const DbConnection& connection, const QString& sql) {
    QSqlQuery query(connection.database());
    if (!query.exec(sql)) ThrowDatabaseError(query.lastError());
}
} // namespace

Transaction::Transaction(const DbConnection& connection) : m_connection(connection) {
    run(m_connection, m_connection.dialect().beginTransaction());
    setOpen(true);
}

Transaction::~Transaction() {
    if (!m_open) return;
    try {
        rollback();
    } catch (...) {
        // The connection is gone; the server has already undone the transaction.
    }
}

void Transaction::commit() {
    try {
        // PostgreSQL answers COMMIT of a transaction in which a statement failed with a silent
        // rollback; asking the server anything first turns that into an error.
        run(m_connection, QStringLiteral("SELECT 1"));
        run(m_connection, QStringLiteral("COMMIT"));
    } catch (...) {
        rollback();
        throw;
    }
    setOpen(false);
}

void Transaction::rollback() {
    setOpen(false);
    QSqlQuery query(m_connection.database());
    query.exec(QStringLiteral("ROLLBACK"));
}

void Transaction::setOpen(bool open) {
    if (open != m_open) openTransactions += open ? 1 : -1;
    m_open = open;
}

bool Transaction::anyOpen() { return openTransactions > 0; }

} // namespace ward
