#pragma once

#include <QObject>
#include <QPointer>
#include <chrono>

class QWidget;

namespace ward::security {

class IdleWatch;
class ScreenCurtain;
class frmLock;

// Locks the workstation after a time without input, or at once (Ctrl+L, the Lock button): every
// window is covered and the lock window asks for the password. The employee who locked it
// unlocks it and finds everything as she left it. Another employee may sign in instead: the
// windows are told to keep the first one's work for her (takingOver), every window but the main
// one is closed, and the main window empties itself for the new employee (takenOver). Wrong
// passwords count with the sign-in's; lock, unlock and take-over leave audit rows.
class WorkstationLock : public QObject {
    Q_OBJECT
public:
    explicit WorkstationLock(QObject* parent = nullptr);
    ~WorkstationLock() override;

    // The program's lock while one exists (windows reach it through here), or nullptr.
    static WorkstationLock* current();

    // Zero: no idle lock.
    void setIdleTimeout(std::chrono::milliseconds timeout);
    // The main window stays open at a take-over and empties itself on takenOver.
    void setMainWindow(QWidget* window);

    bool isLocked() const;
    frmLock& lockWindow() const;

public slots:
    // Nothing happens while nobody is signed in or the workstation is already locked.
    void lock();

signals:
    // Another employee signed in at the lock window: keep what `previousEmployee` had not saved.
    // Every window is still as it was.
    void takingOver(const QString& previousEmployee);
    // Every window but the main one has closed: the main window empties itself.
    void takenOver();
    void unlocked();

private:
    void signIn(const QString& employeeCode, const QString& password);
    void unlock();
    void takeOver(const QString& previousEmployee);
    void finishTakeOver(int roundsLeft);
    bool closeOtherWindows();
    void endLock(bool restoreFocus);

    IdleWatch* m_idle;
    ScreenCurtain* m_curtain;
    QPointer<frmLock> m_window;
    QPointer<QWidget> m_mainWindow;
    QString m_lockedBy;
    bool m_takingOver = false;
};

// Locks the program's workstation at once, if the program has a lock.
void LockWorkstation();

} // namespace ward::security
