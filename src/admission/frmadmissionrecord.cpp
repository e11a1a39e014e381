#include "admission/frmadmissionrecord.h"

#include "admission/admissiondrafts.h"
#include "admission/admissionloader.h"
#include "admission/admissionrecordlayout.h"
#include "admission/admissionsaver.h"
#include "admission/phraseboxes.h"
#include "admission/reportedstep.h"
#include "admission/saveconflict.h"
#include "admission/vitalshistory.h"
#include "admission/requiredtext.h"
#include "admission/vitalschart.h"
#include "admission/vitalsignsentry.h"
#include "base/datetimetext.h"
#include "base/error.h"
#include "diagram/frmanatomicaldiagram.h"
#include "reports/dischargesummary.h"
#include "reports/frmchecklist.h"
#include "reports/reportrunner.h"
#include "security/workstationlock.h"
#include "startup/messagebox.h"
#include "startup/modalwindows.h"
#include "startup/modpublic.h"
#include "startup/screenfit.h"
#include "startup/text.h"
#include "startup/toplevelerror.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QShortcut>
#include <QTabWidget>
#include <QTime>
#include <optional>

// Resources of a static library are registered by name, outside any namespace.
static void InitAdmissionResources() {
    Q_INIT_RESOURCE(admission);
}

namespace ward::admission {

namespace {

constexpr int kEnterKeyCode = 13;
const QString kAdmissionRecordTitle = QStringLiteral("Admission Record");

} // namespace

frmAdmissionRecord::frmAdmissionRecord(QWidget* parent) : QWidget(parent) {
    InitAdmissionResources();
    setObjectName(QStringLiteral("frmAdmissionRecord"));
    BuildAdmissionRecordLayout(*this, ui);
    m_vitalSigns = std::make_unique<VitalSignsEntry>(ui);
    m_phraseBoxes = std::make_unique<PhraseBoxes>(ui);
    m_vitalsChart = new VitalsChart(ui, *this);
    connectHandlers();
    m_drafts = new AdmissionDrafts(ui, [this] { Form_Initialize(); }, this);
    Form_Initialize();
    ui.txtID->setFocus();
}

frmAdmissionRecord::~frmAdmissionRecord() = default;

// A failure that leaves a handler reaches the top-level error handling, which shows it and keeps
// the program running.
void frmAdmissionRecord::connectHandlers() {
    const auto onClick = [this](QPushButton* button, std::function<void()> handler) {
        connect(button, &QPushButton::clicked, this, [handler = std::move(handler)] { RunGuarded(handler); });
    };
    for (int i = 0; i < static_cast<int>(ui.cmdOption.size()); ++i)
        onClick(ui.cmdOption[i], [this, i] { cmdOption_Click(i); });
    for (int i = 0; i < static_cast<int>(ui.cmdPrint.size()); ++i)
        onClick(ui.cmdPrint[i], [this, i] { cmdPrint_Click(i); });
    onClick(ui.cmdSearch, [this] { cmdSearch_Click(); });
    onClick(ui.cmdAnatomicalDiagram, [this] { cmdAnatomicalDiagram_Click(); });
    onClick(ui.cmdVitalsHist, [this] { cmdVitalsHist_Click(); });
    onClick(ui.cmdPastAdmissions, [this] { cmdPastAdmissions_Click(); });
    onClick(ui.cmdUpdatePatientHistory, [this] { cmdUpdatePatientHistory_Click(); });
    onClick(ui.cmdLock, [] { security::LockWorkstation(); });
    ui.txtID->installEventFilter(this);

    // Esc anywhere in the window presses Exit.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, ui.cmdOption[1], &QPushButton::click);
}

void frmAdmissionRecord::Form_Initialize() {
    for (QPlainTextEdit* box :
         {ui.txtBriefHistory, ui.txtSkin, ui.txtHeadNeck, ui.txtThorax, ui.txtAbdomen, ui.txtExtremeties,
          ui.txtLympNodes, ui.txtGenitalia, ui.txtRectal, ui.txtNeurological, ui.txtCourseHistory,
          ui.txtCourseNurse, ui.txtADMDiagnosis, ui.txtChiefComplaints, ui.txtImpression})
        box->clear();
    ui.txtID->setReadOnly(false);
    ui.txtID->clear();
    ui.txtLastEdit->clear();
    for (int i = 7; i <= 13; ++i)
        ui.lblPatient[i]->clear();
    ui.SSTab1->setCurrentIndex(0);
    ui.cmdOption[0]->setEnabled(false);
    for (QLineEdit* box : {ui.txtBloodPressure[0], ui.txtBloodPressure[1], ui.txtTemperature, ui.txtPulserate,
                           ui.txtRespiratoryrate})
        box->clear();
    ui.SSTab1->setEnabled(false);
    ui.txtRemarks->clear();
    ui.txtGeneralSurvey->clear();
    ui.txtO2Sat->clear();
    if (isVisible())
        ui.txtID->setFocus();
    ui.cmdPrint[0]->setEnabled(false);
    ui.cmdPrint[1]->setEnabled(false);
    // The next patient must not see this one's readings (nor open their chart from the grid).
    ClearVitalsHistory(*ui.grdHist);
    m_loaded.clear();
    m_unsavedEntries.markSaved();
    if (m_drafts)
        m_drafts->settled();
}

// Remarks and General Survey typed into the empty window are set aside during the load, so that
// what it shows counts as stored and the typed text, put back, as the nurse's unsaved entry.
void frmAdmissionRecord::LoadData() {
    const bool typedBeforeLoading = !ui.txtID->isReadOnly() && m_unsavedEntries.changed();
    const QString remarks = ui.txtRemarks->toPlainText();
    const QString generalSurvey = ui.txtGeneralSurvey->toPlainText();
    if (typedBeforeLoading) {
        ui.txtRemarks->clear();
        ui.txtGeneralSurvey->clear();
    }
    if (!AdmissionLoader(ui, m_loaded).LoadData()) {
        ui.txtRemarks->setPlainText(remarks);
        ui.txtGeneralSurvey->setPlainText(generalSurvey);
        return;
    }
    ui.lblSaveConfirmation->clear();
    m_unsavedEntries.markSaved();
    if (typedBeforeLoading)
        KeepEntriesTypedBeforeLoading(remarks, generalSurvey);
    m_drafts->loaded(ui.txtID->text());
}

bool frmAdmissionRecord::Validate_Text_IsNull(QPlainTextEdit& box) {
    return ValidateTextIsNull(box);
}

void frmAdmissionRecord::txtID_KeyDown(int keyCode, Qt::KeyboardModifiers) {
    if (keyCode != kEnterKeyCode)
        return;
    const QString admissionNumber = ui.txtID->text();
    // Typed into the empty window, the entries are meant for the admission being loaded.
    if (!ui.txtID->isReadOnly() || MayLeaveEntries())
        Reload(admissionNumber);
}

void frmAdmissionRecord::cmdSearch_Click() {
    if (!MayLeaveEntries())
        return;
    Form_Initialize();
    txtID_KeyDown(kEnterKeyCode, Qt::NoModifier);
}

bool frmAdmissionRecord::MayLeaveEntries() {
    if (!m_unsavedEntries.changed())
        return true;
    if (!ui.txtID->isReadOnly())
        return MayDropEntriesTypedBeforeLoading();
    const MsgAnswer answer =
        MsgBox(QStringLiteral("Admission %1 has changes that are not saved.").arg(ui.txtID->text()),
               MsgButtons::SaveDiscardCancel, MsgIcon::Exclamation);
    if (answer == MsgAnswer::Save)
        return Save();
    if (answer != MsgAnswer::Discard)
        return false;
    m_drafts->settled();
    return true;
}

// Enter keeps them: dropping typed text is never the answer a slip of the finger gives.
bool frmAdmissionRecord::MayDropEntriesTypedBeforeLoading() {
    const MessageBoxRequest question{
        QStringLiteral("The Remarks and General Survey you typed are not saved: no admission is loaded."),
        MsgButtons::OkCancel, MsgIcon::Exclamation, kProgramTitle,
        {QStringLiteral("Discard"), QStringLiteral("Cancel")}, MsgAnswer::Cancel};
    return MsgBox(question) == MsgAnswer::Ok;
}

// Asked only when the admission has its own text in a box the nurse had typed into; the admission
// is on screen meanwhile, with its stored text, so the nurse sees what she chooses between.
void frmAdmissionRecord::KeepEntriesTypedBeforeLoading(const QString& remarks, const QString& generalSurvey) {
    const std::pair<QPlainTextEdit*, QString> typed[] = {{ui.txtRemarks, remarks},
                                                         {ui.txtGeneralSurvey, generalSurvey}};
    bool replaced = false;
    for (const auto& [box, text] : typed) {
        const QString stored = box->toPlainText();
        replaced = replaced || (!text.isEmpty() && !stored.isEmpty() && stored != text);
    }
    if (replaced && !KeepTypedOverStored())
        return;
    for (const auto& [box, text] : typed)
        if (!text.isEmpty())
            box->setPlainText(text);
}

// False when the stored text stays; Cancel goes back to the empty window, with the typed text.
bool frmAdmissionRecord::KeepTypedOverStored() {
    const QString admissionNumber = ui.txtID->text();
    const MessageBoxRequest question{
        QStringLiteral("Admission %1 has Remarks or a General Survey of its own; loading it put them "
                       "in place of what you typed before.\n\n"
                       "Keep Typed: your text stays, to be saved with this admission.\n"
                       "Use Stored: your text is discarded.\n"
                       "Cancel: the admission is not loaded; your text stays.")
            .arg(admissionNumber),
        MsgButtons::YesNoCancel, MsgIcon::Exclamation, kProgramTitle,
        {QStringLiteral("Keep Typed"), QStringLiteral("Use Stored"), QStringLiteral("Cancel")}, MsgAnswer::Cancel};
    const MsgAnswer answer = MsgBox(question);
    if (answer == MsgAnswer::Cancel) {
        Form_Initialize();
        ui.txtID->setText(admissionNumber);
    }
    return answer != MsgAnswer::No;
}

// The line confirming a save in between stays: the admission shown is the one just saved.
void frmAdmissionRecord::Reload(const QString& admissionNumber) {
    const QString confirmation = ui.lblSaveConfirmation->text();
    const bool savedInBetween = !ui.txtID->isReadOnly() && ui.txtID->text() != admissionNumber;
    ui.txtID->setText(admissionNumber);
    LoadData();
    if (savedInBetween)
        ui.lblSaveConfirmation->setText(confirmation);
}

void frmAdmissionRecord::cmdOption_Click(int index) {
    switch (index) {
    case 0:
        Save();
        break;
    case 1:
        RunReportedStep([this] { close(); });
        break;
    case 2:
        if (MayLeaveEntries())
            RunReportedStep([this] { Form_Initialize(); });
        break;
    default:
        break;
    }
}

// The two required entries stand on the first tab; it is brought to the front so that the
// focus really lands in the box the nurse has to fill.
bool frmAdmissionRecord::RequiredEntryMissing(QPlainTextEdit& box, const QString& message) {
    if (!Validate_Text_IsNull(box))
        return false;
    MsgBox(message, MsgButtons::Ok, MsgIcon::Information, QStringLiteral("Message"));
    ui.SSTab1->setCurrentIndex(0);
    box.setFocus();
    return true;
}

bool frmAdmissionRecord::Save() {
    if (RequiredEntryMissing(*ui.txtADMDiagnosis, QStringLiteral("Enter Admitting Diagnosis.")) ||
        RequiredEntryMissing(*ui.txtChiefComplaints, QStringLiteral("Enter Chief Complaint.")))
        return false;
    const QString admissionNumber = ui.txtID->text();
    QString employeeCode;
    SaveOutcome outcome;
    // One transaction: on any failure it is rolled back, nothing is printed and the entries stay.
    // A box another workstation changed too is never overwritten without asking; the nurse's
    // choice covers those boxes only, and the save then goes on with the rest.
    for (;;) {
        std::optional<SaveConflict> conflict;
        const bool saved = RunReportedStep([&] {
            if (!modPublic::objCurrentUser)
                throw Error(ErrorNumber::ObjectVariableNotSet,
                            QStringLiteral("Object variable or With block variable not set"));
            employeeCode = modPublic::objCurrentUser->EmployeeCode();
            try {
                outcome = AdmissionSaver(ui, modPublic::Connection(), employeeCode, m_loaded, m_unconfirmedSave).save();
            } catch (const SaveConflict& found) {
                conflict = found;
            }
        });
        if (!saved)
            return false;
        if (!conflict)
            break;
        if (ResolveConflict(*conflict, ui, m_loaded) == ConflictChoice::BackToEditing)
            return false;
    }
    if (outcome.landedBeforeLoss)
        MsgBox(QStringLiteral("The save reached the database before the connection was lost."));
    if (!outcome.hospitalNumberWarning.isEmpty())
        MsgBox(outcome.hospitalNumberWarning);
    // Shown only when an existing initial reading was rewritten; a first reading leaves it.
    if (outcome.vitalsRewritten)
        ui.lblVitalsBy->setText(employeeCode);
    const QString savedLine =
        QStringLiteral("Admission %1 saved at %2.")
            .arg(admissionNumber, TimeText(QTime::currentTime()));
    const QString othersLine = OtherChangesLine(outcome.keptTheirs);
    ui.lblSaveConfirmation->setText(othersLine.isEmpty() ? savedLine : savedLine + u' ' + othersLine);
    PrintOnSave();
    Form_Initialize();
    ui.txtID->setFocus();
    return true;
}

// The two printouts run one after the other; a failing one shows its description and the next
// still runs. A printout whose report could not be prepared is not previewed, since the report
// slot may still hold an earlier admission's record.
void frmAdmissionRecord::PrintOnSave() {
    if (ui.chkWithPrint->checkState() != Qt::Checked)
        return;
    RunReportedStep([this] { PrintAdmissionRecord(); });
    RunReportedStep([this] { reports::PrintDischargeSummary(ui.txtID->text()); });
}

void frmAdmissionRecord::PrintAdmissionRecord() {
    reports::PrepareReport(reports::ReportPath(reports::kAdmissionRecordFile), {TrimSpaces(ui.txtID->text())},
                           ui.txtID->text());
    reports::ShowReport(false, kAdmissionRecordTitle, false);
}

void frmAdmissionRecord::cmdPrint_Click(int index) {
    if (index == 0) {
        PrintAdmissionRecord();
    } else if (index == 1) {
        reports::frmCheckList checklist(ui.txtID->text(), this);
        ShowModal(checklist);
    }
}

void frmAdmissionRecord::cmdAnatomicalDiagram_Click() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restoreCursor = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    QCoreApplication::processEvents();

