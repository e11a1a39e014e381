#pragma once

#include <QDialog>
#include <chrono>

class QLabel;
class QTimer;

namespace ward {

// Shown while a statement waits for another workstation that holds the database's write lock:
// the windows keep painting, the nurse sees why nothing happens and can give the wait up.
// The dialog is modal, so nothing else can be started on the connection meanwhile.
class DatabaseWaitDialog : public QDialog {
    Q_OBJECT
public:
    DatabaseWaitDialog();

    // One turn of a wait (see BusyWait): shows the dialog once the wait is no longer short, lets
    // the windows work for a moment, and answers false once the nurse gave up.
    bool waitTurn(std::chrono::milliseconds waited);

protected:
    void reject() override; // Esc and the close box give the wait up, as the button does

private:
    void closeWhenWaitEnded();

    QLabel* m_text = nullptr;
    QTimer* m_endCheck = nullptr;
    bool m_givenUp = false;
    bool m_inTurn = false;
    int m_turns = 0;
    int m_turnsAtLastCheck = 0;
};

// Makes every wait for a busy database in this process go through one DatabaseWaitDialog.
void InstallDatabaseWait();

} // namespace ward
