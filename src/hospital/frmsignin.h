#pragma once

#include "startup/accessibility.h"

#include <QDialog>
#include <functional>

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
    // Answers whether the code (as typed) and password may sign in; throws ward::Error when it
    // cannot tell (the database cannot be reached).
    using Verifier = std::function<bool(const QString& employeeCode, const QString& password)>;

    frmSignIn(Verifier verifier, const QString& departmentCode, QWidget* parent = nullptr);

    QLineEdit* txtEmployeeCode;
    QLineEdit* txtPassword;
    AlertLabel* lblMessage; // a refused sign-in is announced to screen readers
    QPushButton* cmdSignIn;
    QPushButton* cmdCancel;

    static const QString kTitle;
    static const QString kRefused;

private:
    void trySignIn();
    void showMessage(const QString& text);

    Verifier m_verifier;
};

} // namespace ward::hospital
