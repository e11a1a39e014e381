// The FHIR R4 export: the LOINC codes and UCUM units value by value, how each shape of a typed
// reading is read, and whole bundles, from a fixture with every reading shape, an admission with
// no readings and the demo admissions, accepted by a FHIR validator from the npm registry. The
// admin tool's export is audited and private to its owner.

#include "audit/auditquery.h"
#include "db/statement.h"
#include "fhir/admissionbundle.h"
#include "fhir/vitalsigncodes.h"
#include "testhospital.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using ward::test::Backend;
using ward::test::TestHospital;

namespace {

// Builds one admission holding every shape of typed vital sign and one admission with none,
// exports each through AdmissionBundle, and checks the bundles both value by value and with an
// external validator run under node. The helpers in the anonymous namespace work together:
// addShapes seeds the database, resourcesOf, loincOf and valueOf flatten bundle JSON into short
// strings such as "8310-5 37.5 Cel" that compare as lists, and validate writes bundles as
// newline-delimited JSON for the validator. Parsing of typed values is also tested directly
// through ParsePressure and ParseValue, without a database. Each database slot builds its own
// TestHospital, so no state passes between slots.
const QString kShapes = u"ADM-SHAPES"_qs;
const QString kEmpty = u"ADM-EMPTY"_qs;

// Inserts a patient master row and an admission at 08:30 with age '42' and one diagnosis. For the
// empty admission, everyReadingShape expects exactly one observation and one Condition from these
// two rows.
void addAdmission(TestHospital& hospital, const QString& id, const QString& hospnum) {
    hospital.exec(u"INSERT INTO Patient_Data.tbMaster (HospNum, LastName, FirstName, MiddleName) VALUES (:h, 'Dela Cruz', 'Juan', '')"_qs,
                  {{u":h"_qs, hospnum}});
    hospital.exec(u"INSERT INTO Patient_Data.tbPatient (IDNum, HospNum, AdmDate, Age, RoomID, AdmDiagnosis)"
                  " VALUES (:i, :h, :d, '42', 'R204', 'Pneumonia')"_qs,
                  {{u":i"_qs, id}, {u":h"_qs, hospnum},
                   {u":d"_qs, hospital.connection().dialect().dateTimeValue(QDateTime(QDate(2026, 12, 1), QTime(8, 30)))}});
}

// Every shape a reading takes in the ward's data: two-box and one-box pressures, values the
// window could not show whole, free text, empty boxes, a saturation typed with its sign, and a
// reading set aside elsewhere.
void addShapes(TestHospital& hospital) {
    addAdmission(hospital, kShapes, u"H-1"_qs);
    hospital.exec(u"INSERT INTO Build_File.tbEmployee (EmployeeCode, Name) VALUES ('N1001', 'Nurse Test')"_qs);
    hospital.exec(u"INSERT INTO Patient_Data.tbPatientHistory (IDNum, ChiefComplaint, AdmDiagnosis, AdmImpression, UserID)"
                  " VALUES (:i, 'Cough <3 days> & fever', 'CAP', 'CAP-MR', 'N1001')"_qs,
                  {{u":i"_qs, kShapes}});
    hospital.exec(u"INSERT INTO Station.tbNurseProfile (IDNum, HospNum, BriefHistory, PESkin, GeneralSurvey, CourseWard, ChangeBy, ChangeDate)"
                  " VALUES (:i, 'H-1', 'Two days of cough', 'warm', 'awake', 'afebrile', 'N1001', :d)"_qs,
                  {{u":i"_qs, kShapes},
                   {u":d"_qs, hospital.connection().dialect().dateTimeValue(QDateTime(QDate(2026, 12, 1), QTime(9, 0)))}});
    const struct {
        const char* bp;
        const char* temperature;
        const char* pulse;
        const char* resp;
        const char* o2;
        // Only the sixth reading sets it, to 2, and everyReadingShape expects no observations at
        // all from that row.
        int marker;
    } readings[] = {{"120/80", "37.5", "88", "20", "98", 0},   {"130", "unable", "", "18", "97 %", 0},
                    {"1200/80", "", "", "", "", 0},           {"130/85/2", "36", "72", "16", "lost", 0},
                    {"/", "38.25", "100", "22", "95%", 0},    {"90/60", "35", "60", "12", "99", 2},
                    {"/80", "34", "130", "20", "91", 0}};
    // Post-increment stamps the first reading 10:00 and the seventh 10:06, so each reading has its
    // own time.
    int minute = 0;
    for (const auto& r : readings) {
        hospital.exec(u"INSERT INTO Station.tbNurseVitalSigns (IDNum, TransDate, BP, Temperature, PulseRate, RespRate, O2Sat,"
                      " Ninitial, Marker) VALUES (:i, :d, :bp, :t, :p, :r, :o, 'N1001', :m)"_qs,
                      {{u":i"_qs, kShapes},
                       {u":d"_qs, hospital.connection().dialect().dateTimeValue(QDateTime(QDate(2026, 12, 1), QTime(10, minute++)))},
                       {u":bp"_qs, QString::fromLatin1(r.bp)}, {u":t"_qs, QString::fromLatin1(r.temperature)},
                       {u":p"_qs, QString::fromLatin1(r.pulse)}, {u":r"_qs, QString::fromLatin1(r.resp)},
                       {u":o"_qs, QString::fromLatin1(r.o2)}, {u":m"_qs, r.marker}});
    }
    // A 40 by 30 green picture stored as BMP; everyReadingShape expects it back as a PNG of the
    // same size and colour.
    QImage picture(40, 30, QImage::Format_RGB888);
    picture.fill(Qt::green);
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "BMP");
    hospital.exec(u"INSERT INTO patient_files.tbpatientimage (IDNum, FileName, HospNum, DoctorID, TransDate, PatImage)"
                  " VALUES (:i, 'ER_frontback', 'H-1', 'N1001', :d, :img)"_qs,
                  {{u":i"_qs, kShapes},
                   {u":d"_qs, hospital.connection().dialect().dateTimeValue(QDateTime(QDate(2026, 12, 1), QTime(11, 0)))},
                   {u":img"_qs, bmp}});
    // The second admission gets no history, nurse profile, readings or image, so its bundle shows
    // what the export writes when there is only the admission.
    addAdmission(hospital, kEmpty, u"H-2"_qs);
}

