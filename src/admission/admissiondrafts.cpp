/*
 * Ties the admission-record window's entry controls to a draft keeper: every edit to a memo, line
 * box or check box marks the draft changed, and the keeper reads the entries out and writes
 * restored ones back, matched by object name. When a workstation lock is current, a take-over
 * first keeps the present entries for later and only then empties the window through the supplied
 * callback. The owner calls loaded with each admission shown and settled once it has settled.
 */
#include "admission/admissiondrafts.h"

#include "admission/unsavedentries.h"
#include "security/workstationlock.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWidget>

namespace ward::admission {

AdmissionDrafts::AdmissionDrafts(const AdmissionRecordControls& controls, std::function<void()> emptyWindow,
                                 QObject* parent)
    : QObject(parent), ui(controls), m_emptyWindow(std::move(emptyWindow)), m_keeper(*this) {
    // Only memos, line boxes and check boxes report changes; a control of any other kind is still
    // listed by entries but never marks the draft changed.
    for (QWidget* control : EntryControls(ui)) {
        if (auto* memo = qobject_cast<QPlainTextEdit*>(control))
            connect(memo, &QPlainTextEdit::textChanged, &m_keeper, &security::DraftKeeper::changed);
        else if (auto* line = qobject_cast<QLineEdit*>(control))
            connect(line, &QLineEdit::textChanged, &m_keeper, &security::DraftKeeper::changed);
        else if (auto* check = qobject_cast<QCheckBox*>(control))
            connect(check, &QCheckBox::toggled, &m_keeper, &security::DraftKeeper::changed);
    }
    // With no current lock, take-overs are never handled. takingOver keeps the draft before
    // takenOver empties the window, so the first employee's entries are saved before they are
    // cleared.
    if (security::WorkstationLock* lock = security::WorkstationLock::current()) {
        connect(lock, &security::WorkstationLock::takingOver, this, [this] { m_keeper.keepForLater(); });
        connect(lock, &security::WorkstationLock::takenOver, this, [this] { m_emptyWindow(); });
    }
}

// Who saved the admission last and when, as the window shows it.
void AdmissionDrafts::loaded(const QString& admission) {
    m_keeper.loaded(admission, ui.txtLastEdit->toPlainText());
}

void AdmissionDrafts::settled() { m_keeper.settled(); }

QList<security::DraftEntry> AdmissionDrafts::entries() const {
    QList<security::DraftEntry> list;
    for (const QWidget* control : EntryControls(ui)) {
        // The caption falls back to the object name when the control has no accessible name.
        const QString caption = control->accessibleName().isEmpty() ? control->objectName() : control->accessibleName();
        list << security::DraftEntry{control->objectName(), caption, EntryValue(control)};
    }
    return list;
}

// A restored entry that names no control is ignored, and a control with no entry keeps its value.
// If two entries share a name, the later one is written last and stands.
void AdmissionDrafts::fill(const QList<security::DraftEntry>& restored) {
    for (QWidget* control : EntryControls(ui))
        for (const security::DraftEntry& entry : restored)
            if (entry.name == control->objectName()) SetEntryValue(control, entry.text);
}

} // namespace ward::admission
