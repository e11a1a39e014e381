/*
 * An application-wide event filter sees every event of the program. Each input event restarts a
 * single-shot timer, so idle fires once the interval passes without any input. Ctrl+L emits
 * lockRequested and is swallowed, but only while not paused. setTimeout and setPaused both go
 * through restart, which decides whether the timer runs at all.
 */
#include "security/idlewatch.h"

#include <QApplication>
#include <QKeyEvent>

namespace ward::security {

namespace {
// Only these events count as activity; focus, paint and timer events do not delay the idle lock.
bool isInput(QEvent::Type type) {
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TabletPress:
        return true;
    default:
        return false;
    }
}
} // namespace

IdleWatch::IdleWatch(QObject* parent) : QObject(parent) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &IdleWatch::idle);
    qApp->installEventFilter(this);
}

IdleWatch::~IdleWatch() {
    if (qApp) qApp->removeEventFilter(this);
}

void IdleWatch::setTimeout(std::chrono::milliseconds timeout) {
    m_timer.setInterval(timeout);
    restart();
}

void IdleWatch::setPaused(bool paused) {
    m_paused = paused;
    restart();
}

void IdleWatch::restart() {
    // A paused watch or a zero interval keeps the timer stopped, so setTimeout(0) means idle never
    // fires.
    if (m_paused || m_timer.intervalAsDuration().count() <= 0) m_timer.stop();
    else m_timer.start();
}

bool IdleWatch::eventFilter(QObject* watched, QEvent* event) {
    if (!isInput(event->type())) return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress && !m_paused) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The keypad flag is masked off, so only Ctrl alone with L matches; Ctrl+Shift+L does not.
        if (key->key() == Qt::Key_L && (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
            emit lockRequested();
            // Returning true swallows the key, so the focused widget never receives it.
            return true;
        }
    }
    restart();
    return QObject::eventFilter(watched, event);
}

} // namespace ward::security
