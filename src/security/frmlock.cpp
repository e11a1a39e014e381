/*
 * Builds the lock dialog: a label saying who locked the workstation, the shared employee-code and
 * password boxes, a message label and an Unlock button. prepare refills it each time the
 * workstation locks. submit trims the code, empties the password box, and either refuses an empty
 * code itself or emits signInRequested. The owner checks the password and answers through
 * showMessage. Closing is ignored here and rejecting is a no-op, so only an accepted sign-in,
 * handled elsewhere, hides the dialog.
 */
#include "security/frmlock.h"

#include "startup/accessibility.h"
#include "startup/credentialfields.h"
#include "startup/text.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ward::security {

const QString frmLock::kTitle = QStringLiteral("Admission Record - Locked");
const QString frmLock::kRefused = QStringLiteral("The employee code or the password is not correct.");

// CustomizeWindowHint with only WindowTitleHint gives a title bar without close, minimize or
// maximize buttons.
frmLock::frmLock(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), lblLocked(new QLabel(this)) {
    setObjectName(QStringLiteral("frmLock"));
    setWindowTitle(kTitle);
    // ApplicationModal blocks input to every other window of the program while this one is shown.
    setWindowModality(Qt::ApplicationModal);
    // Leaving the program is not a way past the lock.
    setAttribute(Qt::WA_QuitOnClose, false);

    lblLocked->setObjectName(QStringLiteral("lblLocked"));
    // Plain text, so an employee name holding markup characters is shown as typed.
    lblLocked->setTextFormat(Qt::PlainText);
    lblLocked->setWordWrap(true);
    const CredentialFields fields = MakeCredentialFields(*this);
    txtEmployeeCode = fields.employeeCode;
    txtPassword = fields.password;
    lblMessage = fields.message;

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Employee code:"), txtEmployeeCode);
    form->addRow(QStringLiteral("&Password:"), txtPassword);

    auto* buttons = new QDialogButtonBox(this);
    cmdUnlock = buttons->addButton(QStringLiteral("&Unlock"), QDialogButtonBox::AcceptRole);
    cmdUnlock->setObjectName(QStringLiteral("cmdUnlock"));
    cmdUnlock->setDefault(true);
    connect(cmdUnlock, &QPushButton::clicked, this, &frmLock::submit);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblLocked);
    layout->addLayout(form);
    layout->addWidget(lblMessage);
    layout->addWidget(buttons);
    setMinimumWidth(380);
}

void frmLock::prepare(const QString& lockedBy, const QString& name) {
    // An empty name falls back to the code: lockedBy "E12" with no name reads "E12 (E12)".
    lblLocked->setText(QStringLiteral("This workstation is locked. %1 (%2) may unlock it with the password; "
                                      "another employee may sign in here instead, and %1's entries that were "
                                      "not saved are kept for %1.")
                           .arg(name.isEmpty() ? lockedBy : name, lockedBy));
    // The code is filled in so the employee who locked only has to type her password; another
    // employee overwrites it.
    txtEmployeeCode->setText(lockedBy);
    txtPassword->clear();
    lblMessage->clear();
    // Hidden so a refusal from the previous lock does not greet the next one.
    lblMessage->hide();
    txtPassword->setFocus();
}

void frmLock::showMessage(const QString& text) {
    lblMessage->announce(text);
    // Lets the dialog grow to fit the wrapped message.
    adjustSize();
}

void frmLock::closeEvent(QCloseEvent* event) { event->ignore(); }

void frmLock::submit() {
    const QString code = TrimSpaces(txtEmployeeCode->text());
    const QString password = txtPassword->text();
    // Cleared before the check, so the password never stays in the box after a refusal or an
    // accepted sign-in.
    txtPassword->clear();
    // An empty code is refused here with the same wording as a wrong password, and nothing is
    // emitted.
    if (code.isEmpty()) {
        showMessage(kRefused);
        txtEmployeeCode->setFocus();
        return;
    }
    emit signInRequested(code, password);
}

} // namespace ward::security
