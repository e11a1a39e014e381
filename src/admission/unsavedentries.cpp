/*
 * Tracks whether the nurse has entries not yet saved, by reading every entry control's value as
 * text and comparing that list with the one taken at the last markSaved. EntryControls fixes which
 * controls count and their order, EntryValue and SetEntryValue turn one control's value into text
 * and back, and UnsavedEntries keeps the last snapshot.
 */
#include "admission/unsavedentries.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace ward::admission {

// The blood-pressure mode comes first: restoring it decides how many pressure boxes there are.
std::vector<QWidget*> EntryControls(const AdmissionRecordControls& ui) {
    // Both pressure boxes are listed whatever the mode, so text in the second box is part of the
    // snapshot.
    return {ui.chkBP,
            ui.txtADMDiagnosis, ui.txtChiefComplaints, ui.txtImpression, ui.txtBriefHistory, ui.txtSkin,
            ui.txtHeadNeck, ui.txtThorax, ui.txtAbdomen, ui.txtExtremeties, ui.txtLympNodes, ui.txtNeurological,
            ui.txtGenitalia, ui.txtRectal, ui.txtCourseNurse, ui.txtRemarks, ui.txtGeneralSurvey,
            ui.txtBloodPressure[0], ui.txtBloodPressure[1], ui.txtTemperature, ui.txtRespiratoryrate,
            ui.txtPulserate, ui.txtO2Sat};
}

QString EntryValue(const QWidget* control) {
    if (const auto* memo = qobject_cast<const QPlainTextEdit*>(control)) return memo->toPlainText();
    if (const auto* line = qobject_cast<const QLineEdit*>(control)) return line->text();
    if (const auto* check = qobject_cast<const QCheckBox*>(control))
        return check->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    // A widget of any other type reads as an empty string, so it never shows as changed.
    return {};
}

void SetEntryValue(QWidget* control, const QString& value) {
    // Only the exact text "1" ticks the check box; other text unticks it, and other widget types
    // are left as they are.
    if (auto* memo = qobject_cast<QPlainTextEdit*>(control)) memo->setPlainText(value);
    else if (auto* line = qobject_cast<QLineEdit*>(control)) line->setText(value);
    else if (auto* check = qobject_cast<QCheckBox*>(control)) check->setChecked(value == u'1');
}

UnsavedEntries::UnsavedEntries(const AdmissionRecordControls& controls) : ui(controls) {}

void UnsavedEntries::markSaved() {
    // Before the first call m_saved is empty, so changed() is true: current() always holds one
    // entry per control.
    m_saved = current();
}

bool UnsavedEntries::changed() const {
    // The lists are compared entry by entry in EntryControls order; blanks and line breaks count.
    return current() != m_saved;
}

QStringList UnsavedEntries::current() const {
    QStringList values;
    for (const QWidget* control : EntryControls(ui))
        values << EntryValue(control);
    return values;
}

} // namespace ward::admission
