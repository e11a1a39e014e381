/*
 * Builds one FHIR collection Bundle as JSON from an admission's rows: Patient and Encounter first,
 * then an age Observation and admitting Conditions, a history-and-physical Composition, vital-sign
 * Observations and the stored diagram pictures as Media. BundleWriter collects entries in order,
 * each with a fresh urn:uuid fullUrl that later entries reference, so Patient and Encounter must
 * exist before anything points at them. Employee codes become logical references by identifier,
 * with names looked up once per code. AdmissionsChangedSince lists admissions with rows touched
 * since a date.
 */
#include "fhir/admissionbundle.h"

#include "base/error.h"
#include "charts/vitalsignrules.h"
#include "db/connection.h"
#include "db/statement.h"
#include "diagram/picturestore.h"
#include "fhir/vitalsigncodes.h"
#include "db/values.h"
#include "startup/text.h"

#include <QBuffer>
#include <QHash>
#include <QJsonArray>
#include <QUuid>

#include <set>

namespace ward::fhir {

namespace {

// The hospital's own numbering systems. They name no server; they only tell the numbers apart.
const QString kHospitalNumberSystem = QStringLiteral("urn:x-hospital-system:hospital-number");
const QString kAdmissionNumberSystem = QStringLiteral("urn:x-hospital-system:admission-number");
const QString kEmployeeCodeSystem = QStringLiteral("urn:x-hospital-system:employee-code");
const QString kLoinc = QStringLiteral("http://loinc.org");
const QString kUcum = QStringLiteral("http://unitsofmeasure.org");

// One Coding; codeable wraps a single Coding and adds text only when it is given.
QJsonObject coding(const QString& system, const QString& code, const QString& display) {
    return QJsonObject{{u"system"_qs, system}, {u"code"_qs, code}, {u"display"_qs, display}};
}

QJsonObject codeable(const QJsonObject& coded, const QString& text = QString()) {
    QJsonObject c{{u"coding"_qs, QJsonArray{coded}}};
    if (!text.isEmpty()) c.insert(u"text"_qs, text);
    return c;
}

QJsonObject loinc(const VitalSignCode& code) { return codeable(coding(kLoinc, code.loinc, code.display), code.display); }

// Two codings for one observation, with the text taken from the second; used for oxygen saturation
// also coded as measured by pulse oximetry.
QJsonObject loinc(const VitalSignCode& code, const VitalSignCode& alsoCodedAs) {
    return QJsonObject{{u"coding"_qs, QJsonArray{coding(kLoinc, code.loinc, code.display),
                                                 coding(kLoinc, alsoCodedAs.loinc, alsoCodedAs.display)}},
                       {u"text"_qs, alsoCodedAs.display}};
}

// References point at an entry's fullUrl within this bundle, not at a server.
QJsonObject reference(const QString& fullUrl) { return QJsonObject{{u"reference"_qs, fullUrl}}; }

// The text is HTML-escaped so a typed '<' or '&' cannot break the XHTML div.
QJsonObject narrative(const QString& text) {
    return QJsonObject{{u"status"_qs, u"generated"_qs},
                       {u"div"_qs, u"<div xmlns=\"http://www.w3.org/1999/xhtml\"><p>"_qs + text.toHtmlEscaped() + u"</p></div>"_qs}};
}

// A coded absent reason, used where a value could not be read as a number.
QJsonObject absent(const QString& code, const QString& display) {
    return codeable(coding(u"http://terminology.hl7.org/CodeSystem/data-absent-reason"_qs, code, display));
}

// A stored date (SQLite text or a server timestamp, both the ward's local time) with its offset,
// as FHIR wants it; the empty text when there is none.
QString dateTimeText(const QVariant& stored) {
    // A QDateTime from the driver is used directly; any other value is read as text in the seconds
    // form, then as ISO 8601. Text that fits neither gives the empty string, and callers then
    // leave the field out.
    QDateTime when = stored.typeId() == QMetaType::QDateTime ? stored.toDateTime() : QDateTime();
    if (!when.isValid()) {
        const QString text = TextOf(stored).trimmed();
        when = QDateTime::fromString(text, u"yyyy-MM-dd HH:mm:ss"_qs);
        if (!when.isValid()) when = QDateTime::fromString(text, Qt::ISODate);
    }
    if (!when.isValid()) return QString();
    // Converting to a fixed offset equal to the local one makes the ISO text carry that offset,
    // such as +08:00, rather than a bare local time.
    return when.toOffsetFromUtc(when.offsetFromUtc()).toString(Qt::ISODate);
}

// A note keeping the nurse's typed text when it was not understood as a number.
QJsonArray recordedAs(const QString& typed) {
    return QJsonArray{QJsonObject{{u"text"_qs, u"Recorded as: "_qs + typed}}};
}

// A value outside the range the entry screen questions ("Is this Entry Correct ?") was kept by the
// nurse, but a receiver must not take it as a plain measurement: it goes out flagged high or low
// with the range it left, and the observation says so in a note.
struct Implausible {
    QJsonArray interpretation;
    QString note;
};

// Text values and numbers inside the range get no flag. A number above range.high is flagged H and
// any other number outside the range L; both the interpretation text and the note quote the range.
std::optional<Implausible> implausible(charts::VitalSign sign, const ParsedValue& value) {
    const charts::PlausibleRange range = charts::PlausibleRangeOf(sign);
    if (!value.isNumber || range.contains(value.number)) return std::nullopt;
    const bool high = value.number > range.high;
    const QString text = u"Implausible: outside the ward's plausible range (%1)"_qs.arg(range.text());
    Implausible flag;
    flag.interpretation = QJsonArray{codeable(coding(u"http://terminology.hl7.org/CodeSystem/v3-ObservationInterpretation"_qs,
                                                     high ? u"H"_qs : u"L"_qs, high ? u"High"_qs : u"Low"_qs),
                                              text)};
    flag.note = u"%1 %2 %3 is outside the range the ward takes as plausible (%4); kept as recorded."_qs.arg(
        charts::VitalSignName(sign), QString::number(value.number), charts::VitalSignUnit(sign), range.text());
    return flag;
}

// The current local time with its offset, for the bundle timestamp and a Composition without a
// stored date.
QString nowText() {
    const QDateTime now = QDateTime::currentDateTime();
    return now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODate);
}

// m_patient and m_encounter stay empty until addPatientAndEncounter runs; every later add
// references them.
class BundleWriter {
public:
    BundleWriter(const DbConnection& connection, QString admission)
        : m_connection(connection), m_admission(std::move(admission)) {}

