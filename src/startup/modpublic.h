#pragma once

#include "startup/components.h"

#include <QString>
#include <QStringList>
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

struct StartUpOutcome {
    QWidget* mainWindow = nullptr; // nullptr: the program ends
    // The process's exit status when it ends without a main window: 0 only when the user cancelled
    // the sign-in, so scripts and session managers can tell a program that could not run.
    int exitStatus = 0;
};

// The program's start-up. `departmentCode` is the configured two-character department code.
// While the main window it opened exists, no other copy can start; once it is gone (a log window
// may keep this process running) the next start is free.
StartUpOutcome StartUp(const MainWindowFactory& createMainWindow, const QString& departmentCode);

void InitClasses();
void ReleaseSession();

// The session connection; throws ward::Error when the session has been released.
DbConnection& Connection();

// Gives up the single-copy lock that a successful start-up holds for the rest of the run.
// The entry point calls it when the event loop has ended.
void ReleaseSingleCopyLock();

// Adds `text` to the log window (frmlog.h), above the old lines (append false) or below them
// (append true), and shows the window. Lets pending events run before it returns.
void WriteLog(const QString& text, bool append);
// The same text as WriteLog for each line in turn, shown at once: one edit and one repaint for the
// whole listing. No lines: nothing happens.
void WriteLogLines(const QStringList& lines, bool append);

// The base of this user's private folder for temporary picture files (mode 0700), created when
// missing. The empty text when no such folder can be made.
QString GetWindowsDrive();

// Returns the text in front of the first `delimiter` in `source` and leaves in `source` what
// follows that delimiter; without a delimiter, returns all of `source` and empties it.
QString SplitToken(QString& source, const QString& delimiter);

} // namespace ward::modPublic
