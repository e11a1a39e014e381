/*
 * Covers the program's windows while the workstation is locked. close remembers the active window
 * and focused widget and covers every visible top-level window except the lock window. Each gets
 * an opaque child widget raised over its contents and the title kCoveredTitle, with the real title
 * kept in m_covered. An application-wide filter then keeps covering. open removes the filter,
 * restores titles, deletes the curtains and can give focus back. m_closed makes repeated close or
 * open calls do nothing. QPointer entries become null when a window or curtain is destroyed
 * meanwhile.
 */
#include "security/screencurtain.h"

#include <QApplication>
#include <QEvent>
#include <QPalette>
#include <QWidget>

namespace ward::security {

const QString ScreenCurtain::kCoveredTitle = QStringLiteral("Locked");

namespace {
const QColor kCurtainColour(0x3b, 0x4a, 0x5c);
} // namespace

ScreenCurtain::ScreenCurtain(QObject* parent) : QObject(parent) {}

ScreenCurtain::~ScreenCurtain() {
    // Uncovers without moving focus, so no window outlives this object with a curtain or a neutral
    // title.
    if (m_closed) open(false);
}

void ScreenCurtain::close(QWidget* uncovered) {
    if (m_closed) return;
    m_closed = true;
    m_uncovered = uncovered;
    // Taken before covering; these QPointers become null if the window or widget is destroyed
    // while locked.
    m_activeWindow = QApplication::activeWindow();
    m_focus = QApplication::focusWidget();
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows)
        if (window->isVisible()) cover(window);
    qApp->installEventFilter(this);
}

void ScreenCurtain::cover(QWidget* window) {
    // The lock window, a window already covered and tooltips are left alone, so a second Show of a
    // covered window adds no second curtain.
    if (window == m_uncovered || isCovered(window) || window->windowType() == Qt::ToolTip) return;
    // A child of the window, so it moves with it and is destroyed with it.
    auto* curtain = new QWidget(window);
    curtain->setObjectName(QStringLiteral("screenCurtain"));
    QPalette palette = curtain->palette();
    palette.setColor(QPalette::Window, kCurtainColour);
    curtain->setPalette(palette);
    curtain->setAutoFillBackground(true);
    curtain->setGeometry(window->rect());
    curtain->show();
    curtain->raise();
    // The real title is saved before it is replaced, so open can put it back.
    m_covered.push_back({window, curtain, window->windowTitle()});
    window->setWindowTitle(kCoveredTitle);
}

bool ScreenCurtain::isCovered(const QWidget* window) const {
    for (const Covered& covered : m_covered)
        if (covered.window == window) return true;
    return false;
}

void ScreenCurtain::open(bool restoreFocus) {
    if (!m_closed) return;
    m_closed = false;
    qApp->removeEventFilter(this);
    for (Covered& covered : m_covered) {
        // A destroyed window took its curtain with it as a child; there is no title left to
        // restore.
        if (!covered.window) continue;
        covered.window->setWindowTitle(covered.title);
        delete covered.curtain;
    }
    m_covered.clear();
    // Focus goes back only when asked and when the remembered window still exists and is visible.
    if (restoreFocus && m_activeWindow && m_activeWindow->isVisible()) {
        m_activeWindow->activateWindow();
        QApplication::setActiveWindow(m_activeWindow);
        if (m_focus) m_focus->setFocus(Qt::OtherFocusReason);
    }
}

// Keeps each curtain over its whole window and above the window's own new children, and covers a
// window that opens meanwhile (a notice, say).
bool ScreenCurtain::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget) return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::Show && widget->isWindow()) {
        cover(widget);
    } else if (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded) {
        for (const Covered& covered : m_covered)
            if (covered.window == widget && covered.curtain) {
                covered.curtain->setGeometry(widget->rect());
                covered.curtain->raise();
            }
    } else if (event->type() == QEvent::WindowTitleChange) {
        for (Covered& covered : m_covered)
            if (covered.window == widget && widget->windowTitle() != kCoveredTitle) {
                covered.title = widget->windowTitle();
                widget->setWindowTitle(kCoveredTitle);
            }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace ward::security
