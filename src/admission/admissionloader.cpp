/*
 * Fills the admission-record window from the patient search's current admission and from three
 * section rows read by admission number. It records each row read and the window's final state in
 * LoadedAdmission, then audits the view. Every change to the window runs as a step reported under
 * "LoadData ". The order matters. The header first shows the history memos from the admission
 * object, and the stored patient-history row then overwrites them when one exists.
 */
#include "admission/admissionloader.h"

#include "admission/admissionrecordlayout.h"
#include "admission/reportedstep.h"
#include "admission/vitalshistory.h"
#include "audit/sessionaudit.h"
#include "base/error.h"
#include "db/statement.h"
#include "db/values.h"
#include "startup/messagebox.h"
#include "startup/modpublic.h"
#include "startup/text.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>

namespace ward::admission {

namespace {

// Each CurrentAdmission call goes through this check, so a missing patient-search object throws an
// object-not-set error.
PatientSearchComponent& PatientSearch() {
    if (!modPublic::objPatientSearch)
        throw Error(ErrorNumber::ObjectVariableNotSet,
                    QStringLiteral("Object variable or With block variable not set"));
    return *modPublic::objPatientSearch;
}

const AdmissionObject& CurrentAdmission() {
    return PatientSearch().Admission();
}

// A single space is put before the value: "Cruz" becomes " Cruz".
QString Blank(const QString& value) {
    return QStringLiteral(" ") + value;
}

// Stored text goes through ToEditorLineBreaks before it is shown.
void Show(QPlainTextEdit* box, const QString& storedText) {
    box->setPlainText(ToEditorLineBreaks(storedText));
}

} // namespace

// If the variant does not convert to a date-time, it is parsed as "yyyy-MM-dd HH:mm:ss" text. If
// that also fails, the raw text is returned unchanged. Null or invalid values give an empty
// string.
QString DateTimeText(const QVariant& value) {
    if (value.isNull() || !value.isValid())
        return QString();
    QDateTime when = value.toDateTime();
    if (!when.isValid())
        when = QDateTime::fromString(value.toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!when.isValid())
        return value.toString();
    return QLocale::system().toString(when, QLocale::ShortFormat);
}

QVariant AdmissionLoader::FirstRow::value(const QString& column) const {
    // Reading from a row whose read failed or found nothing throws a closed-object error. An
    // unknown column throws with the column's name.
    if (m_failed || !m_record)
        throw Error(ErrorNumber::Database,
                    QStringLiteral("Operation is not allowed when the object is closed."));
    const int index = m_record->indexOf(column);
    if (index < 0)
        throw Error(
            ErrorNumber::Database,
            QStringLiteral("Item cannot be found in the collection corresponding to the requested name or "
                           "ordinal: ") +
                column);
    return m_record->value(index);
}

QString AdmissionLoader::FirstRow::text(const QString& column) const {
    return TextOf(value(column));
}

void AdmissionLoader::FirstRow::read(const QString& sql, const QString& admissionNumber) {
    try {
        Statement statement(modPublic::Connection(), sql);
        statement.bind(QStringLiteral(":id"), admissionNumber).exec();
        // m_record is set only when a row exists, so found depends on it.
        if (statement.next())
            m_record = statement.record();
    } catch (...) {
        // A failed read is marked before the exception goes on, so any later value call on this
        // row throws instead of returning data.
        m_failed = true;
        throw;
    }
}

AdmissionLoader::AdmissionLoader(AdmissionRecordControls& controls, LoadedAdmission& loaded)
    : ui(controls), m_loaded(loaded) {}

void AdmissionLoader::step(const std::function<void()>& action) {
    RunReportedStep(action, QStringLiteral("LoadData "));
}

bool AdmissionLoader::LoadData() {
    // This is taken before anything changes. An editable box means a newly typed admission; a
    // read-only box means a reload, which keeps the previous reading's author, blood-pressure mode
    // and history.
    const bool nextAdmission = !ui.txtID->isReadOnly();
    if (!admissionAccepted())
        return false;
    // Cleared only after acceptance, so a refused admission leaves the earlier load recorded.
    m_loaded.clear();
    if (nextAdmission)
        forgetPreviousAdmission();
    showHeader();
    showPatientHistory();
    // From here on the box is read-only, so the next LoadData counts as a reload until something
    // makes it editable again.
    step([&] { ui.txtID->setReadOnly(true); });
    showNurseProfile();
    showVitalSigns();
    enterLoadedState();
    m_loaded.remember(ui);
    // The view is audited only once the whole load has run and true is about to be returned.
    audit::RecordForSession(audit::Action::AdmissionViewed, ui.txtID->text());
    return true;
}

// The clearing routine leaves the reading's author, the blood-pressure mode and the history grid
// alone; none of them may stand beside another patient's admission. A reload of the same
// admission keeps them.
void AdmissionLoader::forgetPreviousAdmission() {
    step([&] {
        ui.chkBP->setChecked(true);
        ui.lblVitalsBy->setText(kVitalsByCaption);
        if (auto* history = qobject_cast<VitalsHistoryModel*>(ui.grdHist->model()))
            history->clear();
    });
}

// A row that could not be read counts as none: a save then asks before it writes over one.
AdmissionLoader::FirstRow AdmissionLoader::readSection(RecordSection section, const QString& admissionNumber) {
    FirstRow row;
    step([&] { row.read(SectionSelect(modPublic::Connection(), section), admissionNumber); });
    // The section's row is recorded in m_loaded before returning, whether the read found one or
    // not.
    m_loaded.row(section) = row.stored();
    return row;
}

// A check that fails is reported and ends loading, like a refused one.
bool AdmissionLoader::admissionAccepted() {
    bool accepted = false;
    step([&] { accepted = PatientSearch().ValidateAdmission(ui.txtID->text()); });
    return accepted;
}

void AdmissionLoader::showHeader() {
    step([&] { ui.lblPatient[7]->setText(Blank(TrimSpaces(CurrentAdmission().Patient().lastname()))); });
    step([&] { ui.lblPatient[8]->setText(Blank(TrimSpaces(CurrentAdmission().Patient().FirstName()))); });
    step([&] { ui.lblPatient[9]->setText(Blank(TrimSpaces(CurrentAdmission().Patient().MiddleName()))); });
    step([&] { ui.lblPatient[10]->setText(Blank(CurrentAdmission().Age())); });
    step(
        [&] { ui.lblPatient[11]->setText(Blank(CurrentAdmission().Patient().CivilStatus().Description())); });
    step([&] { ui.lblPatient[12]->setText(Blank(CurrentAdmission().Room().RoomID())); });
    step([&] { ui.lblPatient[13]->setText(CurrentAdmission().HospitalNumber()); });
    step([&] { ui.txtID->setText(CurrentAdmission().IDNumber()); });
    step([&] { Show(ui.txtADMDiagnosis, CurrentAdmission().History().AdmittingDiagnosis()); });
    step([&] { Show(ui.txtChiefComplaints, CurrentAdmission().History().ChiefComplaint()); });
    step([&] { Show(ui.txtImpression, CurrentAdmission().History().AdmittingImpression()); });
    step([&] { Show(ui.txtCourseHistory, CurrentAdmission().History().CourseWard()); });
}

void AdmissionLoader::showPatientHistory() {
    // This section is read with the box's text as it stands, while the nurse profile and vital
    // signs trim it first.
    const FirstRow row = readSection(RecordSection::PatientHistory, ui.txtID->text());
    if (!row.found())
        return;
    step([&] { Show(ui.txtCourseHistory, row.text(QStringLiteral("CourseWard"))); });
    step([&] { Show(ui.txtChiefComplaints, row.text(QStringLiteral("ChiefComplaint"))); });
    step([&] { Show(ui.txtADMDiagnosis, row.text(QStringLiteral("AdmDiagnosis"))); });
    step([&] { Show(ui.txtImpression, row.text(QStringLiteral("AdmImpression"))); });
    step([&] {
        // The last-edit box holds the user ID and the formatted TransDate on two lines joined by
        // CRLF. AdmissionDrafts::loaded passes this box's text on to the draft keeper.
        const QString userId = row.text(QStringLiteral("UserID"));
        const QString changed = DateTimeText(row.value(QStringLiteral("TransDate")));
        Show(ui.txtLastEdit, userId + QStringLiteral("\r\n") + changed);
    });
}

void AdmissionLoader::showNurseProfile() {
    const FirstRow row = readSection(RecordSection::NurseProfile, TrimSpaces(ui.txtID->text()));
    if (!row.found())
        return;
    // Each memo is paired with its column in the nurse-profile row. txtCourseNurse reads this
    // row's CourseWard, apart from the history section's course box.
    const std::pair<QPlainTextEdit*, const char*> targets[] = {{ui.txtBriefHistory, "BriefHistory"},
                                                               {ui.txtSkin, "PESkin"},
                                                               {ui.txtHeadNeck, "PEHeadNeck"},
                                                               {ui.txtThorax, "PEThorax"},
                                                               {ui.txtAbdomen, "PEAbdomen"},
                                                               {ui.txtExtremeties, "PEExtremeties"},
                                                               {ui.txtLympNodes, "PELympNodes"},
                                                               {ui.txtGenitalia, "PEGenitalia"},
                                                               {ui.txtRectal, "PERectal"},
                                                               {ui.txtNeurological, "PENeurological"},
                                                               {ui.txtRemarks, "Others"},
                                                               {ui.txtGeneralSurvey, "GeneralSurvey"},
                                                               {ui.txtCourseNurse, "CourseWard"}};
    // Each box is a step of its own.
    for (const auto& [box, column] : targets)
        step([&] { Show(box, row.text(QLatin1String(column))); });
}

void AdmissionLoader::showVitalSigns() {
    const FirstRow row = readSection(RecordSection::VitalSigns, TrimSpaces(ui.txtID->text()));
    // With no vitals row, the text fields keep what they held. Only the blood-pressure mode and
    // the reading's author are reset, and only for a new admission.
    if (row.found()) {
        step([&] { ShowBloodPressure(ui, row.text(QStringLiteral("BP"))); });
        step([&] { ui.txtTemperature->setText(row.text(QStringLiteral("Temperature"))); });
        step([&] { ui.txtRespiratoryrate->setText(row.text(QStringLiteral("RespRate"))); });
        step([&] { ui.txtPulserate->setText(row.text(QStringLiteral("PulseRate"))); });
        step([&] { ui.txtO2Sat->setText(row.text(QStringLiteral("O2Sat"))); });
        step([&] { ui.lblVitalsBy->setText(row.text(QStringLiteral("Ninitial"))); });
    }
}

void AdmissionLoader::enterLoadedState() {
    // The options button, the tabs and both print buttons are enabled only once an admission has
    // loaded.
    step([&] {
        ui.cmdOption[0]->setEnabled(true);
        ui.SSTab1->setEnabled(true);
        ui.cmdPrint[0]->setEnabled(true);
        ui.cmdPrint[1]->setEnabled(true);
    });
}

} // namespace ward::admission
