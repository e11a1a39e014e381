#pragma once

class QLineEdit;
class QWidget;

namespace ward {

class AlertLabel;

// The employee-code box, the password box and the red message line of the windows that ask who is
// at the workstation (sign-in, lock). Enter in the code box moves on to the password while that is
// empty; otherwise it reaches the window (its default button).
struct CredentialFields {
    QLineEdit* employeeCode = nullptr;
    QLineEdit* password = nullptr;
    AlertLabel* message = nullptr; // a refusal is announced to screen readers
};

CredentialFields MakeCredentialFields(QWidget& window);

} // namespace ward
