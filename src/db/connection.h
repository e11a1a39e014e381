#pragma once

#include "db/dblink.h"
#include "db/sqldialect.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace ward {

class Cancellation;

// The session's one open database connection, as the user/session component hands it out.
// Every statement, record set and the save transaction run on it.
//
// A server connection that broke is reported once (ErrorNumber::ConnectionLost, the entries on
// screen stay); the next statement outside a transaction opens it again with the same logon.
// Inside a transaction nothing is reopened or retried: the server has undone the transaction,
// and a write that may have been committed is never sent twice.
class DbConnection {
public:
    DbConnection(std::unique_ptr<DbLink> link, std::shared_ptr<const SqlDialect> dialect, QString connectionString);
    ~DbConnection();

    // Opens another connection to the same database with the same logon, as this one was opened.
    using Opener = std::function<std::unique_ptr<DbConnection>()>;

    DbConnection(const DbConnection&) = delete;
    DbConnection& operator=(const DbConnection&) = delete;

    const SqlDialect& dialect() const { return *m_dialect; }
    // Open for the session's statements; a broken server connection still counts as open, since
    // the next statement reopens it.
    bool isOpen() const { return m_link != nullptr; }
    DbLink& link() const { return *m_link; }

    // The connection text handed to the other components. It never holds a password.
    const QString& ConnectionString() const { return m_connectionString; }

    // Session settings made once at start-up: seconds a statement may run, and where cursors live
    // (3, client side: every result is read whole into the workstation).
    void setCommandTimeout(int seconds);
    int commandTimeout() const { return m_commandTimeout; }
    void setCursorLocation(int location) { m_cursorLocation = location; }
    int cursorLocation() const { return m_cursorLocation; }

    // A statement with values bound to its placeholders (Statement is the usual way in). Text
    // values are stored as StorableText.
    QueryResult run(const QString& sql, const Bindings& bindings, Planning planning = Planning::Reused) const;
    // Statement text without values, unprepared: schema changes and the like.
    QueryResult execute(const QString& sql) const;
    // A session setting without values: applied now and again whenever the connection reopens.
    void configureSession(const QString& sql);
    // Whether a Transaction on this connection is open now.
    bool inTransaction() const { return m_inTransaction; }
    // Work for when the open transaction has ended, committed or rolled back, outside it (not when
    // the connection broke: the server ended the session). Work asked for again under the same key
    // runs once. Outside a transaction it runs at once. The work must not throw: the transaction is
    // over whatever it does.
    void whenTransactionEnds(const QString& key, std::function<void()> work) const;

    // How this connection was opened, for work that needs a connection of its own (a search on a
    // thread of its own: a connection is used by the thread that opened it).
    void setOpener(Opener opener) { m_opener = std::move(opener); }
    // Opens another connection with the same logon and command time-out, on the calling thread;
    // empty when it is not known how this one was opened.
    Opener opener() const;

private:
    friend class Transaction;
    friend class CancellableWork;
    template <class Run> QueryResult unlessCancelled(const Run& run) const;
    void beginTransaction() const;
    void commitTransaction() const;
    void rollbackTransaction() const;
    void runWhenTransactionEnds() const;
    DbLink& usableLink() const;
    void reopen() const;

    std::unique_ptr<DbLink> m_link;
    std::shared_ptr<const SqlDialect> m_dialect;
    QString m_connectionString;
    QStringList m_sessionSettings;
    int m_commandTimeout = 30;
    bool m_commandTimeoutSet = false;
    int m_cursorLocation = 2;
    mutable bool m_inTransaction = false;
    mutable std::vector<std::pair<QString, std::function<void()>>> m_whenTransactionEnds;
    Opener m_opener;
    mutable std::shared_ptr<Cancellation> m_work; // of the CancellableWork running on this connection
};

} // namespace ward