    QJsonObject build();

private:
    // Table names go through the dialect, which spells database and table for the connection in
    // use.
    QString table(const char* database, const char* name) const {
        return m_connection.dialect().table(QLatin1String(database), QLatin1String(name));
    }
    QString add(QJsonObject resource);
    QJsonObject employee(const QString& code);
    void addPatientAndEncounter();
    void addConditions(const QString& diagnosis, const QString& impression);
    void addComposition();
    void addAge(const QString& age, const QString& admitted);
    void addReadings();
    void addObservation(QJsonObject observation, const QString& effective, const QString& performer);
    static QJsonObject quantityOrAbsent(const VitalSignCode& code, const ParsedValue& value, QJsonObject into);
    void addPictures();

    const DbConnection& m_connection;
    QString m_admission;
    QJsonArray m_entries;
    QHash<QString, QString> m_employeeNames;
    QString m_patient;
    QString m_encounter;
};

// A new UUID per resource, so two exports of the same admission share no ids; the resource's id
// and the entry's fullUrl carry the same UUID.
QString BundleWriter::add(QJsonObject resource) {
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    resource.insert(u"id"_qs, id);
    const QString fullUrl = u"urn:uuid:"_qs + id;
    m_entries.append(QJsonObject{{u"fullUrl"_qs, fullUrl}, {u"resource"_qs, resource}});
    return fullUrl;
}

// The person behind an employee code: a logical reference by identifier, with the name when known.
QJsonObject BundleWriter::employee(const QString& code) {
    // Misses are cached as empty names too, so each code costs at most one query per bundle; an
    // empty name leaves display out.
    if (!m_employeeNames.contains(code)) {
        Statement name(m_connection, QStringLiteral("SELECT Name FROM %1 WHERE EmployeeCode = :code").arg(table("Build_File", "tbEmployee")));
        name.bind(u":code"_qs, code).exec();
        m_employeeNames.insert(code, name.next() ? TrimSpaces(name.text(0)) : QString());
    }
    QJsonObject who{{u"identifier"_qs, QJsonObject{{u"system"_qs, kEmployeeCodeSystem}, {u"value"_qs, code}}}};
    if (!m_employeeNames.value(code).isEmpty()) who.insert(u"display"_qs, m_employeeNames.value(code));
    return who;
}

// The order is required: the later steps reference m_patient and m_encounter set by
// addPatientAndEncounter, and entries appear in the order added.
QJsonObject BundleWriter::build() {
    addPatientAndEncounter();
    addComposition();
    addReadings();
    addPictures();
    return QJsonObject{{u"resourceType"_qs, u"Bundle"_qs},
                       {u"id"_qs, QUuid::createUuid().toString(QUuid::WithoutBraces)},
                       {u"type"_qs, u"collection"_qs},
                       {u"timestamp"_qs, nowText()},
                       {u"entry"_qs, m_entries}};
}

void BundleWriter::addPatientAndEncounter() {
    // The LEFT JOIN keeps the admission when its master row is missing; the Patient then carries
    // only its hospital number.
    Statement admission(m_connection,
                        QStringLiteral("SELECT a.IDNum, a.HospNum, a.AdmDate, a.DischargeDate, a.Age, a.RoomID, a.AdmDiagnosis,"
                                       " a.ChiefComplaint, m.LastName, m.FirstName, m.MiddleName FROM %1 a LEFT JOIN %2 m"
                                       " ON m.HospNum = a.HospNum WHERE a.IDNum = :id")
                            .arg(table("Patient_Data", "tbPatient"), table("Patient_Data", "tbMaster")));
    admission.bind(u":id"_qs, m_admission).exec();
    // An unknown admission throws, so no bundle is made at all.
    if (!admission.next()) throw Error(ErrorNumber::Database, QStringLiteral("There is no admission %1.").arg(m_admission));

    QJsonObject patient{{u"resourceType"_qs, u"Patient"_qs},
                        {u"identifier"_qs, QJsonArray{QJsonObject{{u"system"_qs, kHospitalNumberSystem},
                                                                  {u"value"_qs, TrimSpaces(admission.text(u"HospNum"_qs))}}}}};
    QJsonObject name;
    const QString family = TrimSpaces(admission.text(u"LastName"_qs));
    if (!family.isEmpty()) name.insert(u"family"_qs, family);
    QJsonArray given;
    for (const char* column : {"FirstName", "MiddleName"}) {
        const QString part = TrimSpaces(admission.text(QLatin1String(column)));
        if (!part.isEmpty()) given.append(part);
    }
    if (!given.isEmpty()) name.insert(u"given"_qs, given);
    if (!name.isEmpty()) patient.insert(u"name"_qs, QJsonArray{name});
    m_patient = add(patient);

    const QString admitted = dateTimeText(admission.value(u"AdmDate"_qs));
    const QString discharged = dateTimeText(admission.value(u"DischargeDate"_qs));
    // The status is finished only when the discharge date reads as a date; a discharge date that
    // cannot be read counts as none.
    QJsonObject encounter{
        {u"resourceType"_qs, u"Encounter"_qs},
        {u"identifier"_qs, QJsonArray{QJsonObject{{u"system"_qs, kAdmissionNumberSystem}, {u"value"_qs, m_admission}}}},
        {u"status"_qs, discharged.isEmpty() ? u"in-progress"_qs : u"finished"_qs},
        {u"class"_qs, coding(u"http://terminology.hl7.org/CodeSystem/v3-ActCode"_qs, u"IMP"_qs, u"inpatient encounter"_qs)},
        {u"subject"_qs, reference(m_patient)}};
    QJsonObject period;
    if (!admitted.isEmpty()) period.insert(u"start"_qs, admitted);
    if (!discharged.isEmpty()) period.insert(u"end"_qs, discharged);
    if (!period.isEmpty()) encounter.insert(u"period"_qs, period);
    const QString room = TrimSpaces(admission.text(u"RoomID"_qs));
    if (!room.isEmpty())
        encounter.insert(u"location"_qs, QJsonArray{QJsonObject{{u"location"_qs, QJsonObject{{u"display"_qs, room}}}}});
    m_encounter = add(encounter);

    // Age is an Observation referencing the Encounter, so it is added only after the Encounter.
    addAge(admission.text(u"Age"_qs), admitted);

    Statement history(m_connection, QStringLiteral("SELECT AdmDiagnosis, AdmImpression FROM %1 WHERE IDNum = :id")
                                        .arg(table("Patient_Data", "tbPatientHistory")));
    history.bind(u":id"_qs, m_admission).exec();
    const bool hasHistory = history.next();
    // The history's diagnosis wins when it is not blank, otherwise the admission row's; the
    // impression comes only from the history.
    const QString diagnosis = hasHistory && !TrimSpaces(history.text(0)).isEmpty() ? history.text(0)
                                                                                   : admission.text(u"AdmDiagnosis"_qs);
    addConditions(diagnosis, hasHistory ? history.text(1) : QString());
}

void BundleWriter::addAge(const QString& age, const QString& admitted) {
    if (TrimSpaces(age).isEmpty()) return;
    // LOINC age with UCUM unit a, years.
    const VitalSignCode code{u"30525-0"_qs, u"Age"_qs, u"a"_qs};
    QJsonObject observation{{u"resourceType"_qs, u"Observation"_qs}, {u"status"_qs, u"final"_qs}, {u"code"_qs, loinc(code)},
                            {u"subject"_qs, reference(m_patient)}, {u"encounter"_qs, reference(m_encounter)}};
    if (!admitted.isEmpty()) observation.insert(u"effectiveDateTime"_qs, admitted);
    // A non-numeric age goes out with a data-absent reason and its typed text as a note.
    QJsonObject withValue = quantityOrAbsent(code, ParseValue(age), observation);
    if (!ParseValue(age).isNumber) withValue.insert(u"note"_qs, recordedAs(age));
    add(withValue);
}

void BundleWriter::addConditions(const QString& diagnosis, const QString& impression) {
    // Each non-blank text becomes its own provisional encounter-diagnosis Condition, trimmed; the
    // note says which of the two it was.
    const std::pair<QString, QString> conditions[] = {{u"Admitting diagnosis"_qs, diagnosis},
                                                      {u"Admitting impression"_qs, impression}};
    for (const auto& [what, text] : conditions) {
        if (TrimSpaces(text).isEmpty()) continue;
        add(QJsonObject{
            {u"resourceType"_qs, u"Condition"_qs},
            {u"clinicalStatus"_qs, codeable(coding(u"http://terminology.hl7.org/CodeSystem/condition-clinical"_qs, u"active"_qs, u"Active"_qs))},
            {u"verificationStatus"_qs, codeable(coding(u"http://terminology.hl7.org/CodeSystem/condition-ver-status"_qs, u"provisional"_qs, u"Provisional"_qs))},
            {u"category"_qs, QJsonArray{codeable(coding(u"http://terminology.hl7.org/CodeSystem/condition-category"_qs,
                                                       u"encounter-diagnosis"_qs, u"Encounter Diagnosis"_qs))}},
            {u"code"_qs, QJsonObject{{u"text"_qs, TrimSpaces(text)}}},
            {u"subject"_qs, reference(m_patient)},
            {u"encounter"_qs, reference(m_encounter)},
            {u"note"_qs, QJsonArray{QJsonObject{{u"text"_qs, what}}}}});
    }
}

void BundleWriter::addComposition() {
    // Only the first row of history and of nurse profile is used; with neither there is no
    // Composition.
    Statement history(m_connection, QStringLiteral("SELECT ChiefComplaint, UserID, TransDate FROM %1 WHERE IDNum = :id")
                                        .arg(table("Patient_Data", "tbPatientHistory")));
    history.bind(u":id"_qs, m_admission).exec();
    Statement profile(m_connection, QStringLiteral("SELECT * FROM %1 WHERE IDNum = :id").arg(table("Station", "tbNurseProfile")));
    profile.bind(u":id"_qs, m_admission).exec();
    const bool hasHistory = history.next();
    const bool hasProfile = profile.next();
    if (!hasHistory && !hasProfile) return;

    QJsonArray sections;
    // A section without a code, such as Remarks, leaves code out; the narrative text is trimmed.
    const auto section = [](const QString& title, const QString& code, const QString& display, const QString& text) {
        QJsonObject s{{u"title"_qs, title}, {u"text"_qs, narrative(TrimSpaces(text))}};
        if (!code.isEmpty()) s.insert(u"code"_qs, codeable(coding(kLoinc, code, display)));
        return s;
    };
    if (hasHistory && !TrimSpaces(history.text(0)).isEmpty())
        sections.append(section(u"Chief complaint"_qs, u"10154-3"_qs, u"Chief complaint Narrative - Reported"_qs, history.text(0)));
    if (hasProfile) {
        if (!TrimSpaces(profile.text(u"BriefHistory"_qs)).isEmpty())
            sections.append(section(u"Brief history"_qs, u"10164-2"_qs, u"History of Present illness Narrative"_qs,
                                    profile.text(u"BriefHistory"_qs)));
        // Each non-blank examination column becomes a sub-section under one Physical examination
        // section, which is added only when at least one has text.
        const std::pair<const char*, const char*> regions[] = {
            {"PESkin", "Skin"}, {"PEHeadNeck", "Head and neck"}, {"PEThorax", "Chest and lungs"},
            {"PEAbdomen", "Abdomen"}, {"PEExtremeties", "Extremities"}, {"PELympNodes", "Lymph nodes"},
            {"PEGenitalia", "Genitalia"}, {"PERectal", "Rectal"}, {"PENeurological", "Neurological"}};
        QJsonArray findings;
        for (const auto& [column, title] : regions) {
            const QString text = profile.text(QLatin1String(column));
            if (!TrimSpaces(text).isEmpty()) findings.append(section(QLatin1String(title), QString(), QString(), text));
        }
        if (!findings.isEmpty()) {
            QJsonObject examination{{u"title"_qs, u"Physical examination"_qs},
                                    {u"code"_qs, codeable(coding(kLoinc, u"29545-1"_qs, u"Physical findings Narrative"_qs))},
                                    {u"section"_qs, findings}};
            sections.append(examination);
        }
        const std::tuple<const char*, const char*, const char*, const char*> rest[] = {
            {"GeneralSurvey", "General survey", "10210-3", "Physical findings of General status Narrative"},
            {"Others", "Remarks", "", ""},
            {"CourseWard", "Course in the ward", "8648-8", "Hospital course Narrative"}};
        for (const auto& [column, title, code, display] : rest) {
            const QString text = profile.text(QLatin1String(column));
            if (!TrimSpaces(text).isEmpty())
                sections.append(section(QLatin1String(title), QLatin1String(code), QLatin1String(display), text));
        }
    }
    // The author is the profile's ChangeBy when set, else the history's UserID, else unknown. The
    // date is the profile's ChangeDate, then the history's TransDate, then now, each used only
    // when it reads as a date.
    const QString author = hasProfile && !profile.text(u"ChangeBy"_qs).isEmpty() ? profile.text(u"ChangeBy"_qs)
                                                                                 : (hasHistory ? history.text(1) : QString());
    QString date = hasProfile ? dateTimeText(profile.value(u"ChangeDate"_qs)) : QString();
    if (date.isEmpty() && hasHistory) date = dateTimeText(history.value(2));
    if (date.isEmpty()) date = nowText();
    QJsonObject composition{
        {u"resourceType"_qs, u"Composition"_qs},
        {u"status"_qs, u"final"_qs},
        {u"type"_qs, codeable(coding(kLoinc, u"34117-2"_qs, u"History and physical note"_qs))},
        {u"subject"_qs, reference(m_patient)},
        {u"encounter"_qs, reference(m_encounter)},
        {u"date"_qs, date},
        {u"author"_qs, QJsonArray{author.isEmpty() ? QJsonObject{{u"display"_qs, u"unknown"_qs}} : employee(author)}},
        {u"title"_qs, u"Admission history and physical examination"_qs}};
    if (!sections.isEmpty()) composition.insert(u"section"_qs, sections);
    add(composition);
}

// The UCUM code serves as both unit and code; `into` is taken by value, so the result must be
// used.
QJsonObject BundleWriter::quantityOrAbsent(const VitalSignCode& code, const ParsedValue& value, QJsonObject into) {
    if (value.isNumber) {
        into.insert(u"valueQuantity"_qs, QJsonObject{{u"value"_qs, value.number}, {u"unit"_qs, code.ucum},
                                                     {u"system"_qs, kUcum}, {u"code"_qs, code.ucum}});
        return into;
    }
    into.insert(u"dataAbsentReason"_qs, absent(u"unknown"_qs, u"Unknown"_qs));
    return into;
}

// Fields every vital-sign Observation shares; effective time and performer are left out when
// empty.
void BundleWriter::addObservation(QJsonObject observation, const QString& effective, const QString& performer) {
    observation.insert(u"resourceType"_qs, u"Observation"_qs);
    observation.insert(u"status"_qs, u"final"_qs);
    observation.insert(u"category"_qs,
                       QJsonArray{codeable(coding(u"http://terminology.hl7.org/CodeSystem/observation-category"_qs,
                                                 u"vital-signs"_qs, u"Vital Signs"_qs))});
    observation.insert(u"subject"_qs, reference(m_patient));
    observation.insert(u"encounter"_qs, reference(m_encounter));
    if (!effective.isEmpty()) observation.insert(u"effectiveDateTime"_qs, effective);
    if (!performer.isEmpty()) observation.insert(u"performer"_qs, QJsonArray{employee(performer)});
    add(observation);
}

void BundleWriter::addReadings() {
    // Only rows the dialect's Marker condition accepts, in TransNum order; each row yields a blood
    // pressure panel and four single observations.
    Statement readings(m_connection, QStringLiteral("SELECT TransDate, BP, Temperature, PulseRate, RespRate, O2Sat, Ninitial"
                                                    " FROM %1 WHERE IDNum = :id AND %2 ORDER BY TransNum")
                                         .arg(table("Station", "tbNurseVitalSigns"),
                                              m_connection.dialect().validMarker(u"Marker"_qs)));
    readings.bind(u":id"_qs, m_admission).exec();
    const VitalSignCodes& codes = Codes();
    using charts::VitalSign;
    while (readings.next()) {
        const QString effective = dateTimeText(readings.value(0));
        const QString performer = TrimSpaces(readings.text(6));

        const QString bp = readings.text(1);
        const ParsedPressure pressure = ParsePressure(bp);
        QJsonArray notes;
        // A blood pressure that could not be split into two values keeps its typed text as a note;
        // blank text gets none.
        if (!pressure.understood && !TrimSpaces(bp).isEmpty()) notes.append(recordedAs(bp).at(0));
        QJsonArray components;
        const std::tuple<const VitalSignCode&, const ParsedValue&, VitalSign> sides[] = {
            {codes.systolic, pressure.systolic, VitalSign::Systolic}, {codes.diastolic, pressure.diastolic, VitalSign::Diastolic}};
        // Each side is a component with its own value or absent reason; an implausible side adds
        // the H or L interpretation to that component and its note to the panel.
        for (const auto& [code, value, sign] : sides) {
            QJsonObject component = quantityOrAbsent(code, value, {{u"code"_qs, loinc(code)}});
            if (const auto flag = implausible(sign, value)) {
                component.insert(u"interpretation"_qs, flag->interpretation);
                notes.append(QJsonObject{{u"text"_qs, flag->note}});
            }
            components.append(component);
        }
        QJsonObject panel{{u"code"_qs, loinc(codes.bloodPressurePanel)}, {u"component"_qs, components}};
        if (!notes.isEmpty()) panel.insert(u"note"_qs, notes);
        addObservation(panel, effective, performer);

        // Each tuple names the result column, the coding sent, the code whose UCUM unit is used
        // and, when the entry screen questions the value, the sign whose range applies.
        const std::tuple<int, QJsonObject, const VitalSignCode&, std::optional<VitalSign>> single[] = {
            {2, loinc(codes.temperature), codes.temperature, VitalSign::Temperature},
            {3, loinc(codes.heartRate), codes.heartRate, VitalSign::PulseRate},
            {4, loinc(codes.respiratoryRate), codes.respiratoryRate, VitalSign::RespiratoryRate},
            // A low saturation is a finding, not a doubtful entry: the entry screen does not question it.
            {5, loinc(codes.oxygenSaturation, codes.oxygenSaturationByPulseOximetry), codes.oxygenSaturation, std::nullopt}};
        for (const auto& [column, coded, code, sign] : single) {
            const QString typed = readings.text(column);
            // ParseValue gets true only for the O2Sat column.
            const ParsedValue value = ParseValue(typed, column == 5);
            QJsonObject observation = quantityOrAbsent(code, value, {{u"code"_qs, coded}});
            // The two notes never meet: recordedAs is set only when the value is not a number, and
            // implausible flags only numbers.
            if (!value.isNumber && !TrimSpaces(typed).isEmpty()) observation.insert(u"note"_qs, recordedAs(typed));
            if (const auto flag = sign ? implausible(*sign, value) : std::nullopt) {
                observation.insert(u"interpretation"_qs, flag->interpretation);
                observation.insert(u"note"_qs, QJsonArray{QJsonObject{{u"text"_qs, flag->note}}});
            }
            addObservation(observation, effective, performer);
        }
    }
}

void BundleWriter::addPictures() {
    // Every picture row of the admission, in file-name order, becomes one Media.
    Statement pictures(m_connection, QStringLiteral("SELECT FileName, PatImage, TransDate, DoctorID FROM %1 WHERE IDNum = :id"
                                                    " ORDER BY FileName")
                                         .arg(table("patient_files", "tbpatientimage")));
    pictures.bind(u":id"_qs, m_admission).exec();
    while (pictures.next()) {
        const QString fileName = TrimSpaces(pictures.text(0));
        QJsonObject content{{u"contentType"_qs, u"image/png"_qs}, {u"title"_qs, fileName}};
        QJsonObject media{{u"resourceType"_qs, u"Media"_qs}, {u"status"_qs, u"completed"_qs},
                          {u"subject"_qs, reference(m_patient)}, {u"encounter"_qs, reference(m_encounter)}};
        // Each picture is decoded from the stored bytes and re-encoded as PNG, base64 in content
        // data. A picture that cannot be decoded or saved still goes out, without data, width or
        // height and with the error text as a note, so one bad row does not stop the bundle.
        try {
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            const QImage picture = diagram::DecodeStoredPicture(pictures.value(1).toByteArray());
            if (!picture.save(&buffer, "PNG")) throw Error(ErrorNumber::BadFileFormat, u"It cannot be written as PNG."_qs);
            content.insert(u"data"_qs, QString::fromLatin1(png.toBase64()));
            media.insert(u"width"_qs, picture.width());
            media.insert(u"height"_qs, picture.height());
        } catch (const Error& error) {
            media.insert(u"note"_qs, QJsonArray{QJsonObject{{u"text"_qs, error.description()}}});
        }
        media.insert(u"content"_qs, content);
        const QString created = dateTimeText(pictures.value(2));
        if (!created.isEmpty()) media.insert(u"createdDateTime"_qs, created);
        // The operator is the DoctorID on the picture's row, trimmed.
        if (!TrimSpaces(pictures.text(3)).isEmpty()) media.insert(u"operator"_qs, employee(TrimSpaces(pictures.text(3))));
        add(media);
    }
}

} // namespace

