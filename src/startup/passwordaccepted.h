#pragma once

#include <QString>
#include <functional>

namespace ward {

// Told when an employee's password was accepted (at sign-in or at the lock window), so that what
// is kept on this workstation for that employee alone can be opened with it. The password is
// never kept by the seam.
class PasswordAccepted {
public:
    using Listener = std::function<void(const QString& employeeCode, const QString& password)>;
    static void setListener(Listener listener);
    static void tell(const QString& employeeCode, const QString& password);
};

} // namespace ward
