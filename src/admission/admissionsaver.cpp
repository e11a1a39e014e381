#include "admission/admissionsaver.h"

#include "admission/busywrite.h"
#include "audit/audittrail.h"
#include "base/error.h"
#include "db/connection.h"
#include "db/recordset.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "startup/text.h"

#include <QCheckBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace ward::admission {

namespace {
QString Cleaned(const QPlainTextEdit* box) {
    return CleanSqlText(box->toPlainText());
}
} // namespace

QString BloodPressureText(const AdmissionRecordControls& ui) {
    if (ui.chkBP->checkState() == Qt::Checked)
        return TrimSpaces(ui.txtBloodPressure[0]->text()) + u'/' + TrimSpaces(ui.txtBloodPressure[1]->text());
    return TrimSpaces(ui.txtBloodPressure[0]->text());
}

AdmissionSaver::AdmissionSaver(AdmissionRecordControls& controls, DbConnection& connection,
                               QString employeeCode, const LoadedAdmission& loaded)
    : ui(controls), m_connection(connection), m_employeeCode(std::move(employeeCode)), m_loaded(loaded) {}

void AdmissionSaver::save() {
    m_admissionNumber = ui.txtID->text();
    m_vitalsChanged = false;
    m_hospitalNumberWarning.clear();
    try {
        RunBusyAwareWrite(m_connection, [this] { saveInOneTransaction(); });
    } catch (const Error&) {
        // On a server another workstation may write a row between this save's compare and its
        // write; the write then fails as a changed or duplicate row. Name that change instead.
        std::optional<SaveConflict> conflict;
        try {
            conflict = findConflict();
        } catch (const Error&) {
            conflict.reset(); // the database cannot be read either: its own error says more
        }
        if (conflict)
            throw *conflict;
        throw;
    }
}

void AdmissionSaver::saveInOneTransaction() {
    m_written.clear();
    Transaction transaction(m_connection);
    if (std::optional<SaveConflict> conflict = findConflict())
        throw *conflict; // the transaction rolls back on the way out
    saveVitalSigns();
    saveNurseProfile();
    savePatientHistory();
    audit::Append(m_connection, {m_employeeCode, audit::Action::AdmissionSaved, m_admissionNumber,
                                 m_written.isEmpty() ? QStringLiteral("nothing changed") : m_written.join(u"; ")});
    transaction.commit();
}

// The rows this save would write, as stored now, against what the window loaded.
std::optional<SaveConflict> AdmissionSaver::findConflict() const {
    SaveConflict conflict;
    for (RecordSection section : kRecordSections) {
        // Untouched boxes never overwrite a stored reading; at most they make a first one.
        if (section == RecordSection::VitalSigns && !vitalBoxesTouched())
            continue;
        StoredRow stored = ReadStoredRow(m_connection, section, m_admissionNumber);
        if (!stored.sameAs(m_loaded.row(section), TableOf(section).content))
            conflict.sections.push_back({section, std::move(stored)});
    }
    if (conflict.sections.isEmpty())
        return std::nullopt;
    return conflict;
}

// A stored reading keeps its values and its author unless the nurse changed a vital-sign box (or
// the blood-pressure mode) since the load.
bool AdmissionSaver::vitalBoxesTouched() const {
    return VitalBoxTexts::of(ui).differsFrom(m_loaded.vitalBoxes);
}

void AdmissionSaver::noteWritten(const QString& table, const QStringList& columns) {
    if (!columns.isEmpty()) m_written << QStringLiteral("%1(%2)").arg(table, columns.join(u", "));
}

void AdmissionSaver::saveVitalSigns() {
    const bool readingWasShown = m_loaded.row(RecordSection::VitalSigns).exists();
    const bool touched = vitalBoxesTouched();
    if (readingWasShown && !touched)
        return;
    const QString table =
        m_connection.dialect().table(QStringLiteral("Station"), QStringLiteral("tbNurseVitalSigns"));
    RecordSet vitals(m_connection, table, {QStringLiteral("TransNum")});
    vitals.open(SectionSelect(m_connection, RecordSection::VitalSigns), {{QStringLiteral(":id"), m_admissionNumber}});
    if (vitals.eof()) {
        insertVitalSigns(table);
        return;
    }
    if (!touched)
        return; // a first reading was recorded elsewhere meanwhile, and this window adds nothing to it
    // The first valid row is the admission's initial reading. Only the boxes the nurse changed are
    // compared with it: a box left alone keeps the stored value, also one it could not show whole.
    const VitalBoxTexts now = VitalBoxTexts::of(ui);
    const VitalBoxTexts& before = m_loaded.vitalBoxes;
    const std::tuple<const char*, QString, bool> columns[] = {
        {"BP", BloodPressureText(ui), now.bloodPressureDiffers(before)},
        {"Temperature", now.temperature, now.temperature != before.temperature},
        {"PulseRate", now.pulse, now.pulse != before.pulse},
        {"RespRate", now.respiration, now.respiration != before.respiration},
        {"O2Sat", now.o2Saturation, now.o2Saturation != before.o2Saturation}};
    bool changed = false;
    for (const auto& [column, text, boxChanged] : columns) {
        if (readingWasShown && !boxChanged)
            continue;
        const QVariant stored = vitals.value(QLatin1String(column));
        if (!stored.isNull() && stored.toString() == text)
            continue;
        vitals.setValue(QLatin1String(column), text);
        changed = true;
    }
    if (!changed)
        return;
    vitals.setValue(QStringLiteral("Marker"), 0);
    vitals.setValue(QStringLiteral("Transdate"),
                    m_connection.dialect().dateTimeValue(QDateTime::currentDateTime()));
    vitals.setValue(QStringLiteral("Ninitial"), m_employeeCode);
    vitals.update();
    noteWritten(table, vitals.lastWrittenColumns());
    m_vitalsChanged = true;
}

