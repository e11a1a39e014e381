/*
 * Creates the sign-in fields as children of the given window and wires Enter in the code box. An
 * event filter owned by the code box catches Enter while the password is still empty and moves the
 * focus there, instead of letting the key reach the window.
 */
#include "startup/credentialfields.h"

#include "startup/accessibility.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace ward {

namespace {
class EnterMovesToPassword : public QObject {
public:
    EnterMovesToPassword(QLineEdit* code, QLineEdit* password) : QObject(code), m_password(password) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if ((key == Qt::Key_Return || key == Qt::Key_Enter) && m_password->text().isEmpty()) {
                m_password->setFocus();
                // Returning true consumes the key press, so the default button never sees it; once
                // a password is typed, Enter passes on and submits.
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QLineEdit* m_password;
};
} // namespace

CredentialFields MakeCredentialFields(QWidget& window) {
    CredentialFields fields{new QLineEdit(&window), new QLineEdit(&window), new AlertLabel(&window)};
    fields.employeeCode->setObjectName(QStringLiteral("txtEmployeeCode"));
    fields.employeeCode->setMaxLength(20);
    fields.password->setObjectName(QStringLiteral("txtPassword"));
    fields.password->setEchoMode(QLineEdit::Password);
    fields.password->setMaxLength(128);
    fields.message->setObjectName(QStringLiteral("lblMessage"));
    fields.message->setTextFormat(Qt::PlainText);
    fields.message->setWordWrap(true);
    fields.message->setStyleSheet(QStringLiteral("color: #a00000"));
    // The filter's parent is the code box, so it is deleted together with it.
    fields.employeeCode->installEventFilter(new EnterMovesToPassword(fields.employeeCode, fields.password));
    QWidget::setTabOrder(fields.employeeCode, fields.password);
    return fields;
}

} // namespace ward