// Keeps the entries' order. A bundle without entries gives an empty list, so callers that take
// first() rely on the type being present.
QList<QJsonObject> resourcesOf(const QJsonObject& bundle, const QString& type) {
    QList<QJsonObject> found;
    for (const QJsonValue& entry : bundle.value(u"entry"_qs).toArray()) {
        const QJsonObject resource = entry.toObject().value(u"resource"_qs).toObject();
        if (resource.value(u"resourceType"_qs).toString() == type) found << resource;
    }
    return found;
}

// Reads the first coding only; for a saturation that is 2708-6, with its pulse-oximetry code in
// second place.
QString loincOf(const QJsonObject& observation) {
    return observation.value(u"code"_qs).toObject().value(u"coding"_qs).toArray().at(0).toObject().value(u"code"_qs).toString();
}

// What an observation or component says: "120 mm[Hg]", "1200 mm[Hg] [H]" when flagged high or
// low, or "absent" with the note's text.
QString valueOf(const QJsonObject& o) {
    if (o.contains(u"valueQuantity"_qs)) {
        const QJsonObject q = o.value(u"valueQuantity"_qs).toObject();
        // QString::number drops trailing zeros, so 120.0 reads as "120" while 38.25 stays "38.25".
        // Only the first interpretation's first coding is shown.
        QString text = QString::number(q.value(u"value"_qs).toDouble()) + u' ' + q.value(u"code"_qs).toString();
        const QJsonArray interpretation = o.value(u"interpretation"_qs).toArray();
        if (!interpretation.isEmpty())
            text += u" ["_qs + interpretation.at(0)[u"coding"_qs][0][u"code"_qs].toString() + u']';
        return text;
    }
    // Without a quantity the value is absent. The first note's text is added if there is one,
    // giving for example "absent: Recorded as: unable".
    QString text = u"absent"_qs;
    if (o.contains(u"note"_qs)) text += u": "_qs + o.value(u"note"_qs).toArray().at(0).toObject().value(u"text"_qs).toString();
    return text;
}

