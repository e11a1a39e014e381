#pragma once

#include <QPushButton>

namespace ward::admission {

// A command button whose caption wraps onto further lines when it is wider than the button, as
// the captions of the window's command column do ("Print Discharge Summary" in a narrow button).
// Only the access key that works is underlined.
class WrappingButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace ward::admission
