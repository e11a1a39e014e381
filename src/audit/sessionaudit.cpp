/*
 * Writes audit rows for whoever modPublic::objCurrentUser names, through the trail's two writers.
 * RecordForSession uses AppendOnItsOwn and turns a failure into a warning box, so the action still
 * goes on. AppendForSession uses Append on the caller's connection and lets the Error escape.
 * RecordPrintouts routes every printout through RecordForSession.
 */
#include "audit/sessionaudit.h"

#include "audit/audittrail.h"
#include "base/error.h"
#include "startup/messagebox.h"
#include "startup/modpublic.h"
#include "startup/printservice.h"

#include <QDir>

namespace ward::audit {

namespace {
// Throws rather than returning an empty code, so no row is ever written without an employee.
QString signedInEmployee() {
    if (!modPublic::objCurrentUser)
        throw Error(ErrorNumber::ObjectVariableNotSet, QStringLiteral("No employee is signed in."));
    return modPublic::objCurrentUser->EmployeeCode();
}
} // namespace

void RecordForSession(Action action, const QString& admission, const QString& details) {
    // Without a session the window holds nothing from the database and there is no one to record.
    if (!modPublic::objCurrentUser) return;
    try {
        AppendOnItsOwn(modPublic::Connection(), {signedInEmployee(), action, admission, details});
    } catch (const Error& error) {
        MsgBox(QStringLiteral("This action (%1) could not be written to the audit trail: %2\n"
                              "The action still goes ahead. Please tell the hospital's IT department.")
                   .arg(ActionName(action), error.description()),
               MsgButtons::Ok, MsgIcon::Exclamation);
    }
}

void AppendForSession(const DbConnection& connection, Action action, const QString& admission,
                      const QString& details) {
    Append(connection, {signedInEmployee(), action, admission, details});
}

void RecordPrintouts() {
    // An empty PDF path means the printout went to the printer; otherwise the file is named with
    // native separators.
    PrintService::setObserver([](const QString& printoutName, const QString& admission, const QString& pdfFile) {
        RecordForSession(Action::Printed, admission,
                         pdfFile.isEmpty() ? printoutName + QStringLiteral(" to the printer")
                                           : printoutName + QStringLiteral(" as PDF ") + QDir::toNativeSeparators(pdfFile));
    });
}

} // namespace ward::audit
