#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace ward {
class AlertLabel;
}

namespace ward::security {

// The lock window: the employee who locked the workstation unlocks it with her password, or another
// employee signs in here. It cannot be closed or cancelled; it stays until a password is accepted.
class frmLock : public QDialog {
    Q_OBJECT
public:
    explicit frmLock(QWidget* parent = nullptr);

    // Shows who locked the workstation and puts the keyboard in the password box.
    void prepare(const QString& lockedBy, const QString& name);
    void showMessage(const QString& text);

    QLabel* lblLocked;
    QLineEdit* txtEmployeeCode;
    QLineEdit* txtPassword;
    AlertLabel* lblMessage;
    QPushButton* cmdUnlock;

    static const QString kTitle;
    static const QString kRefused;

signals:
    // An employee code and a password to check; the window never checks them itself.
    void signInRequested(const QString& employeeCode, const QString& password);

public slots:
    void reject() override {}

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void submit();
};

} // namespace ward::security