// Runs the validator on the bundles; returns its report, with exit code 0 when all were accepted.
QPair<int, QString> validate(const QList<QJsonObject>& bundles) {
    // Setup failures return -1, so they can never be mistaken for the validator's own exit codes
    // of 0 and 1.
    const QString validator = qEnvironmentVariable("WARD_FHIR_VALIDATOR");
    if (!QFileInfo::exists(validator))
        return {-1, u"The FHIR validator is not installed at \""_qs + validator + u"\"; ./test.sh installs it."_qs};
    QTemporaryDir folder;
    QFile file(folder.filePath(u"bundles.ndjson"_qs));
    if (!file.open(QIODevice::WriteOnly)) return {-1, file.errorString()};
    // Writes one compact bundle per line. The report checks in other slots count one resource per
    // line, as in "N resources, M invalid".
    for (const QJsonObject& bundle : bundles) file.write(QJsonDocument(bundle).toJson(QJsonDocument::Compact) + '\n');
    file.close();
    QProcess node;
    // Merging stderr into stdout keeps the validator's error messages in the report that callers
    // print on failure.
    node.setProcessChannelMode(QProcess::MergedChannels);
    node.start(u"node"_qs, {validator, file.fileName()});
    // Waits up to five minutes. The temporary folder and its file are removed only when this
    // function returns, after node has finished reading them.
    if (!node.waitForFinished(300000)) return {-1, u"node did not finish: "_qs + node.errorString()};
    // A crash gives -1 instead of whatever exit code the crashed process left behind.
    return {node.exitStatus() == QProcess::NormalExit ? node.exitCode() : -1, QString::fromUtf8(node.readAll())};
}

} // namespace

class TestFhirExport : public QObject {
    Q_OBJECT
private slots:
    void codesAndUnits_data();
    void codesAndUnits();
    void typedValues_data();
    void typedValues();
    void singleValues();
    void everyReadingShape_data() { ward::test::AddBackendRows(); }
    void everyReadingShape();
    void demoAdmissionsPassTheValidator();
    void validatorRejectsAWrongBundle();
    void validatorHoldsToTheVitalSignsProfiles();
    void toolExportIsAuditedAndPrivate();
};

void TestFhirExport::codesAndUnits_data() {
    QTest::addColumn<QString>("loinc");
    QTest::addColumn<QString>("expectedLoinc");
    QTest::addColumn<QString>("ucum");
    QTest::addColumn<QString>("expectedUcum");
    // Each row pairs a value from Codes() with the literal it must equal. The pressure panel has
    // no unit of its own, so its expected UCUM is a null QString.
    const ward::fhir::VitalSignCodes& c = ward::fhir::Codes();
    QTest::newRow("blood pressure panel") << c.bloodPressurePanel.loinc << u"85354-9"_qs << c.bloodPressurePanel.ucum << QString();
    QTest::newRow("systolic") << c.systolic.loinc << u"8480-6"_qs << c.systolic.ucum << u"mm[Hg]"_qs;
    QTest::newRow("diastolic") << c.diastolic.loinc << u"8462-4"_qs << c.diastolic.ucum << u"mm[Hg]"_qs;
    QTest::newRow("body temperature") << c.temperature.loinc << u"8310-5"_qs << c.temperature.ucum << u"Cel"_qs;
    QTest::newRow("heart rate") << c.heartRate.loinc << u"8867-4"_qs << c.heartRate.ucum << u"/min"_qs;
    QTest::newRow("respiratory rate") << c.respiratoryRate.loinc << u"9279-1"_qs << c.respiratoryRate.ucum << u"/min"_qs;
    QTest::newRow("oxygen saturation") << c.oxygenSaturation.loinc << u"2708-6"_qs << c.oxygenSaturation.ucum << u"%"_qs;
    QTest::newRow("oxygen saturation by pulse oximetry")
        << c.oxygenSaturationByPulseOximetry.loinc << u"59408-5"_qs << c.oxygenSaturationByPulseOximetry.ucum << u"%"_qs;
}

