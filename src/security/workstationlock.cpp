#include "security/workstationlock.h"

#include "audit/sessionaudit.h"
#include "base/error.h"
#include "security/frmlock.h"
#include "security/idlewatch.h"
#include "security/screencurtain.h"
#include "startup/errorlog.h"
#include "startup/modpublic.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTimer>

namespace ward::security {

namespace {
WorkstationLock*& currentLock() {
    static WorkstationLock* lock = nullptr;
    return lock;
}

// A window that keeps refusing to close must not keep the new employee out for long.
constexpr int kClosingRounds = 50;

QString signedInEmployee() {
    const auto& user = modPublic::objCurrentUser;
    return user && user->Connected() ? user->EmployeeCode() : QString();
}
} // namespace

WorkstationLock::WorkstationLock(QObject* parent)
    : QObject(parent), m_idle(new IdleWatch(this)), m_curtain(new ScreenCurtain(this)), m_window(new frmLock) {
    currentLock() = this;
    connect(m_idle, &IdleWatch::idle, this, &WorkstationLock::lock);
    connect(m_idle, &IdleWatch::lockRequested, this, &WorkstationLock::lock);
    connect(m_window, &frmLock::signInRequested, this, &WorkstationLock::signIn);
}

WorkstationLock::~WorkstationLock() {
    if (currentLock() == this) currentLock() = nullptr;
    delete m_window;
}

WorkstationLock* WorkstationLock::current() { return currentLock(); }

void WorkstationLock::setIdleTimeout(std::chrono::milliseconds timeout) { m_idle->setTimeout(timeout); }

void WorkstationLock::setMainWindow(QWidget* window) { m_mainWindow = window; }

frmLock& WorkstationLock::lockWindow() const { return *m_window; }

bool WorkstationLock::isLocked() const { return m_curtain->isClosed(); }

// The audit row is written before the windows are covered: a failure to write it is told in a box
// that must not end up under the curtain.
void WorkstationLock::lock() {
    const QString employee = signedInEmployee();
    if (isLocked() || employee.isEmpty()) return;
    audit::RecordForSession(audit::Action::WorkstationLocked, QString());
    m_lockedBy = employee;
    m_idle->setPaused(true);
    m_curtain->close(m_window);
    m_window->prepare(employee, modPublic::objCurrentUser->employeename());
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    QApplication::setActiveWindow(m_window);
    m_window->txtPassword->setFocus();
}

// The one place the lock window's sign-in is checked: through the session, with the sign-in's count
// of failed tries.
void WorkstationLock::signIn(const QString& employeeCode, const QString& password) {
    if (!isLocked() || m_takingOver) return;
    bool accepted = false;
    try {
        accepted = modPublic::objCurrentUser && modPublic::objCurrentUser->SignInAgain(employeeCode, password);
    } catch (const Error& error) {
        m_window->showMessage(error.description());
        return;
    }
    if (!accepted) {
        m_window->showMessage(frmLock::kRefused);
        m_window->txtPassword->setFocus();
        return;
    }
    if (modPublic::objCurrentUser->EmployeeCode() == m_lockedBy) unlock();
    else takeOver(m_lockedBy);
}

void WorkstationLock::unlock() {
    endLock(true);
    audit::RecordForSession(audit::Action::WorkstationUnlocked, QString());
    emit unlocked();
}

void WorkstationLock::takeOver(const QString& previousEmployee) {
    m_takingOver = true;
    ErrorLog::write(QStringLiteral("The workstation was taken over from ") + previousEmployee + QStringLiteral("."));
    emit takingOver(previousEmployee);
    closeOtherWindows();
    // Closed modal windows return from their waits only once this handler is left.
    QTimer::singleShot(0, this, [this] { finishTakeOver(kClosingRounds); });
}

// True when no window but the main one and the lock window is open any more.
bool WorkstationLock::closeOtherWindows() {
    bool allClosed = true;
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (!window->isVisible() || window == m_window || window == m_mainWindow) continue;
        allClosed = false;
        if (auto* dialog = qobject_cast<QDialog*>(window)) dialog->reject();
        else window->close();
    }
    return allClosed;
}

void WorkstationLock::finishTakeOver(int roundsLeft) {
    if (!closeOtherWindows() && roundsLeft > 0) {
        QTimer::singleShot(10, this, [this, roundsLeft] { finishTakeOver(roundsLeft - 1); });
        return;
    }
    emit takenOver();
    m_takingOver = false;
    endLock(false);
    if (m_mainWindow) {
        m_mainWindow->activateWindow();
        QApplication::setActiveWindow(m_mainWindow);
    }
    audit::RecordForSession(audit::Action::WorkstationTakenOver, QString(),
                            QStringLiteral("from ") + m_lockedBy);
}

void WorkstationLock::endLock(bool restoreFocus) {
    m_window->hide();
    m_curtain->open(restoreFocus);
    m_idle->setPaused(false);
}

void LockWorkstation() {
    if (WorkstationLock* lock = WorkstationLock::current()) lock->lock();
}

} // namespace ward::security
