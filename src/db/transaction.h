#pragma once

#include "db/connection.h"

#include <QString>

namespace ward {

// A write transaction on the session connection. Destroyed without commit() it rolls back, so
// every path out of a failed save leaves the tables as they were.
class Transaction {
public:
    explicit Transaction(const DbConnection& connection);
    ~Transaction();

    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // Makes every other transaction that serializes on the same key wait until this one ends, so
    // that what it reads next stays as read until it writes. Take it first, before any row is read.
    void serializeWriters(const QString& key);

    // Commits; a failed commit is rolled back explicitly and thrown as ward::Error.
    void commit();
    void rollback();

    // Whether any write transaction of this process is open now; nothing may wait for a person
    // while one is (every other workstation's write would wait too).
    static bool anyOpen();

private:
    void setOpen(bool open);

    const DbConnection& m_connection;
    bool m_open = false;
};

} // namespace ward
