/*
 * Builds the sign-in dialog from shared credential fields, a department label and Sign In and
 * Cancel buttons, and checks the typed code and password through the verifier it is given. The
 * button box's accepted signal runs trySignIn. That closes the dialog only when the code has a
 * canonical form and the verifier agrees. A refusal, or an Error thrown by the verifier, is shown
 * in lblMessage through showMessage, and the window stays open for another try.
 */
#include "hospital/frmsignin.h"

#include "base/error.h"
#include "hospital/database/employeecode.h"
#include "startup/accessibility.h"
#include "startup/credentialfields.h"
#include "startup/errorlog.h"
#include "startup/screenfit.h"
#include "startup/text.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace ward::hospital {

const QString frmSignIn::kTitle = QStringLiteral("Hospital System - Sign In");
const QString frmSignIn::kRefused = QStringLiteral("The employee code or the password is not correct.");

frmSignIn::frmSignIn(Verifier verifier, const QString& departmentCode, QWidget* parent)
    : QDialog(parent), m_verifier(std::move(verifier)) {
    setObjectName(QStringLiteral("frmSignIn"));
    setWindowTitle(kTitle);
    KeepOnScreen(*this);
    // The code, password and message widgets come from MakeCredentialFields. Their pointers are
    // kept in the public members so that the layout below and trySignIn can reach them.
    const CredentialFields fields = MakeCredentialFields(*this);
    txtEmployeeCode = fields.employeeCode;
    txtPassword = fields.password;
    lblMessage = fields.message;

    auto* form = new QFormLayout;
    auto* department = new QLabel(departmentCode, this);
    // Plain text, so a department code holding markup characters shows as typed instead of being
    // read as rich text.
    department->setTextFormat(Qt::PlainText);
    form->addRow(QStringLiteral("Department:"), department);
    form->addRow(QStringLiteral("&Employee code:"), txtEmployeeCode);
    form->addRow(QStringLiteral("&Password:"), txtPassword);

    auto* buttons = new QDialogButtonBox(this);
    cmdSignIn = buttons->addButton(QStringLiteral("&Sign In"), QDialogButtonBox::AcceptRole);
    cmdCancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cmdSignIn->setDefault(true);
    // Accepted goes to trySignIn rather than straight to accept, so the dialog closes only after
    // the verifier agrees.
    connect(buttons, &QDialogButtonBox::accepted, this, &frmSignIn::trySignIn);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(lblMessage);
    layout->addWidget(buttons);
    txtEmployeeCode->setFocus();
}

// The window grows (up to the screen's height) until the whole message shows under the fields;
// a long one, such as a database file that cannot be opened with its full path, wraps.
void frmSignIn::showMessage(const QString& text) {
    lblMessage->announce(text);
    // Activated first so the height asked for next takes in the message just set.
    layout()->activate();
    int height = layout()->totalHeightForWidth(width());
    if (const QScreen* shownOn = screen())
        height = qMin(height, shownOn->availableGeometry().height());
    // The window only grows; a shorter message never shrinks a window already made taller.
    if (height > this->height())
        resize(width(), height);
}

void frmSignIn::trySignIn() {
    const QString code = txtEmployeeCode->text();
    bool accepted = false;
    try {
        // A code with no canonical form is refused without calling the verifier; the verifier
        // still receives the code as typed, not its canonical form.
        accepted = !CanonicalEmployeeCode(code).isEmpty() && m_verifier(code, txtPassword->text());
    } catch (const Error& error) {
        showMessage(error.description());
        ErrorLog::write(QStringLiteral("Sign-in failed: ") + error.description(), QString());
        return;
    }
    if (!accepted) {
        showMessage(kRefused);
        txtPassword->clear();
        (CanonicalEmployeeCode(code).isEmpty() ? txtEmployeeCode : txtPassword)->setFocus();
        return;
    }
    txtPassword->clear();
    accept();
}

} // namespace ward::hospital
