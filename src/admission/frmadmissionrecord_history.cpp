// The history buttons of the admission-record window: vital-signs history, past admissions, patient-history update.
// None of them catches errors: a failure ends the click and reaches the top-level error handling.
#include "admission/frmadmissionrecord.h"

#include "admission/busywrite.h"
#include "admission/pastadmissions.h"
#include "admission/patienthistoryupdate.h"
#include "admission/saveconflict.h"
#include "admission/vitalshistory.h"
#include "base/error.h"
#include "charts/frmvitalsignschart.h"
#include "startup/messagebox.h"
#include "startup/modpublic.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>

namespace ward::admission {

// Shows every reading of the admission in the box (as typed) in grdHist and prints the chart of the
// readings followed by the grid. The grid keeps this history until the button is pressed again,
// also across Close/Next Patient.
void frmAdmissionRecord::cmdVitalsHist_Click() {
    auto* history = qobject_cast<VitalsHistoryModel*>(ui.grdHist->model());
    if (!history) {
        history = new VitalsHistoryModel(ui.grdHist);
        ui.grdHist->setModel(history);
    }
    history->load(modPublic::Connection(), ui.txtID->text());
    ApplyVitalsHistoryLayout(*ui.grdHist);
    // The captions are those the last load left; the number is the one in the box now.
    const QString lastName = ui.lblPatient[7]->text();
    const QString firstName = ui.lblPatient[8]->text();
    const QString hospitalNumber = ui.lblPatient[13]->text();
    history->setChartTitle(VitalsChartTitle(lastName, firstName, hospitalNumber, ui.txtID->text()));

    modPublic::InitClasses();
    if (!modPublic::objClasses)
        throw Error(ErrorNumber::ObjectVariableNotSet, QStringLiteral("Object variable or With block variable not set"));
    const QString title = VitalsHistoryTitle(lastName, firstName, hospitalNumber, ui.txtID->text());
    modPublic::objClasses->PrintGrid(title, *ui.grdHist, charts::VitalSignsChartPage(history->readings(), title));
}

// Lists the admissions of the patients whose last name begins with the text in the box, one line
// each on top of the log, so the finished log reads from the lowest admission number down. The
// listing is shown whole, in one repaint.
void frmAdmissionRecord::cmdPastAdmissions_Click() {
    modPublic::WriteLogLines(PastAdmissionLines(modPublic::Connection(), ui.txtID->text()), false);
}

// Copies the nurse's course into the patient history after asking, then reloads the admission so
// that "Patient History" shows what was stored. The reload would drop other entries that are not
// saved, so they are asked about before anything is written.
void frmAdmissionRecord::cmdUpdatePatientHistory_Click() {
    if (MsgBox(QStringLiteral("History data will be overwritten, are you sure?"), MsgButtons::YesNo) != MsgAnswer::Yes)
        return;
    const QString admissionNumber = ui.txtID->text();
    if (!MayLeaveEntries())
        return;
    // Still loaded unless the nurse chose to save first; that save stored the course already.
    // A course another workstation stored since the load is not overwritten without asking.
    QString othersLine;
    const int course = FieldIndex(RecordSection::PatientHistory, QStringLiteral("CourseWard"));
    while (ui.txtID->isReadOnly()) {
        try {
            HistoryUpdate update;
            RunBusyAwareWrite(modPublic::Connection(), [&] {
                update = UpdatePatientHistoryCourse(modPublic::Connection(), ui.txtID->text(),
                                                    ui.txtCourseNurse->toPlainText(), m_loaded.field(course).base,
                                                    modPublic::objCurrentUser->EmployeeCode());
            });
            if (update.kept)
                othersLine = OtherChangesLine({*update.kept});
            break;
        } catch (const SaveConflict& conflict) {
            // Keep Theirs shows their course beside the nurse's, which stays in its box.
            if (ResolveConflict(conflict, ui, m_loaded) != ConflictChoice::SaveMine)
                return;
        }
    }
    Reload(admissionNumber);
    if (!othersLine.isEmpty())
        ui.lblSaveConfirmation->setText(othersLine);
}

} // namespace ward::admission
