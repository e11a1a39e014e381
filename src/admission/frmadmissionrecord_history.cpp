// The history buttons of the admission-record window: vital-signs history, past admissions, patient-history update.
// None of them catches errors: a failure ends the click and reaches the top-level error handling.
#include "admission/frmadmissionrecord.h"

#include "admission/pastadmissions.h"
#include "admission/patienthistoryupdate.h"
#include "admission/saveconflict.h"
#include "admission/vitalshistory.h"
#include "base/error.h"
#include "startup/messagebox.h"
#include "startup/modpublic.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>

namespace ward::admission {

// Shows every reading of the admission in the box (as typed) in grdHist and prints the grid. The grid
// keeps this history until the button is pressed again, also across Close/Next Patient.
void frmAdmissionRecord::cmdVitalsHist_Click() {
    auto* history = qobject_cast<VitalsHistoryModel*>(ui.grdHist->model());
    if (!history) {
        history = new VitalsHistoryModel(ui.grdHist);
        ui.grdHist->setModel(history);
    }
    history->load(modPublic::Connection(), ui.txtID->text());
    ApplyVitalsHistoryLayout(*ui.grdHist);

    modPublic::InitClasses();
    if (!modPublic::objClasses)
        throw Error(ErrorNumber::ObjectVariableNotSet, QStringLiteral("Object variable or With block variable not set"));
    // The captions are those the last load left; the number is the one in the box now.
    modPublic::objClasses->PrintGrid(VitalsHistoryTitle(ui.lblPatient[7]->text(), ui.lblPatient[8]->text(),
                                                         ui.lblPatient[13]->text(), ui.txtID->text()),
                                     *ui.grdHist);
}

// Lists the admissions of the patients whose last name begins with the text in the box, one line
// each on top of the log, so the finished log reads from the lowest admission number down.
void frmAdmissionRecord::cmdPastAdmissions_Click() {
    const QStringList lines = PastAdmissionLines(modPublic::Connection(), ui.txtID->text());
    for (const QString& line : lines) modPublic::WriteLog(line, false);
}

// Copies the nurse's course into the patient history after asking, then reloads the admission so
// that "Patient History" shows what was stored.
void frmAdmissionRecord::cmdUpdatePatientHistory_Click() {
    if (MsgBox(QStringLiteral("History data will be overwritten, are you sure?"), MsgButtons::YesNo) != MsgAnswer::Yes)
        return;
    // A course another workstation stored since the load is not overwritten without asking.
    for (;;) {
        try {
            UpdatePatientHistoryCourse(modPublic::Connection(), ui.txtID->text(), ui.txtCourseNurse->toPlainText(),
                                       m_loaded.row(RecordSection::PatientHistory),
                                       modPublic::objCurrentUser->EmployeeCode());
            break;
        } catch (const SaveConflict& conflict) {
            if (!ResolveConflict(conflict, ui, m_loaded))
                return;
        }
    }
    LoadData();
}

} // namespace ward::admission