// One BundleWriter per call; throws ward::Error when the admission is missing.
QJsonObject AdmissionBundle(const DbConnection& connection, const QString& admission) {
    return BundleWriter(connection, admission).build();
}

QStringList AdmissionsChangedSince(const DbConnection& connection, const QDate& since) {
    const SqlDialect& dialect = connection.dialect();
    // Counted from midnight at the start of `since`, local time.
    const QVariant from = dialect.dateTimeValue(QDateTime(since, QTime(0, 0)));
    const std::pair<QString, const char*> sources[] = {
        {dialect.table(u"Patient_Data"_qs, u"tbPatientHistory"_qs), "TransDate"},
        {dialect.table(u"Station"_qs, u"tbNurseProfile"_qs), "ChangeDate"},
        {dialect.table(u"Station"_qs, u"tbNurseVitalSigns"_qs), "TransDate"},
        {dialect.table(u"patient_files"_qs, u"tbpatientimage"_qs), "TransDate"}};
    // A std::set drops duplicates and sorts: an admission with both a new vital sign and a new
    // picture appears once.
    std::set<QString> admissions;
    for (const auto& [source, column] : sources) {
        // Each source is checked on its own change column, ChangeDate for the nurse profile and
        // TransDate elsewhere.
        Statement changed(connection, QStringLiteral("SELECT DISTINCT IDNum FROM %1 WHERE %2 >= :from").arg(source, QLatin1String(column)));
        changed.bind(u":from"_qs, from).exec();
        while (changed.next()) admissions.insert(changed.text(0));
    }
    return QStringList(admissions.begin(), admissions.end());
}

} // namespace ward::fhir
