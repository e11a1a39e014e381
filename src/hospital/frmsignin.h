#pragma once

#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace ward::hospital {

// The sign-in window: employee code, then password. Enter in the code box moves on to the
// password while that is empty; otherwise Enter signs in. Esc or Cancel gives up.
// A refused sign-in says so without telling whether the code or the password was wrong, and the
// user may try again.
class frmSignIn : public QDialog {
    Q_OBJECT
public:
    // Answers whether the code and password may sign in; throws ward::Error when it cannot tell
    // (the database cannot be reached).
    using Verifier = std::function<bool(const QString& employeeCode, const QString& password)>;

    frmSignIn(Verifier verifier, const QString& departmentCode, QWidget* parent = nullptr);

    // The employee code that signed in, once the window was accepted.
    QString employeeCode() const { return m_signedIn; }

    QLineEdit* txtEmployeeCode;
    QLineEdit* txtPassword;
    QLabel* lblMessage;
    QPushButton* cmdSignIn;
    QPushButton* cmdCancel;

    static const QString kTitle;
    static const QString kRefused;

private:
    void trySignIn();
    void showMessage(const QString& text);

    Verifier m_verifier;
    QString m_signedIn;
};

} // namespace ward::hospital
