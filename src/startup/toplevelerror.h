#pragma once

#include <QApplication>
#include <functional>

namespace ward {

// The program's top-level error handling: a failure that leaves an event handler is shown with its
// number and description, and the program keeps running; only the failed action ends, so the
// entries on screen are never thrown away.
class WardApplication : public QApplication {
public:
    WardApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Runs `action` under the top-level error handling. Returns false when it failed (the error has
// been shown).
bool RunGuarded(const std::function<void()>& action);

// Shows a failure as the top-level handler does. Exceptions of other kinds than ward::Error are
// shown with ErrorNumber::Internal.
void ShowTopLevelError(const std::exception& failure);

} // namespace ward
