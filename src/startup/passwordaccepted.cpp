/*
 * Keeps one listener in a function-local static and forwards each accepted password to it; with
 * none set, tell does nothing.
 */
#include "startup/passwordaccepted.h"

namespace ward {

namespace {
PasswordAccepted::Listener& listener() {
    static PasswordAccepted::Listener l;
    return l;
}
} // namespace

void PasswordAccepted::setListener(Listener l) { listener() = std::move(l); }

void PasswordAccepted::tell(const QString& employeeCode, const QString& password) {
    if (listener()) listener()(employeeCode, password);
}

} // namespace ward