    // Only the admission shown in the window: a picture must never be stored under the hospital
    // number of an admission the window is not showing.
    const QString admissionNumber = ui.txtID->text();
    const bool loaded = ui.txtID->isReadOnly() && !admissionNumber.isEmpty() && modPublic::objPatientSearch &&
                        modPublic::objPatientSearch->Admission().IDNumber() == admissionNumber;
    if (!loaded) {
        MsgBox(QStringLiteral("Choose a patient first!"));
        return;
    }
    diagram::frmAnatomicalDiagram diagramWindow(this);
    diagramWindow.strIDNum = admissionNumber;
    diagramWindow.HospNum = modPublic::objPatientSearch->Admission().HospitalNumber();
    // The name as the header shows it: last, first and middle name.
    diagramWindow.PatientName = TrimSpaces(QStringLiteral("%1, %2 %3")
                                               .arg(TrimSpaces(ui.lblPatient[7]->text()), TrimSpaces(ui.lblPatient[8]->text()),
                                                    TrimSpaces(ui.lblPatient[9]->text())));
    ShowModal(diagramWindow);
}

void frmAdmissionRecord::Form_Unload() {
    if (m_unloaded)
        return;
    m_unloaded = true;
    modPublic::ReleaseSession();
}

// The close box, Exit and Esc all arrive here.
void frmAdmissionRecord::closeEvent(QCloseEvent* event) {
    if (!m_unloaded && !MayLeaveEntries()) {
        event->ignore();
        return;
    }
    Form_Unload();
    event->accept();
}

void frmAdmissionRecord::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_centred)
        return;
    m_centred = true;
    PlaceOnScreen(*this, true);
}

bool frmAdmissionRecord::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui.txtID && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            txtID_KeyDown(13, key->modifiers());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace ward::admission
