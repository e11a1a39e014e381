/*
 * Runs one turn of a write-lock wait and remembers, per thread, how the last failed wait ended.
 * keepWaiting checks the timeout first, then whether this thread's work was called off, then asks
 * the installed waiter, or sleeps 10 ms when none is installed.
 */
#include "db/busywait.h"

#include "db/cancellation.h"

#include <thread>

namespace ward {

namespace {
BusyWait::Waiter& installedWaiter() {
    static BusyWait::Waiter waiter;
    return waiter;
}
// Thread-local, so a worker's failed wait does not change what the windows' thread reads.
thread_local BusyWait::Outcome lastOutcome = BusyWait::Outcome::None; // of the waits on this thread
} // namespace

void BusyWait::setWaiter(Waiter waiter) { installedWaiter() = std::move(waiter); }

bool BusyWait::keepWaiting(std::chrono::milliseconds waited, std::chrono::milliseconds timeout) {
    if (waited >= timeout) {
        lastOutcome = Outcome::TimedOut;
        return false;
    }
    if (Cancellation::currentWorkCancelled()) {
        lastOutcome = Outcome::GivenUp;
        return false;
    }
    if (!installedWaiter()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return true;
    }
    if (installedWaiter()(waited)) return true;
    lastOutcome = Outcome::GivenUp;
    return false;
}

BusyWait::Outcome BusyWait::lastFailedWait() { return lastOutcome; }
void BusyWait::forgetLastWait() { lastOutcome = Outcome::None; }

} // namespace ward