void TestFhirExport::codesAndUnits() {
    QFETCH(QString, loinc);
    QFETCH(QString, expectedLoinc);
    QFETCH(QString, ucum);
    QFETCH(QString, expectedUcum);
    QCOMPARE(loinc, expectedLoinc);
    QCOMPARE(ucum, expectedUcum);
}

void TestFhirExport::typedValues_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("read"); // "systolic|diastolic", '-' for none
    QTest::newRow("two boxes") << u"120/80"_qs << u"120|80"_qs;
    QTest::newRow("one box") << u"130"_qs << u"130|-"_qs;
    QTest::newRow("lower box empty") << u"130/"_qs << u"130|-"_qs;
    QTest::newRow("upper box empty") << u"/80"_qs << u"-|80"_qs;
    // A box holding anything but a number voids the whole reading, so even the readable 80 is
    // dropped. An empty upper box, as in "/80", keeps the 80.
    QTest::newRow("upper box free text") << u"x/80"_qs << u"-|-"_qs;
    QTest::newRow("as recorded, however high") << u"1200/80"_qs << u"1200|80"_qs;
    // More than two parts, as in 130/85/2, read as nothing at all.
    QTest::newRow("three parts") << u"130/85/2"_qs << u"-|-"_qs;
    QTest::newRow("letter O for zero") << u"12O/80"_qs << u"-|-"_qs;
    QTest::newRow("both empty") << u"/"_qs << u"-|-"_qs;
    QTest::newRow("empty") << QString() << u"-|-"_qs;
    // Blanks around each number are ignored, so " 110 / 70 " reads as 110 and 70.
    QTest::newRow("blanks around") << u" 110 / 70 "_qs << u"110|70"_qs;
    QTest::newRow("negative") << u"-120/80"_qs << u"-|-"_qs;
}

void TestFhirExport::typedValues() {
    QFETCH(QString, typed);
    QFETCH(QString, read);
    const ward::fhir::ParsedPressure p = ward::fhir::ParsePressure(typed);
    // An absent value prints as '-', so each row's expectation is one string such as "130|-".
    const auto text = [](const ward::fhir::ParsedValue& v) { return v.isNumber ? QString::number(v.number) : u"-"_qs; };
    QCOMPARE(text(p.systolic) + u'|' + text(p.diastolic), read);
}

// A decimal comma is not a number; a percent sign only where allowed.
void TestFhirExport::singleValues() {
    QCOMPARE(ward::fhir::ParseValue(u"37.5"_qs).number, 37.5);
    QVERIFY(!ward::fhir::ParseValue(u"37,5"_qs).isNumber);
    QVERIFY(!ward::fhir::ParseValue(u"98%"_qs).isNumber);
    // The second argument admits a percent sign, even with a blank before it.
    QCOMPARE(ward::fhir::ParseValue(u" 98 %"_qs, true).number, 98.0);
    QVERIFY(!ward::fhir::ParseValue(u"1e3"_qs).isNumber);
}

