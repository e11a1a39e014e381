#pragma once

#include "admission/admissionrecordcontrols.h"
#include "admission/storedsections.h"

#include <QList>
#include <QVariant>

namespace ward::admission {

// A box another workstation changed since this window loaded it: its value there, who stored it
// and when, and the window's own value.
struct OtherChange {
    int field = 0; // index into RecordFields()
    QString mine;
    QString theirs;
    QString who;
    QVariant when;
};

// Thrown by a save that found boxes both workstations changed to different values; the
// transaction is rolled back by then and nothing of the save is written.
struct SaveConflict {
    QList<OtherChange> fields;
};

enum class ConflictChoice { KeepTheirs, SaveMine, BackToEditing };

// The line that tells the nurse which boxes now hold another workstation's values, grouped by who
// and when: "Remarks, Skin updated from N0002 at 14:02:11." Empty for none.
QString OtherChangesLine(const QList<OtherChange>& changes);

// Lists each box both changed, with both values, who and when, and asks the nurse once what to do.
// Never called while a transaction is open.
ConflictChoice AskAboutConflict(const SaveConflict& conflict);

// Asks, then does what the nurse chose, for the boxes of the question only: Keep Theirs shows
// their values in those boxes and takes them as loaded; Save Mine takes their values as the ones
// the nurse's entries now replace; Back to Editing changes nothing.
ConflictChoice ResolveConflict(const SaveConflict& conflict, AdmissionRecordControls& ui, LoadedAdmission& loaded);

} // namespace ward::admission
