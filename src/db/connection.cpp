#include "db/connection.h"

#include "base/error.h"
#include "db/cancellation.h"
#include "db/values.h"

#include <optional>

namespace ward {

Error LostConnectionError() {
    return Error(ErrorNumber::ConnectionLost,
                 QStringLiteral("The connection to the hospital database was lost. Your entries are kept; "
                                "try again, and the connection will be opened again."));
}

DbConnection::DbConnection(std::unique_ptr<DbLink> link, std::shared_ptr<const SqlDialect> dialect,
                           QString connectionString)
    : m_link(std::move(link)), m_dialect(std::move(dialect)), m_connectionString(std::move(connectionString)) {}

DbConnection::~DbConnection() = default;

void DbConnection::setCommandTimeout(int seconds) {
    m_dialect->applyCommandTimeout(*this, seconds);
    m_commandTimeout = seconds;
    m_commandTimeoutSet = true;
}

namespace {
// Text enters the database here and only here, so every text stored is one a later read gives back
// unchanged, on every backend.
Bindings storable(const Bindings& bindings) {
    Bindings kept = bindings;
    for (auto& [name, value] : kept)
        if (value.typeId() == QMetaType::QString && !value.isNull()) value = StorableText(value.toString());
    return kept;
}
} // namespace

// Work that was called off runs no further statement, and a statement stopped part-way never
// passes for a whole result, whatever the database answered.
template <class Run> QueryResult DbConnection::unlessCancelled(const Run& run) const {
    if (!m_work) return run();
    const std::shared_ptr<Cancellation> work = m_work;
    if (work->isCancelled()) throw CancelledError();
    try {
        QueryResult result = run();
        if (work->isCancelled()) throw CancelledError();
        return result;
    } catch (const Error&) {
        if (work->isCancelled()) throw CancelledError();
        throw;
    }
}

QueryResult DbConnection::run(const QString& sql, const Bindings& bindings, Planning planning) const {
    return unlessCancelled([&] { return usableLink().run(sql, storable(bindings), planning); });
}

QueryResult DbConnection::execute(const QString& sql) const {
    return unlessCancelled([&] { return usableLink().execute(sql); });
}

DbConnection::Opener DbConnection::opener() const {
    if (!m_opener) return {};
    const std::optional<int> timeout = m_commandTimeoutSet ? std::optional(m_commandTimeout) : std::nullopt;
    return [open = m_opener, timeout] {
        std::unique_ptr<DbConnection> connection = open();
        if (timeout) connection->setCommandTimeout(*timeout);
        return connection;
    };
}

void DbConnection::configureSession(const QString& sql) {
    usableLink().execute(sql);
    m_sessionSettings << sql;
}

void DbConnection::whenTransactionEnds(const QString& key, std::function<void()> work) const {
    if (!m_inTransaction) {
        work();
        return;
    }
    for (const auto& [known, queued] : m_whenTransactionEnds)
        if (known == key) return;
    m_whenTransactionEnds.emplace_back(key, std::move(work));
}

void DbConnection::runWhenTransactionEnds() const {
    for (const auto& [key, work] : std::exchange(m_whenTransactionEnds, {})) work();
}

void DbConnection::beginTransaction() const {
    usableLink().execute(m_dialect->beginTransaction());
    m_whenTransactionEnds.clear();
    m_inTransaction = true;
}

void DbConnection::commitTransaction() const {
    m_link->commit();
    m_inTransaction = false;
    runWhenTransactionEnds();
}

void DbConnection::rollbackTransaction() const {
    m_inTransaction = false;
    // A broken connection has no transaction left to undo: the server undid it.
    if (m_link->isBroken()) {
        m_whenTransactionEnds.clear();
        return;
    }
    try {
        m_link->rollback();
    } catch (const Error&) {
        // No transaction was left open to undo.
    }
    runWhenTransactionEnds();
}

// A session the server ended while it sat idle outside a transaction is found before the next
// statement (the link reads the server's farewell) and opened again, unnoticed by the nurse.
DbLink& DbConnection::usableLink() const {
    if (m_link->isBroken()) {
        if (m_inTransaction) throw LostConnectionError();
        reopen();
    }
    return *m_link;
}

void DbConnection::reopen() const {
    m_link->reopen();
    if (m_commandTimeoutSet) m_dialect->applyCommandTimeout(*this, m_commandTimeout);
    for (const QString& sql : m_sessionSettings) m_link->execute(sql);
}

} // namespace ward
