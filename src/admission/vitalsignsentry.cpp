/*
 * Keyboard handling for the vital-sign boxes of the admission record. An event filter on five
 * boxes swallows characters that can't be part of a number and turns Enter into a check. A value
 * outside its plausible range must be confirmed and is then written to the session audit. A
 * diastolic above the systolic is refused, and a value that passes moves the focus on as Tab
 * would. The blood-pressure boxes are filtered only in two-box mode, and chkBP switches between
 * that mode and one wide free-text box, resizing and clearing the boxes.
 */
#include "admission/vitalsignsentry.h"

#include "admission/admissionrecordlayout.h"
#include "audit/sessionaudit.h"
#include "startup/messagebox.h"
#include "startup/twips.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace ward::admission {

namespace {
// The character code of Return. Enter presses are handled before the code is looked at, so this
// exception lets through Ctrl+M, which TypedCharacterCode also maps to 13.
constexpr int kEnter = 13;
constexpr int kNoLengthLimit = 32767;
} // namespace

bool VitalSignCharacterPasses(int code) {
    // Code 8 is Backspace. For example "7" passes, while "a" and Ctrl+V (22) do not.
    return code <= 0 || code == 8 || code == '.' || code == '/' || (code >= '0' && code <= '9');
}

int TypedCharacterCode(const QKeyEvent& event) {
    const int key = event.key();
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Delete)
        return 0;
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    // Ctrl without Alt on a letter yields its control code: Ctrl+A is 1, Ctrl+C is 3.
    if ((modifiers & Qt::ControlModifier) && !(modifiers & Qt::AltModifier) && key >= Qt::Key_A &&
        key <= Qt::Key_Z)
        return key - Qt::Key_A + 1;
    const QString text = event.text();
    if (text.isEmpty())
        return 0;
    // The first character's UTF-16 unit, taken as signed 16-bit, so a unit above 32767 comes out
    // negative.
    return static_cast<qint16>(text.at(0).unicode());
}

void SetBloodPressureLayout(AdmissionRecordControls& ui, bool twoBoxes) {
    QLineEdit* systolic = ui.txtBloodPressure[0];
    systolic->resize(TwipsToPixels(twoBoxes ? kSystolicBoxTwips : kFreeTextBloodPressureTwips),
                     systolic->height());
    // The limit follows the mode, so switching back to two boxes restores the short limit.
    systolic->setMaxLength(twoBoxes ? kVitalSignLength : kNoLengthLimit);
    if (!twoBoxes)
        systolic->raise(); // the wide box covers the "/" and the diastolic box
    // What is typed into a covered box is never seen and never saved, so Tab must not reach it.
    ui.txtBloodPressure[1]->setFocusPolicy(twoBoxes ? Qt::StrongFocus : Qt::NoFocus);
}

VitalSignsEntry::VitalSignsEntry(AdmissionRecordControls& controls, QObject* parent)
    : QObject(parent), ui(controls) {
    for (QLineEdit* box : {ui.txtBloodPressure[0], ui.txtBloodPressure[1], ui.txtTemperature,
                           ui.txtRespiratoryrate, ui.txtPulserate})
        box->installEventFilter(this);
    // Runs on every change of state, by the user or by loading, like the box's click handler.
    connect(ui.chkBP, &QCheckBox::toggled, this, &VitalSignsEntry::chkBP_Click);
}

void VitalSignsEntry::chkBP_Click() {
    // The systolic box is always emptied, and the diastolic box only on the switch into two-box
    // mode.
    const bool twoBoxes = ui.chkBP->isChecked();
    SetBloodPressureLayout(ui, twoBoxes);
    ui.txtBloodPressure[0]->clear();
    if (twoBoxes)
        ui.txtBloodPressure[1]->clear();
}

bool VitalSignsEntry::filtersKeys(const QObject* box) const {
    const bool bloodPressure = box == ui.txtBloodPressure[0] || box == ui.txtBloodPressure[1];
    // In free-text mode the blood-pressure box takes any key, Enter included.
    return !bloodPressure || ui.chkBP->isChecked();
}

bool VitalSignsEntry::eventFilter(QObject* watched, QEvent* event) {
    // Returning false lets the box handle the event as usual.
    if (event->type() != QEvent::KeyPress || !filtersKeys(watched))
        return false;
    auto* box = static_cast<QLineEdit*>(watched);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        EnterPressed(*box);
        return true;
    }
    const int code = TypedCharacterCode(*key);
    // True swallows the key, so the box never receives a character that fails the filter.
    return code != kEnter && !VitalSignCharacterPasses(code);
}

charts::VitalSign VitalSignsEntry::signOf(const QLineEdit& box) const {
    using charts::VitalSign;
    if (&box == ui.txtBloodPressure[0])
        return VitalSign::Systolic;
    if (&box == ui.txtBloodPressure[1])
        return VitalSign::Diastolic;
    if (&box == ui.txtTemperature)
        return VitalSign::Temperature;
    if (&box == ui.txtPulserate)
        return VitalSign::PulseRate;
    // Any other box is taken as respiratory rate; only the five filtered boxes reach here.
    return VitalSign::RespiratoryRate;
}

QString VitalSignsEntry::fieldName(const QLineEdit& box) const {
    if (&box == ui.txtBloodPressure[0])
        return ui.chkBP->isChecked() ? QStringLiteral("BP systolic") : QStringLiteral("BP");
    if (&box == ui.txtBloodPressure[1])
        return QStringLiteral("BP diastolic");
    if (&box == ui.txtTemperature)
        return QStringLiteral("Temperature");
    if (&box == ui.txtPulserate)
        return QStringLiteral("PulseRate");
    return QStringLiteral("RespRate");
}

void VitalSignsEntry::EnterPressed(QLineEdit& box) {
    const bool bloodPressure = &box == ui.txtBloodPressure[0] || &box == ui.txtBloodPressure[1];
    // An empty box or free text counts as 0 here, so an empty systolic box asks too.
    if (!charts::PlausibleRangeOf(signOf(box)).contains(charts::NumericValue(box.text()))) {
        const MsgAnswer answer = MsgBox(QStringLiteral("Is this Entry Correct ?"), MsgButtons::YesNo,
                                        MsgIcon::Question, QStringLiteral("Message"));
        if (answer != MsgAnswer::Yes) {
            (bloodPressure ? ui.txtBloodPressure[0] : &box)->setFocus();
            return;
        }
        // Only a confirmed out-of-range value is recorded, with the field name and the text as
        // typed.
        audit::RecordForSession(audit::Action::ValueKept, ui.txtID->text(),
                                QStringLiteral("%1 = %2, outside the usual range; \"Is this Entry Correct ?\" answered Yes")
                                    .arg(fieldName(box), box.text()));
    }
    // Runs after the plausibility question, on Enter in the diastolic box. Systolic 80 with
    // diastolic 120 is refused, while equal values pass.
    if (&box == ui.txtBloodPressure[1] &&
        charts::NumericValue(ui.txtBloodPressure[0]->text()) < charts::NumericValue(ui.txtBloodPressure[1]->text())) {
        MsgBox(QStringLiteral("INVALID ENTRY!"));
        ui.txtBloodPressure[0]->setFocus();
        return;
    }
    moveToNextControl(box);
}

// Moves the focus exactly as the Tab key would.
void VitalSignsEntry::moveToNextControl(QLineEdit& box) {
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QCoreApplication::sendEvent(&box, &tab);
}

} // namespace ward::admission
