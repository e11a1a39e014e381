/*
 * Names each audit action by the text stored for it, and identifies the workstation an action came
 * from by host name and operating-system account.
 */
#include "audit/auditentry.h"

#include <QSysInfo>

#include <pwd.h>
#include <unistd.h>

namespace ward::audit {

QString ActionName(Action action) {
    // Every enumerator has a case. The empty string after the switch is reached only by a value
    // outside the enum.
    switch (action) {
    case Action::SignIn: return QStringLiteral("sign-in");
    case Action::SignInRefused: return QStringLiteral("sign-in refused");
    case Action::SignInLocked: return QStringLiteral("sign-in locked");
    case Action::AdmissionViewed: return QStringLiteral("admission viewed");
    case Action::AdmissionSaved: return QStringLiteral("admission saved");
    case Action::HistoryUpdated: return QStringLiteral("patient history updated");
    case Action::Printed: return QStringLiteral("printed");
    case Action::DiagramStored: return QStringLiteral("diagram view stored");
    case Action::DiagramDeleted: return QStringLiteral("diagram view deleted");
    case Action::Exported: return QStringLiteral("exported");
    case Action::ExportFailed: return QStringLiteral("export failed");
    case Action::ValueKept: return QStringLiteral("out-of-range value kept");
    case Action::EmployeeAdded: return QStringLiteral("employee added");
    case Action::PasswordChanged: return QStringLiteral("password changed");
    case Action::EmployeeUnlocked: return QStringLiteral("employee unlocked");
    case Action::RoleGranted: return QStringLiteral("database role granted");
    case Action::DatabasePrepared: return QStringLiteral("database prepared");
    case Action::CheckpointWritten: return QStringLiteral("audit checkpoint written");
    case Action::WorkstationLocked: return QStringLiteral("workstation locked");
    case Action::WorkstationUnlocked: return QStringLiteral("workstation unlocked");
    case Action::WorkstationTakenOver: return QStringLiteral("workstation taken over");
    }
    return QString();
}

// The account the process runs as, not $USER, which anyone can set.
Workstation Workstation::current() {
    // Worked out once, on the first call, and reused for the life of the process. A later change
    // of host name or effective user is not seen.
    static const Workstation here = [] {
        Workstation w;
        w.host = QSysInfo::machineHostName();
        // Uses the account name of the effective user id. Without a password entry, the numeric id
        // is used as the name.
        if (const passwd* account = getpwuid(geteuid())) w.osUser = QString::fromLocal8Bit(account->pw_name);
        else w.osUser = QString::number(geteuid());
        return w;
    }();
    return here;
}

} // namespace ward::audit
