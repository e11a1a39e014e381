/*
 * Maps the admission-record window to its three stored rows. TableOf and SectionSelect give each
 * section's table and select, and StoredRow keeps one fetched row by lower-case column name.
 * RecordFields lists the 22 stored columns the window shows, and its index is the field number
 * that TextBoxOf, VitalBoxOf and the window functions take. WindowFieldText, WindowFieldState and
 * ShowFieldText move a field between the window's boxes and its stored form, and
 * LoadedAdmission::remember keeps each field's stored base and shown state after a load.
 * ComparableText is the normalisation every compare goes through.
 */
#include "admission/storedsections.h"

#include "admission/admissionrecordcontrols.h"
#include "admission/vitalsignsentry.h"
#include "db/statement.h"
#include "db/values.h"
#include "startup/text.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace ward::admission {

const SectionTable& TableOf(RecordSection section) {
    static const std::array<SectionTable, 3> tables{
        SectionTable{QStringLiteral("Station"), QStringLiteral("tbNurseVitalSigns"), QStringLiteral("Ninitial"),
                     QStringLiteral("Transdate")},
        SectionTable{QStringLiteral("Station"), QStringLiteral("tbNurseProfile"), QStringLiteral("ChangeBy"),
                     QStringLiteral("ChangeDate")},
        SectionTable{QStringLiteral("Patient_Data"), QStringLiteral("tbPatientHistory"), QStringLiteral("UserID"),
                     QStringLiteral("TransDate")}};
    // The array is indexed by the enum's value, so its order must stay VitalSigns, NurseProfile,
    // PatientHistory.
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
    // ReadRow uses only the first row this select returns.
    return QStringLiteral("SELECT * FROM %1 WHERE IDnum = :id").arg(table);
}

// The optional holds an empty hash from the start, so a row read with no columns still exists(); a
// later column with the same lower-cased name replaces an earlier one.
StoredRow::StoredRow(const QSqlRecord& record) : m_values(QHash<QString, QVariant>()) {
    for (int i = 0; i < record.count(); ++i)
        m_values->insert(record.fieldName(i).toLower(), record.value(i));
}

// The default row, or a column it lacks, gives an invalid QVariant.
QVariant StoredRow::value(const QString& column) const {
    return m_values ? m_values->value(column.toLower()) : QVariant();
}

namespace {
StoredRow ReadRow(const DbConnection& connection, const QString& select, const QString& admissionNumber) {
    Statement statement(connection, select);
    statement.bind(QStringLiteral(":id"), admissionNumber).exec();
    // When nothing is fetched the result is the default StoredRow, whose exists() is false.
    return statement.next() ? StoredRow(statement.record()) : StoredRow();
}
} // namespace

StoredRow ReadStoredRow(const DbConnection& connection, RecordSection section, const QString& admissionNumber) {
    return ReadRow(connection, SectionSelect(connection, section), admissionNumber);
}

StoredRow LockStoredRow(const DbConnection& connection, RecordSection section, const QString& admissionNumber) {
    // The dialect's lock clause is appended after the whole select, including the ORDER BY and
    // limit of the vital signs.
    return ReadRow(connection, SectionSelect(connection, section) + connection.dialect().lockRows(), admissionNumber);
}

