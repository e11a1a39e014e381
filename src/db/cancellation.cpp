/*
 * Ties a Cancellation to the connection and thread running its work, so cancel() from another
 * thread both stops the running statement and marks the work called off. The constructor stores
 * the link's canceller and publishes the cancellation on the connection and as this thread's
 * current work; the destructor undoes all three.
 */
#include "db/cancellation.h"

#include "base/error.h"
#include "db/connection.h"

namespace ward {

namespace {
thread_local const Cancellation* currentWork = nullptr;
} // namespace

void Cancellation::cancel() {
    const std::lock_guard lock(m_mutex);
    // exchange makes any later cancel a no-op, so the canceller runs at most once.
    if (m_cancelled.exchange(true)) return;
    if (m_canceller) m_canceller->cancelRunning();
}

bool Cancellation::currentWorkCancelled() { return currentWork && currentWork->isCancelled(); }

CancellableWork::CancellableWork(const DbConnection& connection, std::shared_ptr<Cancellation> cancellation)
    : m_connection(connection), m_cancellation(std::move(cancellation)) {
    {
        const std::lock_guard lock(m_cancellation->m_mutex);
        m_cancellation->m_canceller = connection.link().canceller();
    }
    m_connection.m_work = m_cancellation;
    currentWork = m_cancellation.get();
}

CancellableWork::~CancellableWork() {
    currentWork = nullptr;
    m_connection.m_work.reset();
    const std::lock_guard lock(m_cancellation->m_mutex);
    m_cancellation->m_canceller.reset();
}

Error CancelledError() {
    return Error(ErrorNumber::Cancelled, QStringLiteral("The statement was called off before it ended."));
}

} // namespace ward
