#include "startup/screenfit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>

namespace ward {

namespace {
// Small enough for any screen, large enough that a scrolled layout can still be worked with.
constexpr QSize kUsableMinimum(480, 320);

// Runs after the toolkit placed the window (a dialog over its parent), before it is drawn.
class ScreenKeeper : public QObject {
public:
    explicit ScreenKeeper(QWidget& window) : QObject(&window), m_window(window) { window.installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &m_window && event->type() == QEvent::Show) PlaceOnScreen(m_window, false);
        return false;
    }

private:
    QWidget& m_window;
};
} // namespace

QWidget& ScrollingClientArea(QWidget& window, QSize client, bool growable) {
    auto* scroll = new QScrollArea(&window);
    scroll->setObjectName(QStringLiteral("clientArea"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The controls inside take the keyboard focus; the area itself is no stop of the Tab key.
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* area = new QWidget;
    area->setObjectName(QStringLiteral("clientAreaContents"));
    area->setFixedSize(client);
    scroll->setWidget(area);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    window.setMinimumSize(kUsableMinimum.boundedTo(client));
    if (!growable) window.setMaximumSize(client);
    window.resize(client);
    return *area;
}

void PlaceOnScreen(QWidget& window, bool centre) {
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect available = screen->availableGeometry();
    const QRect frame = window.frameGeometry();
    const QSize decoration = frame.size() - window.size();
    const QSize room = available.size() - decoration;
    if (window.width() > room.width() || window.height() > room.height()) {
        QSize fitted = window.size().boundedTo(room);
        // Shortened, a scrolled layout gets a vertical scroll bar: the window is widened by it
        // where the screen has room, so that the full width still shows without scrolling.
        if (window.height() > room.height() &&
            window.findChild<QScrollArea*>(QStringLiteral("clientArea"), Qt::FindDirectChildrenOnly)) {
            const int bar = window.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &window);
            fitted.setWidth(std::min(room.width(), window.width() + bar));
            window.setMaximumWidth(std::max(window.maximumWidth(), fitted.width()));
        }
        window.resize(fitted.expandedTo(window.minimumSize()));
    }

    QRect placed(frame.topLeft(), window.size() + decoration);
    if (centre) placed.moveCenter(available.center());
    placed.moveLeft(std::clamp(placed.left(), available.left(), std::max(available.left(), available.right() - placed.width() + 1)));
    placed.moveTop(std::clamp(placed.top(), available.top(), std::max(available.top(), available.bottom() - placed.height() + 1)));
    window.move(placed.topLeft());
}

void KeepOnScreen(QWidget& window) {
    new ScreenKeeper(window);
}

} // namespace ward