const std::array<RecordField, kRecordFieldCount>& RecordFields() {
    using S = RecordSection;
    // The order is the field number: 0 is the blood pressure, 1 to 4 the other vital signs, 5 to
    // 21 the text fields in the order of TextBoxOf; CourseWard appears twice, as 16 and as 18, in
    // two sections.
    static const std::array<RecordField, kRecordFieldCount> fields{{
        {S::VitalSigns, QStringLiteral("BP"), QStringLiteral("Blood pressure")},
        {S::VitalSigns, QStringLiteral("Temperature"), QStringLiteral("Temperature")},
        {S::VitalSigns, QStringLiteral("PulseRate"), QStringLiteral("Pulse rate")},
        {S::VitalSigns, QStringLiteral("RespRate"), QStringLiteral("Respiratory rate")},
        {S::VitalSigns, QStringLiteral("O2Sat"), QStringLiteral("O2 saturation")},
        {S::NurseProfile, QStringLiteral("BriefHistory"), QStringLiteral("Brief History")},
        {S::NurseProfile, QStringLiteral("PESkin"), QStringLiteral("Skin")},
        {S::NurseProfile, QStringLiteral("PEHeadNeck"), QStringLiteral("Head/Neck")},
        {S::NurseProfile, QStringLiteral("PEThorax"), QStringLiteral("Thorax")},
        {S::NurseProfile, QStringLiteral("PEAbdomen"), QStringLiteral("Abdomen")},
        {S::NurseProfile, QStringLiteral("PEExtremeties"), QStringLiteral("Extremities")},
        {S::NurseProfile, QStringLiteral("PELympNodes"), QStringLiteral("Lymph Nodes")},
        {S::NurseProfile, QStringLiteral("PEGenitalia"), QStringLiteral("Genitalia")},
        {S::NurseProfile, QStringLiteral("PERectal"), QStringLiteral("Rectal")},
        {S::NurseProfile, QStringLiteral("PENeurological"), QStringLiteral("Neuro Exam")},
        {S::NurseProfile, QStringLiteral("Others"), QStringLiteral("Remarks")},
        {S::NurseProfile, QStringLiteral("CourseWard"), QStringLiteral("Course in the Ward (Nurse Profile)")},
        {S::NurseProfile, QStringLiteral("GeneralSurvey"), QStringLiteral("General Survey")},
        {S::PatientHistory, QStringLiteral("CourseWard"), QStringLiteral("Course in the Ward (Patient History)")},
        {S::PatientHistory, QStringLiteral("ChiefComplaint"), QStringLiteral("Chief Complaint(s)")},
        {S::PatientHistory, QStringLiteral("AdmDiagnosis"), QStringLiteral("Adm. Diagnosis")},
        {S::PatientHistory, QStringLiteral("AdmImpression"), QStringLiteral("Impression")},
    }};
    return fields;
}

