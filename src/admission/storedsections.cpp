#include "admission/storedsections.h"

#include "admission/admissionrecordcontrols.h"
#include "db/statement.h"
#include "db/values.h"

#include <QCheckBox>
#include <QLineEdit>

namespace ward::admission {

const SectionTable& TableOf(RecordSection section) {
    static const std::array<SectionTable, 3> tables{
        SectionTable{QStringLiteral("Station"), QStringLiteral("tbNurseVitalSigns"),
                     {QStringLiteral("TransNum"), QStringLiteral("BP"), QStringLiteral("Temperature"),
                      QStringLiteral("PulseRate"), QStringLiteral("RespRate"), QStringLiteral("O2Sat")},
                     QStringLiteral("Ninitial"), QStringLiteral("Transdate"),
                     QStringLiteral("Initial vital signs")},
        SectionTable{QStringLiteral("Station"), QStringLiteral("tbNurseProfile"),
                     {QStringLiteral("hospnum"), QStringLiteral("BriefHistory"), QStringLiteral("PESkin"),
                      QStringLiteral("PEHeadNeck"), QStringLiteral("PEThorax"), QStringLiteral("PEAbdomen"),
                      QStringLiteral("PEExtremeties"), QStringLiteral("PELympNodes"),
                      QStringLiteral("PEGenitalia"), QStringLiteral("PERectal"),
                      QStringLiteral("PENeurological"), QStringLiteral("Others"), QStringLiteral("CourseWard"),
                      QStringLiteral("GeneralSurvey")},
                     QStringLiteral("ChangeBy"), QStringLiteral("ChangeDate"),
                     QStringLiteral("Nurse profile (brief history, physical examination, remarks, general "
                                    "survey, nurse's course in the ward)")},
        SectionTable{QStringLiteral("Patient_Data"), QStringLiteral("tbPatientHistory"),
                     {QStringLiteral("CourseWard"), QStringLiteral("ChiefComplaint"),
                      QStringLiteral("AdmDiagnosis"), QStringLiteral("AdmImpression")},
                     QStringLiteral("UserID"), QStringLiteral("TransDate"),
                     QStringLiteral("Patient history (chief complaint, admitting diagnosis, impression, "
                                    "course in the ward)")}};
    return tables[static_cast<size_t>(section)];
}

QString SectionSelect(const DbConnection& connection, RecordSection section) {
    const SqlDialect& dialect = connection.dialect();
    const SectionTable& stored = TableOf(section);
    const QString table = dialect.table(stored.database, stored.table);
    if (section == RecordSection::VitalSigns)
        // Only the first valid reading is the initial one; a long stay has hundreds.
        return QStringLiteral("SELECT * FROM %1 WHERE IDnum = :id AND %2 ORDER BY TransNum ASC%3")
            .arg(table, dialect.validMarker(QStringLiteral("Marker")), dialect.limit(1));
    return QStringLiteral("SELECT * FROM %1 WHERE IDnum = :id").arg(table);
}

StoredRow::StoredRow(const QSqlRecord& record) : m_values(QHash<QString, QVariant>()) {
    for (int i = 0; i < record.count(); ++i)
        m_values->insert(record.fieldName(i).toLower(), record.value(i));
}

QVariant StoredRow::value(const QString& column) const {
    return m_values ? m_values->value(column.toLower()) : QVariant();
}

bool StoredRow::sameAs(const StoredRow& other, const QStringList& columns) const {
    if (exists() != other.exists())
        return false;
    for (const QString& column : columns)
        if (StorableText(TextOf(value(column))) != StorableText(TextOf(other.value(column))))
            return false;
    return true;
}

namespace {
StoredRow ReadRow(const DbConnection& connection, const QString& select, const QString& admissionNumber) {
    Statement statement(connection, select);
    statement.bind(QStringLiteral(":id"), admissionNumber).exec();
    return statement.next() ? StoredRow(statement.record()) : StoredRow();
}
} // namespace

StoredRow ReadStoredRow(const DbConnection& connection, RecordSection section, const QString& admissionNumber) {
    return ReadRow(connection, SectionSelect(connection, section), admissionNumber);
}

StoredRow LockStoredRow(const DbConnection& connection, RecordSection section, const QString& admissionNumber) {
    return ReadRow(connection, SectionSelect(connection, section) + connection.dialect().lockRows(), admissionNumber);
}

VitalBoxTexts VitalBoxTexts::of(const AdmissionRecordControls& ui) {
    return {ui.chkBP->checkState() == Qt::Checked,
            ui.txtBloodPressure[0]->text(),
            ui.txtBloodPressure[1]->text(),
            ui.txtTemperature->text(),
            ui.txtPulserate->text(),
            ui.txtRespiratoryrate->text(),
            ui.txtO2Sat->text()};
}

bool VitalBoxTexts::bloodPressureDiffers(const VitalBoxTexts& other) const {
    // The second box is part of the blood pressure only in two-box mode.
    return twoBoxBloodPressure != other.twoBoxBloodPressure || systolic != other.systolic ||
           (twoBoxBloodPressure && diastolic != other.diastolic);
}

bool VitalBoxTexts::differsFrom(const VitalBoxTexts& other) const {
    return bloodPressureDiffers(other) || temperature != other.temperature || pulse != other.pulse ||
           respiration != other.respiration || o2Saturation != other.o2Saturation;
}

void LoadedAdmission::clear() {
    m_rows = {};
    vitalBoxes = {};
}

} // namespace ward::admission
