#pragma once

#include "admission/admissionrecordcontrols.h"

#include <QStringList>
#include <vector>

class QWidget;

namespace ward::admission {

// Everything the nurse can change in the admission-record window: every entry box, the vital
// signs and the blood-pressure mode (chkBP). The phrase check boxes are not listed: what they do
// shows in their text boxes.
std::vector<QWidget*> EntryControls(const AdmissionRecordControls& ui);
// A control's value as text ("1" or "0" for the check box), and back.
QString EntryValue(const QWidget* control);
void SetEntryValue(QWidget* control, const QString& value);

// The entries compared with what the last load, save or clearing left.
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
