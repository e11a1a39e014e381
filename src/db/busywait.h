#pragma once

#include <chrono>
#include <functional>

namespace ward {

// Waiting while another workstation holds the database's write lock. The database layer asks
// keepWaiting() again and again during one wait; the program installs a waiter that keeps the
// windows painting, shows the wait and lets the person give it up. Waits on other threads than
// the windows' must not reach the windows: the waiter tells them apart.
class BusyWait {
public:
    // One turn of a wait, `waited` into it: answers false to give the wait up.
    using Waiter = std::function<bool(std::chrono::milliseconds waited)>;
    // Without a waiter a turn pauses briefly and waits on.
    static void setWaiter(Waiter waiter);

    // Answers whether the wait goes on: not once `timeout` has passed, the waiter gives up or the
    // work waiting was called off (Cancellation).
    static bool keepWaiting(std::chrono::milliseconds waited, std::chrono::milliseconds timeout);

    enum class Outcome { None, GivenUp, TimedOut };
    // How the last wait that failed ended, until forgetLastWait(); None when no wait failed.
    static Outcome lastFailedWait();
    static void forgetLastWait();
};

} // namespace ward
