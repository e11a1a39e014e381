/*
 * Runs the program's start-up and keeps the session objects every window shares. StartUp takes a
 * process-wide single-copy lock, signs the user in, sets up the session connection and the patient
 * search, and only then asks the factory for the main window. From then on the lock lasts as long
 * as that window does. InitClasses builds the common-classes component once, after sign-in,
 * because it needs the current user. Connection and ReleaseSession read and drop the same session
 * objects.
 */
#include "startup/modpublic.h"

#include "base/error.h"
#include "startup/databasewait.h"
#include "startup/errorlog.h"
#include "startup/messagebox.h"
#include "startup/singlecopy.h"

namespace ward::modPublic {

std::shared_ptr<UserSessionComponent> objCurrentUser;
std::shared_ptr<PatientSearchComponent> objPatientSearch;
std::shared_ptr<CommonClassesComponent> objClasses;
// Set only once InitClasses has handed the current user to the classes component; a failed attempt
// leaves it false, so a later call tries again.
bool blnClassesReady = false;

namespace {
// A function-local static, so StartUp, the main window's destroyed handler and
// ReleaseSingleCopyLock all act on the same lock.
SingleCopyLock& programLock() {
    static SingleCopyLock lock;
    return lock;
}

// The lock stays held only while a main window exists; a start-up that opens none ends the program.
class LockUnlessWindowOpened {
public:
    explicit LockUnlessWindowOpened(QWidget*& window) : m_window(window) {}
    // Holds a reference to StartUp's local pointer, so it sees that pointer's value when StartUp
    // leaves by any path, including an early return or an exception.
    ~LockUnlessWindowOpened() {
        if (!m_window) programLock().release();
    }

private:
    QWidget*& m_window;
};

const QString kAdmissionOpenedAtStartUp = QStringLiteral("120789");
} // namespace

StartUpOutcome StartUp(const MainWindowFactory& createMainWindow, const QString& departmentCode) {
    constexpr int kNotRun = 1;
    // A second copy stops here, before any component is created, with exit status 1.
    if (!programLock().acquire()) {
        MsgBox(QStringLiteral("Program is already Loaded!"));
        return {nullptr, kNotRun};
    }
    QWidget* mainWindow = nullptr;
    // Declared just after the lock is taken, so every later return, including a failed sign-in,
    // releases the lock unless a window was made.
    LockUnlessWindowOpened lockGuard(mainWindow);

    objCurrentUser = ComponentRegistry::createAs<UserSessionComponent>(ProgId::CurrentUser);
    objPatientSearch = ComponentRegistry::createAs<PatientSearchComponent>(ProgId::PatientSearch);
    objCurrentUser->setPasswordDeptCode(departmentCode);
    objCurrentUser->ShowMain();
    if (!objCurrentUser->Connected()) {
        MsgBox(QStringLiteral("Connection Failed"));
        // Exit status 0 only when the user cancelled the sign-in; any other failure to connect
        // gives 1.
        return {nullptr, objCurrentUser->SignInCancelled() ? 0 : kNotRun};
    }

    objCurrentUser->sqlconnection().setCommandTimeout(120);
    InstallDatabaseWait();
    objCurrentUser->sqlconnection().setCursorLocation(3);

    if (objPatientSearch->InitConnection(objCurrentUser->connectionstr(), QString())) {
        mainWindow = createMainWindow();
        // Once the window is destroyed, the next copy may start, even while this process keeps
        // running for a log window.
        QObject::connect(mainWindow, &QObject::destroyed, [] { programLock().release(); });
        mainWindow->show();
    } else {
        // The nurse sees no message here; IT should still learn why the program ended.
        ErrorLog::write(QStringLiteral("The patient search could not be made ready; the program ends."));
    }

    // The patient component is opened once per run; it lives only for these two calls.
    const auto patient = ComponentRegistry::createAs<PatientComponent>(ProgId::Patient);
    patient->OpenConnection(objCurrentUser->sqlconnection().ConnectionString());
    patient->clsadmission().openadmission(kAdmissionOpenedAtStartUp);

    // With no main window, the guard releases the lock on return and the status is 1.
    return {mainWindow, mainWindow ? 0 : kNotRun};
}

void InitClasses() {
    // A call after a success does nothing; after a failure the component is created again.
    if (blnClassesReady) return;
    try {
        objClasses = ComponentRegistry::createAs<CommonClassesComponent>(ProgId::CommonClasses);
        // Checked after creating the component, so objClasses is already replaced even when the
        // current user is missing.
        if (!objCurrentUser)
            throw Error(ErrorNumber::ObjectVariableNotSet, QStringLiteral("Object variable or With block variable not set"));
        objClasses->SetTaveloUser(*objCurrentUser);
        blnClassesReady = true;
    } catch (const Error& error) {
        // Failures are shown to the user, not thrown; callers learn of them only through
        // blnClassesReady.
        MsgBox(QStringLiteral("Register TAVELOClasses.dll. ") + error.description());
    } catch (const std::exception& failure) {
        MsgBox(QStringLiteral("Register TAVELOClasses.dll. ") + QString::fromUtf8(failure.what()));
    }
}

void ReleaseSession() {
    // Leaves objClasses and the single-copy lock as they are.
    objCurrentUser.reset();
    objPatientSearch.reset();
}

DbConnection& Connection() {
    if (!objCurrentUser)
        throw Error(ErrorNumber::ObjectVariableNotSet, QStringLiteral("Object variable or With block variable not set"));
    return objCurrentUser->sqlconnection();
}

void ReleaseSingleCopyLock() { programLock().release(); }

} // namespace ward::modPublic