void TestFhirExport::everyReadingShape() {
    WARD_FETCH_BACKEND(backend);
    TestHospital hospital(backend);
    addShapes(hospital);
    const QJsonObject bundle = ward::fhir::AdmissionBundle(hospital.connection(), kShapes);
    const QJsonObject empty = ward::fhir::AdmissionBundle(hospital.connection(), kEmpty);
    // Both bundles go through the validator first, and its report is printed if it refuses them,
    // before any field checks run.
    const auto [exitCode, report] = validate({bundle, empty});
    QVERIFY2(exitCode == 0, qPrintable(report));

    QCOMPARE(bundle.value(u"type"_qs).toString(), u"collection"_qs);
    QCOMPARE(resourcesOf(bundle, u"Patient"_qs).size(), 1);
    const QJsonObject encounter = resourcesOf(bundle, u"Encounter"_qs).first();
    QCOMPARE(encounter.value(u"identifier"_qs).toArray().at(0).toObject().value(u"value"_qs).toString(), kShapes);
    QVERIFY(encounter.value(u"period"_qs).toObject().value(u"start"_qs).toString().startsWith(u"2026-12-01T08:30:00"_qs));
    // This admission has two conditions, while the empty admission has one; the empty one lacks
    // the history, nurse profile, readings and image.
    QCOMPARE(resourcesOf(bundle, u"Condition"_qs).size(), 2);
    const QJsonObject composition = resourcesOf(bundle, u"Composition"_qs).first();
    // The chief complaint's <, > and & must appear escaped in the composition's JSON.
    QVERIFY(QJsonDocument(composition).toJson().contains("Cough &lt;3 days&gt; &amp; fever"));

    // Six readings are valid, one was set aside: five observations each, and the age.
    QStringList seen;
    for (const QJsonObject& o : resourcesOf(bundle, u"Observation"_qs)) {
        // 30525-0 is the age observation, made from the admission's Age '42' in years ("a"). It is
        // skipped before the time and performer checks that apply to readings.
        if (loincOf(o) == u"30525-0") {
            QCOMPARE(valueOf(o), u"42 a"_qs);
            continue;
        }
        QVERIFY(!o.value(u"effectiveDateTime"_qs).toString().isEmpty());
        // Each reading names its nurse: Ninitial N1001 resolved through the employee table to
        // "Nurse Test".
        QCOMPARE(o.value(u"performer"_qs).toArray().at(0).toObject().value(u"display"_qs).toString(), u"Nurse Test"_qs);
        if (loincOf(o) == u"85354-9") {
            const QJsonArray parts = o.value(u"component"_qs).toArray();
            QString text = valueOf(parts.at(0).toObject()) + u" / "_qs + valueOf(parts.at(1).toObject());
            // The panel's note is wrapped in an object holding only that note, so valueOf renders
            // it as "absent: ...". A panel note then appears as "(absent: Recorded as: /)".
            if (o.contains(u"note"_qs)) text += u" ("_qs + valueOf(QJsonObject{{u"note"_qs, o.value(u"note"_qs)}}) + u')';
            seen << u"BP "_qs + text;
        } else {
            seen << loincOf(o) + u' ' + valueOf(o);
        }
    }
    // Expects five entries per accepted reading, in table order: panel, temperature, pulse,
    // respiration and saturation. Row two ("130", "unable", "", "18", "97 %") gives a one-box
    // panel, a temperature absent with its recorded text, a pulse absent without a note because
    // its box was empty, and 97 from the signed saturation.
    const QStringList expected{
        u"BP 120 mm[Hg] / 80 mm[Hg]"_qs, u"8310-5 37.5 Cel"_qs, u"8867-4 88 /min"_qs, u"9279-1 20 /min"_qs, u"2708-6 98 %"_qs,
        u"BP 130 mm[Hg] / absent"_qs, u"8310-5 absent: Recorded as: unable"_qs, u"8867-4 absent"_qs, u"9279-1 18 /min"_qs,
        u"2708-6 97 %"_qs,
        u"BP 1200 mm[Hg] [H] / 80 mm[Hg] (absent: Systolic 1200 mmHg is outside the range the ward takes as plausible"
        " (70–200); kept as recorded.)"_qs,
        u"8310-5 absent"_qs, u"8867-4 absent"_qs, u"9279-1 absent"_qs, u"2708-6 absent"_qs,
        u"BP absent / absent (absent: Recorded as: 130/85/2)"_qs, u"8310-5 36 Cel"_qs, u"8867-4 72 /min"_qs,
        u"9279-1 16 /min"_qs, u"2708-6 absent: Recorded as: lost"_qs,
        u"BP absent / absent (absent: Recorded as: /)"_qs, u"8310-5 38.25 Cel"_qs, u"8867-4 100 /min"_qs,
        u"9279-1 22 /min"_qs, u"2708-6 95 %"_qs,
        // Only the diastolic readable; a cold and a fast reading flagged, a low saturation is a finding.
        u"BP absent / 80 mm[Hg]"_qs, u"8310-5 34 Cel [L]"_qs, u"8867-4 130 /min [H]"_qs, u"9279-1 20 /min"_qs,
        u"2708-6 91 %"_qs};
    QCOMPARE(seen, expected);

    // A flagged value never goes out as a plain fact: its observation says why in a note; every
    // saturation carries both of its codes.
    for (const QJsonObject& o : resourcesOf(bundle, u"Observation"_qs)) {
        // Any observation with an interpretation, such as the 34 temperature flagged [L], must say
        // in its first note that the value is outside the plausible range.
        if (o.contains(u"interpretation"_qs))
            QVERIFY2(o[u"note"_qs][0][u"text"_qs].toString().contains(u"outside the range the ward takes as plausible"_qs),
                     QJsonDocument(o).toJson().constData());
        const QJsonArray codings = o[u"code"_qs][u"coding"_qs].toArray();
        // Only the second coding is compared, because loincOf has already shown that the first is
        // 2708-6.
        if (loincOf(o) == u"2708-6") QCOMPARE(codings.at(1)[u"code"_qs].toString(), u"59408-5"_qs);
    }

    const QJsonObject media = resourcesOf(bundle, u"Media"_qs).first();
    const QJsonObject content = media.value(u"content"_qs).toObject();
    // The BMP stored by the fixture comes back as base64 PNG. Decoding it and checking its size
    // and one pixel shows that the picture itself survived.
    QCOMPARE(content.value(u"contentType"_qs).toString(), u"image/png"_qs);
    const QImage png = QImage::fromData(QByteArray::fromBase64(content.value(u"data"_qs).toString().toLatin1()), "PNG");
    QCOMPARE(png.size(), QSize(40, 30));
    QCOMPARE(png.pixelColor(5, 5), QColor(Qt::green));

    // The admission without readings: patient, encounter, age and diagnosis, nothing more.
    QCOMPARE(resourcesOf(empty, u"Observation"_qs).size(), 1);
    QCOMPARE(resourcesOf(empty, u"Media"_qs).size(), 0);
    QCOMPARE(resourcesOf(empty, u"Composition"_qs).size(), 0);
    QCOMPARE(resourcesOf(empty, u"Condition"_qs).size(), 1);
}

