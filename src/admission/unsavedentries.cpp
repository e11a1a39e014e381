#include "admission/unsavedentries.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace ward::admission {

UnsavedEntries::UnsavedEntries(const AdmissionRecordControls& controls) : ui(controls) {}

void UnsavedEntries::markSaved() {
    m_saved = current();
}

bool UnsavedEntries::changed() const {
    return current() != m_saved;
}

// The phrase check boxes are not listed: what they do shows in their text boxes.
QStringList UnsavedEntries::current() const {
    QStringList values;
    for (const QPlainTextEdit* box :
         {ui.txtADMDiagnosis, ui.txtChiefComplaints, ui.txtImpression, ui.txtBriefHistory, ui.txtSkin,
          ui.txtHeadNeck, ui.txtThorax, ui.txtAbdomen, ui.txtExtremeties, ui.txtLympNodes, ui.txtNeurological,
          ui.txtGenitalia, ui.txtRectal, ui.txtCourseNurse, ui.txtRemarks, ui.txtGeneralSurvey})
        values << box->toPlainText();
    for (const QLineEdit* box : {ui.txtBloodPressure[0], ui.txtBloodPressure[1], ui.txtTemperature,
                                 ui.txtRespiratoryrate, ui.txtPulserate, ui.txtO2Sat})
        values << box->text();
    values << (ui.chkBP->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    return values;
}

} // namespace ward::admission
