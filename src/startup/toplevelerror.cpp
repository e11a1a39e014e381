/*
 * Catches a std::exception that escapes event delivery or a RunGuarded action and shows it through
 * ShowTopLevelError as a critical message box, after which the event loop carries on.
 */
#include "startup/toplevelerror.h"

#include "base/error.h"
#include "startup/messagebox.h"

namespace ward {

WardApplication::WardApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool WardApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& failure) {
        ShowTopLevelError(failure);
    }
    return false;
}

bool RunGuarded(const std::function<void()>& action) {
    try {
        action();
        return true;
    } catch (const std::exception& failure) {
        ShowTopLevelError(failure);
    }
    return false;
}

void ShowTopLevelError(const std::exception& failure) {
    long number = ErrorNumber::Internal;
    QString description = QString::fromUtf8(failure.what());
    // Only a ward::Error supplies its own number and description; any other exception keeps
    // Internal and its what() text.
    if (const auto* error = dynamic_cast<const Error*>(&failure)) {
        number = error->number();
        description = error->description();
    }
    MsgBox(QStringLiteral("Run-time error '%1':\n\n%2").arg(number).arg(description), MsgButtons::Ok,
           MsgIcon::Critical);
}

} // namespace ward