void TestFhirExport::demoAdmissionsPassTheValidator() {
    TestHospital hospital(Backend::SQLite, true);
    // Exports every admission the hospital was built with, in IDNum order.
    ward::Statement all(hospital.connection(), u"SELECT IDNum FROM Patient_Data.tbPatient ORDER BY IDNum"_qs);
    all.exec();
    QList<QJsonObject> bundles;
    while (all.next()) bundles << ward::fhir::AdmissionBundle(hospital.connection(), all.text(0));
    // Requiring more than one bundle keeps an empty table from passing vacuously and makes the
    // count in the report meaningful.
    QVERIFY(bundles.size() > 1);
    const auto [exitCode, report] = validate(bundles);
    QVERIFY2(exitCode == 0, qPrintable(report));
    // Each bundle is one line, so the report must count exactly as many resources as there are
    // bundles.
    QVERIFY2(report.contains(u"%1 resources, 0 invalid"_qs.arg(bundles.size())), qPrintable(report));
}

// The validator is a real one: a number given as text and an element FHIR does not have fail.
void TestFhirExport::validatorRejectsAWrongBundle() {
    TestHospital hospital(Backend::SQLite);
    addShapes(hospital);
    // The empty admission's bundle is enough. Only its first entry changes, and the report's
    // "Patient.age" confirms that this entry is the Patient.
    QJsonObject bundle = ward::fhir::AdmissionBundle(hospital.connection(), kEmpty);
    // QJsonObject and QJsonArray return copies, so each level is changed and written back from the
    // inside out. Without the final insert, the bundle would go out unchanged.
    QJsonArray entries = bundle.value(u"entry"_qs).toArray();
    QJsonObject entry = entries.at(0).toObject();
    QJsonObject patient = entry.value(u"resource"_qs).toObject();
    patient.insert(u"age"_qs, 42);
    entry.insert(u"resource"_qs, patient);
    entries.replace(0, entry);
    bundle.insert(u"entry"_qs, entries);
    const auto [exitCode, report] = validate({bundle});
    // Expects 1, not -1: the validator ran and refused the bundle.
    QCOMPARE(exitCode, 1);
    QVERIFY2(report.contains(u"Patient.age"_qs), qPrintable(report));
}

