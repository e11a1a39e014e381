#pragma once

#include "admission/admissionrecordcontrols.h"
#include "admission/storedsections.h"

#include <QList>

namespace ward::admission {

// A section another workstation changed since this window loaded it, with its row as stored now.
struct ChangedSection {
    RecordSection section;
    StoredRow stored;
};

// Thrown by a save that found rows changed elsewhere; the transaction is rolled back by then and
// nothing of the save is written.
struct SaveConflict {
    QList<ChangedSection> sections;
};

enum class ConflictChoice { KeepTheirs, SaveMine, BackToEditing };

// Names each changed section with who changed it and when, and asks the nurse what to do.
// Never called while a transaction is open.
ConflictChoice AskAboutConflict(const SaveConflict& conflict);

// Asks, then does what the nurse chose: Keep Theirs shows the changed sections as stored now (the
// other boxes keep the entries); Save Mine takes the rows as stored now as the ones the next
// attempt may overwrite; Back to Editing changes nothing. True when the write should run again.
bool ResolveConflict(const SaveConflict& conflict, AdmissionRecordControls& ui, LoadedAdmission& loaded);

} // namespace ward::admission
