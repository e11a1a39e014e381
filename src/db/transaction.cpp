/*
 * Wraps the connection's write transaction in an object whose destructor rolls back whatever was
 * not committed. One atomic counter, shared by all threads, counts the transactions that are open,
 * and anyOpen() reads it. setOpen changes the count only when m_open actually changes, so each
 * transaction counts once.
 */
#include "db/transaction.h"

#include "db/statement.h"

#include <atomic>

namespace ward {

namespace {
std::atomic<int> openTransactions = 0; // connections of other threads count too
} // namespace

Transaction::Transaction(const DbConnection& connection) : m_connection(connection) {
    m_connection.beginTransaction();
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

void Transaction::serializeWriters(const QString& key) {
    // Dialects whose write lock already serializes writers return empty text, and then no
    // statement runs.
    const QString lock = m_connection.dialect().serializeWritersOf(QStringLiteral(":key"));
    if (!lock.isEmpty())
        Statement(m_connection, lock).bind(QStringLiteral(":key"), key).exec();
}

void Transaction::commit() {
    try {
        m_connection.commitTransaction();
    } catch (...) {
        rollback();
        throw;
    }
    setOpen(false);
}

void Transaction::rollback() {
    // The transaction is marked closed first, so a rollback that throws is not tried again by the
    // destructor.
    setOpen(false);
    m_connection.rollbackTransaction();
}

void Transaction::setOpen(bool open) {
    if (open != m_open) openTransactions += open ? 1 : -1;
    m_open = open;
}

bool Transaction::anyOpen() { return openTransactions > 0; }

} // namespace ward
