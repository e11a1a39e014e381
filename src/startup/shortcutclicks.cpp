#include "startup/shortcutclicks.h"

#include <QAbstractButton>
#include <QShortcutEvent>

namespace ward {

void ShortcutClicks::install(QObject& application) { application.installEventFilter(new ShortcutClicks(&application)); }

bool ShortcutClicks::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Shortcut) return false;
    auto* button = qobject_cast<QAbstractButton*>(watched);
    const auto* shortcut = static_cast<QShortcutEvent*>(event);
    if (!button || shortcut->key() != button->shortcut() || shortcut->isAmbiguous()) return false;
    if (!button->isEnabled()) return true;
    // As the held-down click would: a check box taken by its key also takes the focus.
    if (button->isCheckable() && (button->focusPolicy() & Qt::ClickFocus)) button->setFocus(Qt::ShortcutFocusReason);
    button->click();
    return true;
}

} // namespace ward
