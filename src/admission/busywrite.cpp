/*
 * Runs a write so that a failure caused by waiting on another workstation is thrown again in words
 * for the nurse, keeping the original error number. BusyWait's record of the last wait is cleared
 * first, so a wait left over from an earlier command cannot change how this failure is reported.
 */
#include "admission/busywrite.h"

#include "base/error.h"
#include "db/busywait.h"
#include "db/connection.h"

namespace ward::admission {

void RunBusyAwareWrite(const DbConnection& connection, const std::function<void()>& write) {
    BusyWait::forgetLastWait();
    try {
        write();
    } catch (const Error& failure) {
        // A failure with no recorded wait comes from something else and is rethrown unchanged.
        switch (BusyWait::lastFailedWait()) {
        case BusyWait::Outcome::GivenUp:
            throw Error(failure.number(), QStringLiteral("You gave up waiting for another workstation that was "
                                                         "writing to the hospital database. Nothing was saved; "
                                                         "your entries are still on the screen."));
        case BusyWait::Outcome::TimedOut:
            throw Error(failure.number(),
                        QStringLiteral("Another workstation kept the hospital database busy for %1 seconds. "
                                       "Nothing was saved; your entries are still on the screen. Try again in a "
                                       "moment. (%2)")
                            .arg(connection.commandTimeout())
                            .arg(failure.description()));
        case BusyWait::Outcome::None:
            throw;
        }
    }
}

} // namespace ward::admission