// The profiles are checked too: a saturation coded only as measured by pulse oximetry, and a
// pressure panel without its systolic part, are refused by name.
void TestFhirExport::validatorHoldsToTheVitalSignsProfiles() {
    TestHospital hospital(Backend::SQLite);
    addShapes(hospital);
    const QJsonObject bundle = ward::fhir::AdmissionBundle(hospital.connection(), kShapes);
    QJsonObject saturation, panel;
    // Takes the first saturation and the first panel; the isEmpty checks stop later ones from
    // replacing them.
    for (const QJsonObject& o : resourcesOf(bundle, u"Observation"_qs)) {
        if (loincOf(o) == u"2708-6" && saturation.isEmpty()) saturation = o;
        if (loincOf(o) == u"85354-9" && panel.isEmpty()) panel = o;
    }
    QJsonObject code = saturation[u"code"_qs].toObject();
    QJsonArray codings = code[u"coding"_qs].toArray();
    // Dropping the first coding leaves only 59408-5, so the saturation is coded only as measured
    // by pulse oximetry.
    codings.removeFirst();
    code.insert(u"coding"_qs, codings);
    saturation.insert(u"code"_qs, code);
    QJsonArray components = panel[u"component"_qs].toArray();
    // Drops the first component, which the report must then name as SystolicBP.
    components.removeFirst();
    panel.insert(u"component"_qs, components);

    // The two observations are validated as standalone resources, not inside a bundle.
    const auto [exitCode, report] = validate({saturation, panel});
    QCOMPARE(exitCode, 1);
    QVERIFY2(report.contains(u"2 resources, 2 invalid"_qs), qPrintable(report));
    QVERIFY2(report.contains(u"observation-oxygensat"_qs), qPrintable(report));
    QVERIFY2(report.contains(u"observation-bp"_qs) && report.contains(u"SystolicBP"_qs), qPrintable(report));
}

void TestFhirExport::toolExportIsAuditedAndPrivate() {
    TestHospital hospital(Backend::SQLite);
    addShapes(hospital);
    QTemporaryDir home;
    // Points the tool at this test hospital's SQLite data through an INI under the temporary home.
    // XDG_CONFIG_HOME below makes that home's config folder the tool's configuration folder.
    QSettings ini(home.filePath(u"config/hospital-system/hospital.ini"_qs), QSettings::IniFormat);
    ini.setValue(u"database/backend"_qs, u"sqlite"_qs);
    ini.setValue(u"database/dataFolder"_qs, hospital.settings().dataFolder);
    // sync writes the file now, before the tool starts.
    ini.sync();
    const QString out = home.filePath(u"export.ndjson"_qs);

    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"XDG_CONFIG_HOME"_qs, home.filePath(u"config"_qs));
    tool.setProcessEnvironment(environment);
    // Exports two admissions to one file, expected as one bundle per line.
    tool.start(qEnvironmentVariable("WARD_BIN_DIR") + u"/hospital-db"_qs,
               {u"export-fhir"_qs, kShapes, kEmpty, u"--out"_qs, out});
    QVERIFY(tool.waitForFinished(120000));
    QVERIFY2(tool.exitCode() == 0, tool.readAllStandardError().constData());

    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file must carry no read or write bits for group or others, so only its owner can open
    // it.
    QCOMPARE(file.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther), QFile::Permissions());
    // trimmed drops the final newline, so split yields exactly one element per bundle.
    const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
    QCOMPARE(lines.size(), 2);
    QList<QJsonObject> bundles;
    for (const QByteArray& line : lines) bundles << QJsonDocument::fromJson(line).object();
    const auto [exitCode, report] = validate(bundles);
    QVERIFY2(exitCode == 0, qPrintable(report));

    QStringList exported;
    // Expects one audit row per exported admission, in export order, with details that name the
    // output file.
    for (const ward::audit::Row& row : ward::audit::ReadRows(hospital.connection(), {}))
        if (row.action == u"exported") exported << row.admission + u' ' + row.details;
    QCOMPARE(exported, (QStringList{kShapes + u" FHIR R4 bundle written to "_qs + out, kEmpty + u" FHIR R4 bundle written to "_qs + out}));
}

QTEST_GUILESS_MAIN(TestFhirExport)
#include "tst_fhirexport.moc"
