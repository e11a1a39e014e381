#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>

namespace ward::security {

// Watches the program's keyboard and mouse input (an application-wide event filter): says when no
// input came for the given time, and when Ctrl+L asks for the lock at once.
class IdleWatch : public QObject {
    Q_OBJECT
public:
    explicit IdleWatch(QObject* parent = nullptr);
    ~IdleWatch() override;

    // Zero turns the idle lock off; Ctrl+L still locks.
    void setTimeout(std::chrono::milliseconds timeout);
    // While the workstation is locked no time is counted.
    void setPaused(bool paused);

signals:
    void idle();
    void lockRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void restart();

    QTimer m_timer;
    bool m_paused = false;
};

} // namespace ward::security
