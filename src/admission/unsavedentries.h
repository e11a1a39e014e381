#pragma once

#include "admission/admissionrecordcontrols.h"

#include <QStringList>

namespace ward::admission {

// Everything the nurse can change in the admission-record window (every entry box, the vital
// signs and the blood-pressure mode), compared with what the last load, save or clearing left.
class UnsavedEntries {
public:
    explicit UnsavedEntries(const AdmissionRecordControls& ui);

    // The window as it stands now counts as saved.
    void markSaved();
    bool changed() const;

private:
    QStringList current() const;

    const AdmissionRecordControls& ui;
    QStringList m_saved;
};

} // namespace ward::admission