void AdmissionSaver::insertVitalSigns(const QString& table) {
    Statement insert(
        m_connection,
        QStringLiteral("INSERT INTO %1 (IDnum, Transdate, BP, Temperature, PulseRate, RespRate, Ninitial, "
                       "O2Sat, Marker) VALUES (:id, %2, :bp, :temperature, :pulse, :respiration, "
                       ":initial, :o2sat, 0)")
            .arg(table, m_connection.dialect().serverNow()));
    insert.bind(QStringLiteral(":id"), m_admissionNumber)
        .bind(QStringLiteral(":bp"), BloodPressureText(ui))
        .bind(QStringLiteral(":temperature"), ui.txtTemperature->text())
        .bind(QStringLiteral(":pulse"), ui.txtPulserate->text())
        .bind(QStringLiteral(":respiration"), ui.txtRespiratoryrate->text())
        .bind(QStringLiteral(":initial"), m_employeeCode)
        .bind(QStringLiteral(":o2sat"), ui.txtO2Sat->text())
        .exec();
    noteWritten(table, {QStringLiteral("new reading")});
}

// The warning waits until the transaction is closed: a box open inside it would keep every other
// workstation from saving until the nurse answers.
void AdmissionSaver::noteOtherHospitalNumber(const RecordSet& profile) {
    const QVariant stored = profile.value(QStringLiteral("hospnum"));
    const QString shown = ui.lblPatient[13]->text();
    if (stored.isNull() || stored.toString() == shown)
        return;
    m_hospitalNumberWarning =
        QStringLiteral("Warning: Hospital Number is not the same.") + stored.toString() + u' ' + shown;
}

void AdmissionSaver::saveNurseProfile() {
    const QString table =
        m_connection.dialect().table(QStringLiteral("Station"), QStringLiteral("tbNurseProfile"));
    RecordSet profile(m_connection, table, {QStringLiteral("IDNum")});
    profile.open(SectionSelect(m_connection, RecordSection::NurseProfile), {{QStringLiteral(":id"), m_admissionNumber}});
    if (profile.eof()) {
        profile.addNew();
        profile.setValue(QStringLiteral("IDNUM"), m_admissionNumber);
    } else {
        noteOtherHospitalNumber(profile);
    }
    profile.setValue(QStringLiteral("hospnum"), ui.lblPatient[13]->text());
    const std::pair<const char*, const QPlainTextEdit*> examination[] = {
        {"BriefHistory", ui.txtBriefHistory}, {"PESkin", ui.txtSkin},
        {"PEHeadNeck", ui.txtHeadNeck},       {"PEThorax", ui.txtThorax},
        {"PEAbdomen", ui.txtAbdomen},         {"PEExtremeties", ui.txtExtremeties},
        {"PELympNodes", ui.txtLympNodes},     {"PEGenitalia", ui.txtGenitalia},
        {"PERectal", ui.txtRectal},           {"PENeurological", ui.txtNeurological}};
    for (const auto& [column, box] : examination)
        profile.setValue(QLatin1String(column), Cleaned(box));
    profile.setValue(QStringLiteral("ChangeDate"),
                     m_connection.dialect().dateTimeValue(QDateTime::currentDateTime()));
    profile.setValue(QStringLiteral("ChangeBy"), m_employeeCode);
    profile.setValue(QStringLiteral("Others"), Cleaned(ui.txtRemarks));
    profile.setValue(QStringLiteral("CourseWard"), Cleaned(ui.txtCourseNurse));
    profile.setValue(QStringLiteral("GeneralSurvey"), Cleaned(ui.txtGeneralSurvey));
    profile.update();
    noteWritten(table, profile.lastWrittenColumns());
}

void AdmissionSaver::savePatientHistory() {
    const QString table =
        m_connection.dialect().table(QStringLiteral("Patient_Data"), QStringLiteral("tbPatientHistory"));
    RecordSet history(m_connection, table, {QStringLiteral("IDNum")});
    history.open(SectionSelect(m_connection, RecordSection::PatientHistory),
                 {{QStringLiteral(":id"), m_admissionNumber}});
    if (history.eof()) {
        history.addNew();
        history.setValue(QStringLiteral("IDNUM"), m_admissionNumber);
    }
    history.setValue(QStringLiteral("CourseWard"), Cleaned(ui.txtCourseNurse));
    history.setValue(QStringLiteral("ChiefComplaint"), Cleaned(ui.txtChiefComplaints));
    history.setValue(QStringLiteral("AdmDiagnosis"), Cleaned(ui.txtADMDiagnosis));
    history.setValue(QStringLiteral("AdmImpression"), Cleaned(ui.txtImpression));
    history.setValue(QStringLiteral("UserID"), m_employeeCode);
    history.setValue(QStringLiteral("TransDate"),
                     m_connection.dialect().dateTimeValue(QDateTime::currentDateTime()));
    history.update();
    noteWritten(table, history.lastWrittenColumns());
}

} // namespace ward::admission
