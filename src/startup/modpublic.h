#pragma once

#include "startup/components.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

namespace ward::modPublic {

// Session objects, process-wide. Every window borrows them and never replaces them.
extern std::shared_ptr<UserSessionComponent> objCurrentUser;
extern std::shared_ptr<PatientSearchComponent> objPatientSearch;
extern std::shared_ptr<CommonClassesComponent> objClasses;
extern bool blnClassesReady;

// Creates the main window when sign-in and the patient search are ready. The entry point hands
// in the admission-record window's constructor, so that start-up does not depend on it.
using MainWindowFactory = std::function<QWidget*()>;

// The program's start-up. `departmentCode` is the configured two-character department code.
// Returns the main window it opened, or nullptr when the program should end.
QWidget* StartUp(const MainWindowFactory& createMainWindow, const QString& departmentCode);

void InitClasses();
void ReleaseSession();

// The session connection; throws ward::Error when the session has been released.
DbConnection& Connection();

} // namespace ward::modPublic
