#pragma once

#include <atomic>
#include <memory>
#include <mutex>

namespace ward {

class DbConnection;
class Error;

// Stops the statement running on one connection from another thread. Taken from the link on the
// thread that uses the connection; called from any thread.
class StatementCanceller {
public:
    virtual ~StatementCanceller() = default;
    // Asks the database to stop the statement running now and returns without waiting for it. A
    // statement the connection starts after the request has been carried out runs undisturbed.
    virtual void cancelRunning() = 0;
};

// Work on a connection that another thread may call off: the windows' thread calls off a search
// that a worker runs while the nurse types on. Once called off, the statement running at that
// moment stops, and every statement of the work fails with ErrorNumber::Cancelled, at once.
class Cancellation {
public:
    // From any thread, as often as wanted.
    void cancel();
    bool isCancelled() const { return m_cancelled.load(); }

    // Whether the work this thread runs as CancellableWork has been called off; a wait for
    // another workstation's write lock ends on it.
    static bool currentWorkCancelled();

private:
    friend class CancellableWork;
    std::atomic<bool> m_cancelled{false};
    std::mutex m_mutex; // guards m_canceller against cancel() from another thread
    std::shared_ptr<StatementCanceller> m_canceller;
};

// While it lives, the statements this thread runs on `connection` are the work `cancellation`
// calls off. One at a time per connection and thread.
class CancellableWork {
public:
    CancellableWork(const DbConnection& connection, std::shared_ptr<Cancellation> cancellation);
    ~CancellableWork();

    CancellableWork(const CancellableWork&) = delete;
    CancellableWork& operator=(const CancellableWork&) = delete;

private:
    const DbConnection& m_connection;
    std::shared_ptr<Cancellation> m_cancellation;
};

// What a statement of work that was called off throws: not a failure to tell anyone about.
Error CancelledError();

} // namespace ward
