#pragma once

#include <QObject>

namespace ward {

// A button's access key (Alt+N on "A&natomical Diagram...") clicks it at once. Qt's own handling
// holds the button down for 100 ms before the click, so every window opened from the keyboard
// appeared a tenth of a second late. An access key that several buttons share still only moves
// the focus, as before.
class ShortcutClicks : public QObject {
public:
    // Watches every widget of the application; lives as long as `application`.
    static void install(QObject& application);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};

} // namespace ward
