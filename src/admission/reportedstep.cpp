/*
 * Runs one step and turns a thrown ward::Error or standard exception into a message box;
 * exceptions of other types reach the caller.
 */
#include "admission/reportedstep.h"

#include "base/error.h"
#include "startup/messagebox.h"

namespace ward::admission {

bool RunReportedStep(const std::function<void()>& step, const QString& prefix) {
    try {
        step();
        return true;
    } catch (const Error& failure) {
        MsgBox(prefix + failure.description());
    } catch (const std::exception& failure) {
        // The standard message is narrow text, read in the local encoding.
        MsgBox(prefix + QString::fromLocal8Bit(failure.what()));
    }
    return false;
}

} // namespace ward::admission
