#pragma once

#include <QString>

namespace ward::audit {

// What an audit row records. The stored names are the texts of ActionName.
enum class Action {
    SignIn,
    SignInRefused,
    SignInLocked,
    AdmissionViewed,
    AdmissionSaved,
    HistoryUpdated,
    Printed,
    DiagramStored,
    DiagramDeleted,
    Exported,
    ExportFailed,
    ValueKept,
    // The administrator's actions, recorded with the operating-system account as the actor.
    EmployeeAdded,
    PasswordChanged,
    EmployeeUnlocked,
    RoleGranted,
    DatabasePrepared,
    CheckpointWritten,
    WorkstationLocked,
    WorkstationUnlocked,
    WorkstationTakenOver,
};

QString ActionName(Action action);

// One access to patient data, as the caller knows it. Time, workstation and chain are added when
// the row is appended.
struct Entry {
    QString employeeCode;
    Action action;
    QString admission; // empty when the action concerns no admission
    QString details;   // never the patient's text itself
};

// The machine and the operating-system account an action came from.
struct Workstation {
    QString host;
    QString osUser;
    static Workstation current();
};

} // namespace ward::audit
