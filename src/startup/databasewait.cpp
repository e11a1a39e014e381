#include "startup/databasewait.h"

#include "db/busywait.h"
#include "startup/messagebox.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace ward {

namespace {
// Waits shorter than this pass without a dialog (another workstation's save takes milliseconds).
constexpr std::chrono::milliseconds kQuietWait{300};
// How long the windows work between two attempts to get the lock.
constexpr int kTurnMs = 25;
} // namespace

DatabaseWaitDialog::DatabaseWaitDialog() {
    setObjectName(QStringLiteral("DatabaseWaitDialog"));
    setWindowTitle(kProgramTitle);
    setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(this);
    m_text = new QLabel(this);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setMinimumWidth(420);
    layout->addWidget(m_text);
    auto* giveUp = new QPushButton(QStringLiteral("&Give Up"), this);
    giveUp->setObjectName(QStringLiteral("cmdGiveUp"));
    layout->addWidget(giveUp, 0, Qt::AlignRight);
    connect(giveUp, &QPushButton::clicked, this, [this] { m_givenUp = true; });
    // The database says nothing when a wait ends well: a wait no longer turning has ended.
    m_endCheck = new QTimer(this);
    m_endCheck->setInterval(4 * kTurnMs);
    connect(m_endCheck, &QTimer::timeout, this, &DatabaseWaitDialog::closeWhenWaitEnded);
}

bool DatabaseWaitDialog::waitTurn(std::chrono::milliseconds waited) {
    // A statement started while the windows work inside a wait (a timer, say), or run on a thread
    // of its own (a search), waits without them.
    if (QThread::currentThread() != thread()) {
        QThread::msleep(10);
        return true;
    }
    ++m_turns;
    if (m_inTurn || waited < kQuietWait) {
        QThread::msleep(10);
        return true;
    }
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(waited).count();
    m_text->setText(QStringLiteral("Waiting for another workstation to finish writing to the hospital database "
                                   "(%1 s).\nYour entries are kept. Give up the wait to go on working without "
                                   "saving now.")
                        .arg(seconds));
    if (!isVisible()) {
        m_givenUp = false;
        adjustSize();
        if (const QWidget* window = QApplication::activeWindow())
            move(window->frameGeometry().center() - rect().center());
        show();
        m_endCheck->start();
    }
    m_inTurn = true;
    QEventLoop loop;
    QTimer::singleShot(kTurnMs, &loop, &QEventLoop::quit);
    loop.exec();
    m_inTurn = false;
    if (!m_givenUp)
        return true;
    hide();
    m_endCheck->stop();
    return false;
}

void DatabaseWaitDialog::reject() { m_givenUp = true; }

void DatabaseWaitDialog::closeWhenWaitEnded() {
    if (m_turns != m_turnsAtLastCheck) {
        m_turnsAtLastCheck = m_turns;
        return;
    }
    m_endCheck->stop();
    hide();
}

void InstallDatabaseWait() {
    static DatabaseWaitDialog* dialog = nullptr;
    if (!dialog)
        dialog = new DatabaseWaitDialog;
    BusyWait::setWaiter([](std::chrono::milliseconds waited) { return dialog->waitTurn(waited); });
}

} // namespace ward