// The section is needed because CourseWard exists in two sections; the column matches without
// regard to case, and -1 means no match.
int FieldIndex(RecordSection section, const QString& column) {
    const auto& fields = RecordFields();
    for (int i = 0; i < kRecordFieldCount; ++i)
        if (fields[i].section == section && fields[i].column.compare(column, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString ComparableText(const QVariant& value) {
    // CR+LF is replaced before a lone CR, so "a\r\nb" becomes "a\nb" and not "a\n\nb".
    QString text = StorableText(TextOf(value));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

namespace {

// The box a field is typed into; the blood pressure has none of its own.
QPlainTextEdit* TextBoxOf(const AdmissionRecordControls& ui, int field) {
    // Entry i belongs to field i + 5; txtCourseNurse appears twice because the nurse's course box
    // feeds both fields 16 and 18.
    QPlainTextEdit* const boxes[] = {ui.txtBriefHistory, ui.txtSkin,         ui.txtHeadNeck,     ui.txtThorax,
                                     ui.txtAbdomen,      ui.txtExtremeties,  ui.txtLympNodes,    ui.txtGenitalia,
                                     ui.txtRectal,       ui.txtNeurological, ui.txtRemarks,      ui.txtCourseNurse,
                                     ui.txtGeneralSurvey, ui.txtCourseNurse, ui.txtChiefComplaints,
                                     ui.txtADMDiagnosis, ui.txtImpression};
    constexpr int firstText = 5;
    // Fields 0 to 4 are vital signs and have no text box; the field must stay below
    // kRecordFieldCount.
    return field >= firstText ? boxes[field - firstText] : nullptr;
}

QLineEdit* VitalBoxOf(const AdmissionRecordControls& ui, int field) {
    QLineEdit* const boxes[] = {nullptr, ui.txtTemperature, ui.txtPulserate, ui.txtRespiratoryrate, ui.txtO2Sat};
    // Slot 0 is null because the blood pressure has two boxes of its own; fields 5 and above give
    // null, sending WindowFieldText on to TextBoxOf.
    return field < 5 ? boxes[field] : nullptr;
}

// ShowFieldText puts this field into txtCourseHistory, so loading the history's course does not
// overwrite the nurse's course box.
constexpr int kHistoryCourse = 18; // shown in the read-only "Patient History" box

} // namespace

QString BloodPressureText(const AdmissionRecordControls& ui) {
    // In two-box mode " 120 " and "80" give "120/80"; in one-box mode the second box is ignored.
    if (ui.chkBP->checkState() == Qt::Checked)
        return TrimSpaces(ui.txtBloodPressure[0]->text()) + u'/' + TrimSpaces(ui.txtBloodPressure[1]->text());
    return TrimSpaces(ui.txtBloodPressure[0]->text());
}

// Changing chkBP runs its mode switch, which empties the boxes; the values are written after it.
void ShowBloodPressure(AdmissionRecordControls& ui, const QString& stored) {
    // Only the first slash splits: "120/80/x" shows "120" and "80/x".
    const qsizetype slash = stored.indexOf(u'/');
    ui.chkBP->setChecked(slash >= 0);
    SetBloodPressureLayout(ui, slash >= 0);
    ui.txtBloodPressure[0]->setText(slash < 0 ? stored : stored.left(slash));
    // Without a slash the second box is emptied so it keeps no stale value.
    ui.txtBloodPressure[1]->setText(slash < 0 ? QString() : stored.mid(slash + 1));
}

QString WindowFieldText(const AdmissionRecordControls& ui, int field) {
    // Vital signs other than the blood pressure are returned untrimmed, exactly as typed.
    if (field == 0)
        return BloodPressureText(ui);
    if (QLineEdit* box = VitalBoxOf(ui, field))
        return box->text();
    return ToStoredLineBreaks(TextBoxOf(ui, field)->toPlainText());
}

QString WindowFieldState(const AdmissionRecordControls& ui, int field) {
    // Every field but the blood pressure uses its stored text as its state.
    if (field != 0)
        return WindowFieldText(ui, field);
    const bool twoBoxes = ui.chkBP->checkState() == Qt::Checked;
    // The second box is part of the blood pressure only in two-box mode.
    return QStringList{twoBoxes ? QStringLiteral("1") : QStringLiteral("0"), ui.txtBloodPressure[0]->text(),
                       twoBoxes ? ui.txtBloodPressure[1]->text() : QString()}
        .join(u'\n');
}

void ShowFieldText(AdmissionRecordControls& ui, int field, const QString& storedText) {
    if (field == 0)
        ShowBloodPressure(ui, storedText);
    else if (QLineEdit* box = VitalBoxOf(ui, field))
        box->setText(storedText);
    else
        (field == kHistoryCourse ? ui.txtCourseHistory : TextBoxOf(ui, field))->setPlainText(ToEditorLineBreaks(storedText));
}

void LoadedAdmission::clear() {
    // Afterwards no row exists, and every field's base and shown text are empty.
    m_rows = {};
    m_fields = {};
}

void LoadedAdmission::remember(const AdmissionRecordControls& ui) {
    // Call after the rows are read and shown: base and shown state both come from the rows and the
    // window as they are at that moment.
    for (int i = 0; i < kRecordFieldCount; ++i) {
        const RecordField& field = RecordFields()[i];
        const StoredRow& stored = row(field.section);
        m_fields[i].shown = WindowFieldState(ui, i);
        // Without a stored row the base is the window's own text, so a box the nurse leaves alone
        // stays equal to its base.
        m_fields[i].base =
            ComparableText(stored.exists() ? stored.value(field.column) : QVariant(WindowFieldText(ui, i)));
    }
}

} // namespace ward::admission
