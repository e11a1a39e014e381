#include "admission/admissionsaver.h"

#include "db/connection.h"
#include "db/recordset.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "startup/messagebox.h"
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
                               QString employeeCode)
    : ui(controls), m_connection(connection), m_employeeCode(std::move(employeeCode)) {}

void AdmissionSaver::save() {
    m_admissionNumber = ui.txtID->text();
    m_vitalsChanged = false;
    Transaction transaction(m_connection);
    saveVitalSigns();
    saveNurseProfile();
    savePatientHistory();
    transaction.commit();
}

void AdmissionSaver::saveVitalSigns() {
    const QString table =
        m_connection.dialect().table(QStringLiteral("Station"), QStringLiteral("tbNurseVitalSigns"));
    RecordSet vitals(m_connection, table, {QStringLiteral("TransNum")});
    // Only the initial reading is written; a long stay has hundreds.
    vitals.open(QStringLiteral("SELECT * FROM %1 WHERE IDnum = :id AND %2 ORDER BY TransNum ASC%3")
                    .arg(table, m_connection.dialect().validMarker(QStringLiteral("Marker")),
                         m_connection.dialect().limit(1)),
                {{QStringLiteral(":id"), m_admissionNumber}});
    if (vitals.eof()) {
        insertVitalSigns(table);
        return;
    }
    // The first valid row is the admission's initial reading; it is written only when it changed.
    const std::pair<const char*, QString> columns[] = {{"BP", BloodPressureText(ui)},
                                                       {"Temperature", ui.txtTemperature->text()},
                                                       {"PulseRate", ui.txtPulserate->text()},
                                                       {"RespRate", ui.txtRespiratoryrate->text()},
                                                       {"O2Sat", ui.txtO2Sat->text()}};
    bool changed = false;
    for (const auto& [column, text] : columns) {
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
}

void AdmissionSaver::warnOnOtherHospitalNumber(const RecordSet& profile) const {
    const QVariant stored = profile.value(QStringLiteral("hospnum"));
    const QString shown = ui.lblPatient[13]->text();
    if (stored.isNull() || stored.toString() == shown)
        return;
    MsgBox(QStringLiteral("Warning: Hospital Number is not the same.") + stored.toString() + u' ' + shown);
}

void AdmissionSaver::saveNurseProfile() {
    const QString table =
        m_connection.dialect().table(QStringLiteral("Station"), QStringLiteral("tbNurseProfile"));
    RecordSet profile(m_connection, table, {QStringLiteral("IDNum")});
    profile.open(QStringLiteral("SELECT * FROM %1 WHERE IDnum = :id").arg(table),
                 {{QStringLiteral(":id"), m_admissionNumber}});
    if (profile.eof()) {
        profile.addNew();
        profile.setValue(QStringLiteral("IDNUM"), m_admissionNumber);
    } else {
        warnOnOtherHospitalNumber(profile);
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
}

void AdmissionSaver::savePatientHistory() {
    const QString table =
        m_connection.dialect().table(QStringLiteral("Patient_Data"), QStringLiteral("tbPatientHistory"));
    RecordSet history(m_connection, table, {QStringLiteral("IDNum")});
    history.open(QStringLiteral("SELECT * FROM %1 WHERE IDnum = :id").arg(table),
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
}

} // namespace ward::admission
