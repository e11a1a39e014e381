// Saving an admission record through the real window on SQLite and PostgreSQL: the stored rows,
// the one transaction that is undone as a whole on any failure, printing on save, and closing.
#include "admission/frmadmissionrecord.h"
#include "admissiontestkit.h"
#include "base/error.h"
#include "db/busywait.h"
#include "db/statement.h"
#include "diagram/frmanatomicaldiagram.h"
#include "hospital/database/hospitaldatabase.h"
#include "reportengine/reportdata.h"
#include "reports/frmchecklist.h"
#include "reports/reportrunner.h"
#include "startup/databasewait.h"
#include "startup/messagebox.h"
#include "startup/modpublic.h"
#include "testsession.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using ward::MsgAnswer;
using ward::test::AdmissionFixture;
using ward::test::Backend;
using ward::test::Control;
using ward::test::ScriptedMessageBoxes;
using ward::test::TestHospital;
using ward::test::TestSession;

// Each test builds its own world through start(): a fresh test hospital database, a signed-in
// session on it, scripted message boxes and the admission window, and cleanup() removes them
// again. The admission is then loaded by typing its number, Save or a print button is clicked, and
// the result is judged from the stored rows, the recorded message boxes and the window's controls.
class TestAdmissionSave : public QObject {
    Q_OBJECT

private slots:
    // Starts every test with an empty report-folder override, so a folder chosen by an earlier
    // test cannot point this one at copied or missing report files.
    void init();
    // Tears down whatever start() and the individual tests set up, so that the next test begins
    // from nothing.
    void cleanup();

    void requiredEntries_data();
    void requiredEntries();
    // The kit helper supplies the rows that WARD_FETCH_BACKEND reads, so this test runs once on
    // SQLite and once on PostgreSQL.
    void firstSaveWithEmptyVitalSigns_data() { ward::test::AddBackendRows(); }
    void firstSaveWithEmptyVitalSigns();
    void firstReadingOnlyWhenAVitalSignWasTouched_data();
    void firstReadingOnlyWhenAVitalSignWasTouched();
    void twoEmptyBloodPressureBoxesStoreASlash_data() { ward::test::AddBackendRows(); }
    void twoEmptyBloodPressureBoxesStoreASlash();
    void storedReadingChangesOnlyWhereTouched_data();
    void storedReadingChangesOnlyWhereTouched();
    void changedPulseRewritesTheInitialReading_data() { ward::test::AddBackendRows(); }
    void changedPulseRewritesTheInitialReading();
    void setAsideReadingsGetANewInitialReading_data() { ward::test::AddBackendRows(); }
    void setAsideReadingsGetANewInitialReading();
    void lowestValidReadingIsTheOneUpdated_data() { ward::test::AddBackendRows(); }
    void lowestValidReadingIsTheOneUpdated();
    // SQLite only: the empty-text marker this test stores is a SQLite case.
    void emptyMarkerCountsAsValidOnSqlite();
    void otherHospitalNumberIsWarnedAndReplaced_data() { ward::test::AddBackendRows(); }
    void otherHospitalNumberIsWarnedAndReplaced();
    void freeTextIsStoredAsTypedAndSecondSaveUpdates_data() { ward::test::AddBackendRows(); }
    void freeTextIsStoredAsTypedAndSecondSaveUpdates();
    void failureMidSaveUndoesEverythingAndKeepsEntries_data();
    void failureMidSaveUndoesEverythingAndKeepsEntries();
    void hospitalNumberWarningWaitsForTheCommit_data() { ward::test::AddBackendRows(); }
    void hospitalNumberWarningWaitsForTheCommit();
    void waitForAnotherWorkstation_data();
    void waitForAnotherWorkstation();
    void saveWithPrintShowsBothPreviewsThenResets();
    void failedFirstPrintoutStillPrintsTheSecond();
    void escapeClosesAndReleasesTheSession();
    void printButtonsOpenTheirWindows();
    void failingPrintButtonReachesTheTopLevelHandler();
    void diagramOpensForTheLoadedAdmission();

private:
    void start(Backend backend);
    void load();
    // Clicks the same button a nurse uses to save; nothing calls the save code directly, so the
    // window's own checks and resets run as usual.
    void save() { Control<QPushButton>(*window, QStringLiteral("cmdOption(0)"))->click(); }
    void setText(const char* name, const QString& value);
    QString text(const char* name);
    // Returns one value from a query whose :i parameter is bound to the loaded admission. Most
    // tests join several columns with '|' so that one comparison checks a whole row at once.
    QString stored(const QString& sql) {
        return hospital->scalar(sql, {{QStringLiteral(":i"), admission.idNumber}});
    }
    // Counts every row of the table, not only this admission's. Each test starts on a fresh
    // database, so the count is this admission's rows plus any row a test inserts for another
    // admission, such as A2002.
    int rows(const QString& table) {
        return hospital->count(QStringLiteral("SELECT count(*) FROM %1").arg(table));
    }
    // Stores a reading with fixed temperature 37.5, respiratory rate 20 and O2 saturation 98. The
    // marker is a QVariant so callers can pass a number, a typed NULL or an empty text.
    void addVitalSigns(const QString& bp, const QString& pulse, const QVariant& marker,
                       const QString& initial, const QDateTime& when);
    // Checks the state a successful save leaves behind: the number box empty, editable and
    // focused, with the tabs and the save and print buttons disabled.
    void verifyEmptyState();
    // Needed before any preview runs, because the report files open their own database connection.
    void letReportsReachTheHospital();

    // The test database for the chosen backend. The session, the fixture rows and the second
    // connections all work on it.
    std::unique_ptr<TestHospital> hospital;
    std::unique_ptr<TestSession> session;
    // Records each message box the window asks for instead of showing it, so tests can read its
    // text, title, icon and buttons.
    std::unique_ptr<ScriptedMessageBoxes> boxes;
    std::unique_ptr<ward::admission::frmAdmissionRecord> window;
    // Id number and hospital number of the one admission that start() inserts and load() opens.
    AdmissionFixture admission;
    // A fixed past time for readings stored before the save, so a test can tell whether the save
    // rewrote TransDate.
    const QDateTime earlier{QDate(2026, 11, 30), QTime(6, 15)};
};

void TestAdmissionSave::init() {
    // The override is global program state, so it is cleared here as well as in cleanup().
    ward::reports::SetProgramFolderOverride(QString());
}

void TestAdmissionSave::cleanup() {
    // Cleared first, before the window and the database go away.
    ward::BusyWait::setWaiter(nullptr);
    // The window is destroyed before the message-box script, the session and the database, because
    // it may still use them while it closes.
    window.reset();
    boxes.reset();
    session.reset();
    hospital.reset();
    ward::reports::SetProgramFolderOverride(QString());
    // Drops the connection opener that letReportsReachTheHospital() installed, so it cannot
    // capture a hospital that has already been destroyed.
    ward::reportengine::ReportConnections::reset();
}

void TestAdmissionSave::start(Backend backend) {
    // The order matters: the session needs the hospital, and the message-box script must exist
    // before the window is shown, so that any box raised while the window opens is recorded.
    hospital = std::make_unique<TestHospital>(backend);
    session = std::make_unique<TestSession>(*hospital);
    boxes = std::make_unique<ScriptedMessageBoxes>();
    // The fixture is reset so no values carry over from an earlier data row, and then inserted as
    // the admission the window will load.
    admission = AdmissionFixture{};
    ward::test::AddAdmission(*hospital, admission);
    window = std::make_unique<ward::admission::frmAdmissionRecord>();
    QVERIFY(ward::test::ShowForSaving(*window));
}

void TestAdmissionSave::load() {
    // A read-only number box is the sign that the admission was found and loaded.
    // verifyEmptyState() checks the opposite after a reset.
    QVERIFY(ward::test::EnterAdmissionNumber(*window, admission.idNumber)->isReadOnly());
}

// Fills a single-line box if one has this name and a multi-line box otherwise. The text is set
// directly rather than typed key by key.
void TestAdmissionSave::setText(const char* name, const QString& value) {
    if (auto* line = window->findChild<QLineEdit*>(QLatin1String(name)))
        line->setText(value);
    else
        Control<QPlainTextEdit>(*window, QLatin1String(name))->setPlainText(value);
}

QString TestAdmissionSave::text(const char* name) {
    // Looks up single-line boxes first, like setText(), so one helper serves both kinds of
    // control.
    if (auto* line = window->findChild<QLineEdit*>(QLatin1String(name)))
        return line->text();
    return Control<QPlainTextEdit>(*window, QLatin1String(name))->toPlainText();
}

void TestAdmissionSave::addVitalSigns(const QString& bp, const QString& pulse, const QVariant& marker,
                                      const QString& initial, const QDateTime& when) {
    // dateTimeValue() converts the time into the form the current backend's dialect binds, so the
    // same insert works on both SQLite and PostgreSQL.
    hospital->exec(
        QStringLiteral("INSERT INTO Station.tbNurseVitalSigns (IDNum, TransDate, BP, Temperature, PulseRate, "
                       "RespRate, O2Sat, Ninitial, Marker) VALUES (:i, :t, :bp, '37.5', :p, '20', '98', "
                       ":n, :m)"),
        {{QStringLiteral(":i"), admission.idNumber},
         {QStringLiteral(":t"), hospital->connection().dialect().dateTimeValue(when)},
         {QStringLiteral(":bp"), bp},
         {QStringLiteral(":p"), pulse},
         {QStringLiteral(":n"), initial},
         {QStringLiteral(":m"), marker}});
}

void TestAdmissionSave::verifyEmptyState() {
    // After a save the admission is unloaded, not merely reset to its saved values.
    QCOMPARE(text("txtID"), QString());
    QVERIFY(!Control<QLineEdit>(*window, QStringLiteral("txtID"))->isReadOnly());
    QVERIFY(!Control<QTabWidget>(*window, QStringLiteral("SSTab1"))->isEnabled());
    for (const char* name : {"cmdOption(0)", "cmdPrint(0)", "cmdPrint(1)"})
        QVERIFY2(!Control<QPushButton>(*window, QLatin1String(name))->isEnabled(), name);
    // Focus goes back to the number box so the nurse can type the next admission at once.
    QCOMPARE(QApplication::focusWidget(), Control<QWidget>(*window, QStringLiteral("txtID")));
}

void TestAdmissionSave::requiredEntries_data() {
    QTest::addColumn<QString>("diagnosis");
    QTest::addColumn<QString>("complaint");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("shownTab"); // the tab in front when Save is pressed
    // Both entries are missing, yet only the diagnosis is reported: it is checked before the
    // complaint.
    QTest::newRow("both empty") << ""
                                << ""
                                << "Enter Admitting Diagnosis."
                                << "txtADMDiagnosis" << 0;
    // Blanks and line breaks alone count as no diagnosis.
    QTest::newRow("diagnosis of blanks and line breaks") << "  \n"
                                                         << "cough"
                                                         << "Enter Admitting Diagnosis."
                                                         << "txtADMDiagnosis" << 0;
    QTest::newRow("complaint of blanks") << "CAP"
                                         << "   "
                                         << "Enter Chief Complaint."
                                         << "txtChiefComplaints" << 0;
    // The check brings the first tab to the front, even though Save was pressed while the
    // examination tab was shown.
    QTest::newRow("diagnosis missing, saved from the examination tab")
        << ""
        << "cough"
        << "Enter Admitting Diagnosis."
        << "txtADMDiagnosis" << 1;
    QTest::newRow("complaint missing, saved from the course tab") << "CAP"
                                                                  << ""
                                                                  << "Enter Chief Complaint."
                                                                  << "txtChiefComplaints" << 2;
}

// A missing required entry stops the save before anything is written. The window shows one
// information box, moves to the first tab, empties the offending box and focuses it.
void TestAdmissionSave::requiredEntries() {
    QFETCH(QString, diagnosis);
    QFETCH(QString, complaint);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    QFETCH(int, shownTab);
    start(Backend::SQLite);
    load();
    setText("txtADMDiagnosis", diagnosis);
    setText("txtChiefComplaints", complaint);
    auto* tabs = Control<QTabWidget>(*window, QStringLiteral("SSTab1"));
    tabs->setCurrentIndex(shownTab);

    save();

    // Exactly one box is shown, even when both entries are missing.
    QCOMPARE(boxes->texts(), QStringList{message});
    QCOMPARE(boxes->boxes().first().title, QStringLiteral("Message"));
    QCOMPARE(boxes->boxes().first().icon, ward::MsgIcon::Information);
    // The focused widget must also be visible, which holds only because the check switched back to
    // the tab that holds the box.
    QCOMPARE(QApplication::focusWidget()->objectName(), focus);
    QVERIFY(QApplication::focusWidget()->isVisible());
    QCOMPARE(tabs->currentIndex(), 0);
    // A box holding only blanks comes back empty, so the nurse starts from nothing.
    QCOMPARE(Control<QPlainTextEdit>(*window, focus)->toPlainText(), QString());
    // None of the three tables receives a row, so the check runs before the transaction writes
    // anything.
    for (const char* table :
         {"Station.tbNurseVitalSigns", "Station.tbNurseProfile", "Patient_Data.tbPatientHistory"})
        QCOMPARE(rows(QLatin1String(table)), 0);
    // The admission stays loaded, and what else was typed is kept for another try.
    QVERIFY(Control<QLineEdit>(*window, QStringLiteral("txtID"))->isReadOnly());
}

void TestAdmissionSave::firstSaveWithEmptyVitalSigns() {
    WARD_FETCH_BACKEND(backend);
    start(backend);
    load();
    // The label still shows who recorded the previous patient's reading; a first reading of this
    // admission is inserted without changing it.
    Control<QLabel>(*window, QStringLiteral("lblVitalsBy"))->setText(QStringLiteral("N0007"));
    // Unticking the two-box blood-pressure mode counts as a change to the vital signs, which is
    // why a first reading is written here even though every vital-sign box is empty.
    Control<QCheckBox>(*window, QStringLiteral("chkBP"))->setChecked(false);
    setText("txtSkin", QStringLiteral("warm"));
    setText("txtRemarks", QStringLiteral("for CXR"));
    setText("txtCourseNurse", QStringLiteral("afebrile"));
    setText("txtImpression", QStringLiteral("CAP-MR"));

    save();

    QVERIFY2(boxes->boxes().isEmpty(), qPrintable(boxes->texts().join(u'|')));
    QCOMPARE(rows(QStringLiteral("Station.tbNurseVitalSigns")), 1);
    // On both backends, || gives NULL if any operand is NULL. This match therefore also shows that
    // each vital-sign column holds an empty text and not NULL, next to the saving user's code
    // N1001 and marker 0.
    QCOMPARE(stored(QStringLiteral(
                 "SELECT BP || '|' || Temperature || '|' || PulseRate || '|' || RespRate || '|' || "
                 "O2Sat || '|' || Ninitial || '|' || Marker FROM Station.tbNurseVitalSigns "
                 "WHERE IDNum = :i")),
             QStringLiteral("|||||N1001|0"));
    QVERIFY(!stored(QStringLiteral("SELECT TransDate FROM Station.tbNurseVitalSigns WHERE IDNum = :i"))
                 .isEmpty());
    // The hospital number comes from the admission, not from a box. The remarks go to the Others
    // column, and the course text goes to both the profile and the history.
    QCOMPARE(stored(QStringLiteral(
                 "SELECT HospNum || '|' || PESkin || '|' || Others || '|' || CourseWard || '|' || "
                 "ChangeBy FROM Station.tbNurseProfile WHERE IDNum = :i")),
             QStringLiteral("H5001|warm|for CXR|afebrile|N1001"));
    QVERIFY(
        !stored(QStringLiteral("SELECT ChangeDate FROM Station.tbNurseProfile WHERE IDNum = :i")).isEmpty());
    // Diagnosis and complaint were not touched here, so these are the values the load put into the
    // boxes, saved back unchanged.
    QCOMPARE(stored(QStringLiteral(
                 "SELECT AdmDiagnosis || '|' || ChiefComplaint || '|' || AdmImpression || '|' || "
                 "CourseWard || '|' || UserID FROM Patient_Data.tbPatientHistory WHERE IDNum = :i")),
             QStringLiteral("Pneumonia|Cough|CAP-MR|afebrile|N1001"));
    QVERIFY(!stored(QStringLiteral("SELECT TransDate FROM Patient_Data.tbPatientHistory WHERE IDNum = :i"))
                 .isEmpty());
    // The label still shows N0007: a newly inserted first reading does not update it.
    QCOMPARE(Control<QLabel>(*window, QStringLiteral("lblVitalsBy"))->text(), QStringLiteral("N0007"));
    verifyEmptyState();
}

void TestAdmissionSave::firstReadingOnlyWhenAVitalSignWasTouched_data() {
    QTest::addColumn<Backend>("backend");
    QTest::addColumn<QStringList>("clicks"); // boxes typed into ("box=text") or chkBP clicked, in order
    QTest::addColumn<QString>("reading");    // BP|Temperature|Ninitial stored; "" for no reading
    for (auto [name, backend] : {std::pair{"sqlite", Backend::SQLite}, std::pair{"postgresql", Backend::PostgreSQL}}) {
        // Prefixes each row name with its backend and fills the backend column, so every case
        // below exists once per backend.
        const auto row = [&](const char* what) -> QTestData& { return QTest::addRow("%s: %s", name, what) << backend; };
        row("nothing touched") << QStringList{} << "";
        row("only a remark") << QStringList{u"txtRemarks=for CXR"_qs} << "";
        // In the default two-box mode, two empty blood-pressure boxes are still joined with a
        // slash, so touching only the temperature stores "/" as BP.
        row("temperature typed") << QStringList{u"txtTemperature=38.2"_qs} << "/|38.2|N1001";
        // Typing a value and erasing it again leaves the box as it was loaded, which counts as
        // untouched. The save compares values, not edits.
        row("temperature typed and erased") << QStringList{u"txtTemperature=38.2"_qs, u"txtTemperature="_qs} << "";
        // Only the systolic box was filled, so BP becomes "120/" with an empty diastolic part, and
        // the untouched temperature shows as <null>.
        row("blood pressure typed") << QStringList{u"txtBloodPressure(0)=120"_qs} << "120/|<null>|N1001";
        // With the two-box mode off, an empty single box stores an empty BP, not a slash.
        row("chkBP unticked") << QStringList{u"chkBP"_qs} << "|<null>|N1001";
        // Clicking twice brings the mode back to where it was loaded, so nothing counts as changed
        // and no reading is written.
        row("chkBP unticked and ticked again") << QStringList{u"chkBP"_qs, u"chkBP"_qs} << "";
    }
}

// An admission without a reading gets one only from a save after the nurse changed a vital sign
// or the blood-pressure mode; otherwise nothing would stand in the history, the chart and the
// printouts but an empty reading under her code.
void TestAdmissionSave::firstReadingOnlyWhenAVitalSignWasTouched() {
    WARD_FETCH_BACKEND(backend);
    QFETCH(QStringList, clicks);
    QFETCH(QString, reading);
    start(backend);
    load();
    // Replays the scripted actions in order, so that sequences such as typing and then erasing can
    // be tested.
    for (const QString& click : clicks) {
        if (click == u"chkBP") {
            Control<QCheckBox>(*window, click)->click();
            continue;
        }
        // section(u'=', 1) returns everything after the first '='. "txtTemperature=" therefore
        // yields an empty text, which erases the box.
        const QString box = click.section(u'=', 0, 0);
        const QString typed = click.section(u'=', 1);
        if (auto* line = window->findChild<QLineEdit*>(box)) {
            // Single-line boxes are cleared and filled with real key presses, the way a nurse
            // edits them. Multi-line boxes are simply set.
            line->setFocus();
            line->selectAll();
            QTest::keyClick(line, Qt::Key_Backspace);
            QTest::keyClicks(line, typed);
        } else {
            setText(qPrintable(box), typed);
        }
    }

    save();

    QVERIFY2(boxes->boxes().isEmpty(), qPrintable(boxes->texts().join(u'|')));
    // One reading row when the case expects one, none otherwise.
    QCOMPARE(rows(QStringLiteral("Station.tbNurseVitalSigns")), reading.isEmpty() ? 0 : 1);
    if (!reading.isEmpty())
        QCOMPARE(stored(QStringLiteral("SELECT BP || '|' || coalesce(nullif(Temperature, ''), '<null>') || '|' || "
                                       "Ninitial FROM Station.tbNurseVitalSigns WHERE IDNum = :i")),
                 reading);
    // The nurse profile and the patient history are written on every successful save here, whether
    // or not a reading is.
    QCOMPARE(rows(QStringLiteral("Station.tbNurseProfile")), 1);
    QCOMPARE(rows(QStringLiteral("Patient_Data.tbPatientHistory")), 1);
    verifyEmptyState();
}

void TestAdmissionSave::twoEmptyBloodPressureBoxesStoreASlash() {
    WARD_FETCH_BACKEND(backend);
    start(backend);
    load();
    QVERIFY(Control<QCheckBox>(*window, QStringLiteral("chkBP"))->isChecked());
    // A lone blank in the systolic box is still a change. It is trimmed away, so both parts end up
    // empty and BP becomes "/".
    setText("txtBloodPressure(0)", QStringLiteral(" "));

    save();

    QCOMPARE(stored(QStringLiteral("SELECT BP FROM Station.tbNurseVitalSigns WHERE IDNum = :i")),
             QStringLiteral("/"));
}

void TestAdmissionSave::storedReadingChangesOnlyWhereTouched_data() {
    QTest::addColumn<Backend>("backend");
    QTest::addColumn<QVariant>("storedBP");
    QTest::addColumn<QVariant>("storedO2Sat");
    QTest::addColumn<QString>("box");   // the box the nurse changes ("" for none, "chkBP" to click it)
    QTest::addColumn<QString>("typed"); // what the box holds afterwards
    QTest::addColumn<QString>("expected"); // BP|PulseRate|O2Sat|Ninitial as stored after the save
    // A QVariant of string type with no value binds as SQL NULL. The expected strings show it as
    // <null> through coalesce.
    const QVariant null(QMetaType(QMetaType::QString));
    for (auto [name, backend] : {std::pair{"sqlite", Backend::SQLite}, std::pair{"postgresql", Backend::PostgreSQL}}) {
        const auto row = [&](const char* what) -> QTestData& { return QTest::addRow("%s: %s", name, what) << backend; };
        row("120/80 untouched") << QVariant(QStringLiteral("120/80")) << QVariant(QStringLiteral("98")) << ""
                                << "" << "120/80|88|98|N0007";
        // A value the boxes cannot show in full is written back unchanged when nothing was
        // touched, even though the load cut it short.
        row("1200/80 untouched") << QVariant(QStringLiteral("1200/80")) << QVariant(QStringLiteral("98")) << ""
                                 << "" << "1200/80|88|98|N0007";
        // A third slash-separated part also survives when nothing was touched.
        row("130/85/2 untouched") << QVariant(QStringLiteral("130/85/2")) << QVariant(QStringLiteral("98")) << ""
                                  << "" << "130/85/2|88|98|N0007";
        row("NULL O2Sat untouched") << QVariant(QStringLiteral("120/80")) << null << ""
                                    << "" << "120/80|88|<null>|N0007";
        // The pulse is typed away and then typed back to its stored 88, so nothing changed. The
        // reading keeps N0007 and its time.
        row("pulse typed and typed back") << QVariant(QStringLiteral("1200/80")) << null << "txtPulserate"
                                          << "88" << "1200/80|88|<null>|N0007";
        // Only the pulse column is rewritten. BP keeps its full stored 1200/80, not the cut value
        // the boxes showed, while the reading is re-attributed to N1001.
        row("1200/80 kept, pulse changed") << QVariant(QStringLiteral("1200/80")) << null << "txtPulserate"
                                           << "92" << "1200/80|92|<null>|N1001";
        // Changing the systolic box rebuilds BP from both boxes: 125 plus the shown diastolic 80
        // gives "125/80".
        row("1200/80, systolic changed") << QVariant(QStringLiteral("1200/80")) << QVariant(QStringLiteral("98"))
                                         << "txtBloodPressure(0)" << "125" << "125/80|88|98|N1001";
        // Rebuilding from the two boxes drops the third part: 130/85/2 becomes 130/90.
        row("130/85/2, diastolic changed") << QVariant(QStringLiteral("130/85/2")) << QVariant(QStringLiteral("98"))
                                           << "txtBloodPressure(1)" << "90" << "130/90|88|98|N1001";
        row("NULL O2Sat typed") << QVariant(QStringLiteral("120/80")) << null << "txtO2Sat" << "97"
                                << "120/80|88|97|N1001";
        // Switching off the two-box mode empties BP, while the other columns keep their stored
        // values.
        row("two-box mode switched off") << QVariant(QStringLiteral("120/80")) << QVariant(QStringLiteral("98")) << "chkBP"
                                         << "" << "|88|98|N1001";
    }
}

// Loading cuts some stored readings to fit the boxes; a save rewrites (and re-attributes) the
// initial reading only in the columns whose boxes the nurse changed.
void TestAdmissionSave::storedReadingChangesOnlyWhereTouched() {
    WARD_FETCH_BACKEND(backend);
    QFETCH(QVariant, storedBP);
    QFETCH(QVariant, storedO2Sat);
    QFETCH(QString, box);
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    start(backend);
    // A reading by N0007 at the fixed earlier time with marker 0, which the load treats as the
    // admission's initial reading.
    hospital->exec(
        QStringLiteral("INSERT INTO Station.tbNurseVitalSigns (IDNum, TransDate, BP, Temperature, PulseRate, "
                       "RespRate, O2Sat, Ninitial, Marker) VALUES (:i, :t, :bp, '37.5', '88', '20', :o2, "
                       "'N0007', 0)"),
        {{QStringLiteral(":i"), admission.idNumber},
         {QStringLiteral(":t"), hospital->connection().dialect().dateTimeValue(earlier)},
         {QStringLiteral(":bp"), storedBP},
         {QStringLiteral(":o2"), storedO2Sat}});
    // coalesce is needed because O2Sat may be stored as NULL, and a NULL would empty the whole
    // joined string.
    const QString reading = QStringLiteral(
        "SELECT BP || '|' || PulseRate || '|' || coalesce(O2Sat, '<null>') || '|' || Ninitial "
        "FROM Station.tbNurseVitalSigns WHERE IDNum = :i");
    const QString when = QStringLiteral("SELECT TransDate FROM Station.tbNurseVitalSigns WHERE IDNum = :i");
    // Taken before the load, so that a change made by the save itself can be seen.
    const QString before = stored(when);
    load();
    // The case either clicks the mode box, types into one line box, or touches nothing.
    if (box == u"chkBP") {
        Control<QCheckBox>(*window, box)->click();
    } else if (!box.isEmpty()) {
        QLineEdit* edit = Control<QLineEdit>(*window, box);
        edit->setFocus();
        edit->selectAll();
        // Select-all and Backspace empty the box before the new value is typed, the same way the
        // nurse replaces a value.
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, typed);
    }

    save();

    QVERIFY2(boxes->boxes().isEmpty(), qPrintable(boxes->texts().join(u'|')));
    QCOMPARE(stored(reading), expected);
    // TransDate stays the same exactly when the reading keeps N0007. A save that re-attributes the
    // reading also gives it a new time, and one that leaves it alone keeps both.
    QCOMPARE(stored(when) == before, expected.endsWith(u"N0007"));
    QCOMPARE(rows(QStringLiteral("Station.tbNurseVitalSigns")), 1);
    QCOMPARE(rows(QStringLiteral("Station.tbNurseProfile")), 1); // the other tables are still written
    verifyEmptyState();
}

void TestAdmissionSave::changedPulseRewritesTheInitialReading() {
    WARD_FETCH_BACKEND(backend);
    start(backend);
    // The marker is a NULL of integer type, so the reading to be rewritten starts with no marker
    // at all.
    addVitalSigns(QStringLiteral("120/80"), QStringLiteral("88"), QVariant(QMetaType(QMetaType::Int)),
                  QStringLiteral("N0007"), earlier);
    load();
    const QString before =
        stored(QStringLiteral("SELECT TransDate FROM Station.tbNurseVitalSigns WHERE IDNum = :i"));
    setText("txtPulserate", QStringLiteral("92"));

    save();

    QVERIFY2(boxes->boxes().isEmpty(), qPrintable(boxes->texts().join(u'|')));
    // Only the pulse differs from what was stored, yet the reading now carries the saving user's
    // code and a marker of 0 in place of NULL.
    QCOMPARE(stored(QStringLiteral(
                 "SELECT BP || '|' || Temperature || '|' || PulseRate || '|' || RespRate || '|' || "
                 "O2Sat || '|' || Ninitial || '|' || Marker FROM Station.tbNurseVitalSigns "
                 "WHERE IDNum = :i")),
             QStringLiteral("120/80|37.5|92|20|98|N1001|0"));
    QVERIFY(stored(QStringLiteral("SELECT TransDate FROM Station.tbNurseVitalSigns WHERE IDNum = :i")) !=
            before);
    // Unlike a first insert, rewriting the initial reading also updates the label to the saving
    // user.
    QCOMPARE(Control<QLabel>(*window, QStringLiteral("lblVitalsBy"))->text(), QStringLiteral("N1001"));
}

void TestAdmissionSave::setAsideReadingsGetANewInitialReading() {
    WARD_FETCH_BACKEND(backend);
    start(backend);
    // Marker 2 sets this reading aside. It is not loaded into the boxes, as the empty systolic box
    // below shows.
    addVitalSigns(QStringLiteral("150/90"), QStringLiteral("70"), 2, QStringLiteral("N0007"), earlier);
    load();
    QCOMPARE(text("txtBloodPressure(0)"), QString());
    setText("txtBloodPressure(0)", QStringLiteral("118"));
    setText("txtBloodPressure(1)", QStringLiteral("76"));

    save();

    // The set-aside reading is kept and a new one is added beside it, so the table holds two rows.
    QCOMPARE(rows(QStringLiteral("Station.tbNurseVitalSigns")), 2);
    QCOMPARE(hospital->scalar(QStringLiteral("SELECT BP || '|' || PulseRate || '|' || Ninitial FROM "
                                             "Station.tbNurseVitalSigns WHERE Marker = 2")),
             QStringLiteral("150/90|70|N0007"));
    // The new reading holds only what was typed. Its pulse is an empty text, not NULL, or the
    // joined string would be empty.
    QCOMPARE(hospital->scalar(QStringLiteral("SELECT BP || '|' || PulseRate || '|' || Ninitial FROM "
                                             "Station.tbNurseVitalSigns WHERE Marker = 0")),
             QStringLiteral("118/76||N1001"));
}

void TestAdmissionSave::lowestValidReadingIsTheOneUpdated() {
    WARD_FETCH_BACKEND(backend);
    start(backend);
    // Marker 3 also sets this reading aside. Both readings with marker 0 share the same time and
    // differ only in the order in which they were inserted.
    addVitalSigns(QStringLiteral("100/60"), QStringLiteral("60"), 3, QStringLiteral("N0003"), earlier);
    addVitalSigns(QStringLiteral("120/80"), QStringLiteral("88"), 0, QStringLiteral("N0007"), earlier);
    addVitalSigns(QStringLiteral("130/85"), QStringLiteral("90"), 0, QStringLiteral("N0008"), earlier);
    load();
    // The load shows the first valid reading, 120/80, and not the later 130/85 or the set-aside
    // 100/60.
    QCOMPARE(text("txtBloodPressure(0)"), QStringLiteral("120"));
    setText("txtTemperature", QStringLiteral("38"));

    save();

    // Finds each reading by its BP, which differs for each of the three readings.
    const auto reading = [this](const char* bp) {
        return hospital->scalar(QStringLiteral("SELECT Temperature || '|' || Ninitial || '|' || Marker FROM "
                                               "Station.tbNurseVitalSigns WHERE BP = :bp"),
                                {{QStringLiteral(":bp"), QLatin1String(bp)}});
    };
    // Only the loaded reading takes the new temperature and the saving user's code. The other two
    // rows are left exactly as stored.
    QCOMPARE(reading("120/80"), QStringLiteral("38|N1001|0"));
    QCOMPARE(reading("130/85"), QStringLiteral("37.5|N0008|0"));
    QCOMPARE(reading("100/60"), QStringLiteral("37.5|N0003|3"));
    QCOMPARE(rows(QStringLiteral("Station.tbNurseVitalSigns")), 3);
}

// SQLite keeps an empty text in the numeric Marker column; such a reading is a valid one.
void TestAdmissionSave::emptyMarkerCountsAsValidOnSqlite() {
    start(Backend::SQLite);
    // An empty text goes into Marker. SQLite keeps it as text, which the load still has to accept.
    addVitalSigns(QStringLiteral("120/80"), QStringLiteral("88"), QStringLiteral(""), QStringLiteral("N0007"),
                  earlier);
    load();
    QCOMPARE(text("txtBloodPressure(0)"), QStringLiteral("120"));
    setText("txtPulserate", QStringLiteral("90"));

    save();

    // Still one row, so the reading was updated rather than joined by a new one, and its marker
    // now reads 0.
    QCOMPARE(rows(QStringLiteral("Station.tbNurseVitalSigns")), 1);
    QCOMPARE(stored(QStringLiteral(
                 "SELECT PulseRate || '|' || Marker FROM Station.tbNurseVitalSigns WHERE IDNum = :i")),
             QStringLiteral("90|0"));
}

void TestAdmissionSave::otherHospitalNumberIsWarnedAndReplaced() {
    WARD_FETCH_BACKEND(backend);
    start(backend);
    // A profile already exists with hospital number 123, which does not match the admission's
    // H5001.
    hospital->exec(
        QStringLiteral(
            "INSERT INTO Station.tbNurseProfile (IDNum, HospNum, PESkin) VALUES (:i, '123', 'dry')"),
        {{QStringLiteral(":i"), admission.idNumber}});
    load();

    save();

    // The old number and the new one are appended to the warning, separated by a blank.
    QCOMPARE(boxes->texts(),
             QStringList{QStringLiteral("Warning: Hospital Number is not the same.123 H5001")});
    const ward::MessageBoxRequest& warning = boxes->boxes().first();
    QCOMPARE(warning.buttons, ward::MsgButtons::Ok);
    QCOMPARE(warning.icon, ward::MsgIcon::None);
    QCOMPARE(warning.title, ward::kProgramTitle);
    // The number is replaced by the admission's. PESkin keeps the loaded 'dry', which was saved
    // back unchanged.
    QCOMPARE(stored(QStringLiteral(
                 "SELECT HospNum || '|' || PESkin FROM Station.tbNurseProfile WHERE IDNum = :i")),
             QStringLiteral("H5001|dry"));
    QCOMPARE(rows(QStringLiteral("Station.tbNurseProfile")), 1);
    verifyEmptyState();

    // A profile without a hospital number is completed without a warning.
    hospital->exec(QStringLiteral("UPDATE Station.tbNurseProfile SET HospNum = NULL"));
    boxes->clear();
    load();
    save();
    QVERIFY2(boxes->boxes().isEmpty(), qPrintable(boxes->texts().join(u'|')));
    QCOMPARE(stored(QStringLiteral("SELECT HospNum FROM Station.tbNurseProfile WHERE IDNum = :i")),
             QStringLiteral("H5001"));
}

void TestAdmissionSave::freeTextIsStoredAsTypedAndSecondSaveUpdates() {
    WARD_FETCH_BACKEND(backend);
    start(backend);
    load();
    QPlainTextEdit* complaint = Control<QPlainTextEdit>(*window, QStringLiteral("txtChiefComplaints"));
    complaint->setFocus();
    complaint->selectAll();
    QTest::keyClicks(complaint, QStringLiteral("patient's fever"));
    // Return in a multi-line box inserts a single line feed.
    QTest::keyClick(complaint, Qt::Key_Return);
    QTest::keyClicks(complaint, QStringLiteral("and cough"));
    setText("txtBriefHistory", QStringLiteral("O'Brien\r\nsaid"));

    save();

    // Line breaks as carriage return + line feed, apostrophes as typed.
    QCOMPARE(
        stored(QStringLiteral("SELECT ChiefComplaint FROM Patient_Data.tbPatientHistory WHERE IDNum = :i")),
        QStringLiteral("patient's fever\r\nand cough"));
    // Text that already held a carriage return plus a line feed is stored once as it was, not as a
    // doubled break.
    QCOMPARE(stored(QStringLiteral("SELECT BriefHistory FROM Station.tbNurseProfile WHERE IDNum = :i")),
             QStringLiteral("O'Brien\r\nsaid"));

    // The next save of the same admission updates the rows it created.
    load();
    // After a reload the box holds a single line feed again, so one load-and-save cycle does not
    // add breaks.
    QCOMPARE(text("txtChiefComplaints"), QStringLiteral("patient's fever\nand cough"));
    setText("txtChiefComplaints", QStringLiteral("cough"));
    setText("txtGeneralSurvey", QStringLiteral("ambulatory"));
    save();
    // The second save updates the existing history row and stamps the saving user again.
    QCOMPARE(
        stored(QStringLiteral("SELECT ChiefComplaint || '|' || UserID FROM Patient_Data.tbPatientHistory "
                              "WHERE IDNum = :i")),
        QStringLiteral("cough|N1001"));
    // The brief history passed through a load and a save without being edited, and still reads
    // with one carriage return and line feed.
    QCOMPARE(stored(QStringLiteral("SELECT GeneralSurvey || '|' || BriefHistory FROM Station.tbNurseProfile "
                                   "WHERE IDNum = :i")),
             QStringLiteral("ambulatory|O'Brien\r\nsaid"));
    // One row each: the second save updated the rows instead of inserting more.
    QCOMPARE(rows(QStringLiteral("Patient_Data.tbPatientHistory")), 1);
    QCOMPARE(rows(QStringLiteral("Station.tbNurseProfile")), 1);
}

void TestAdmissionSave::failureMidSaveUndoesEverythingAndKeepsEntries_data() {
    QTest::addColumn<Backend>("backend");
    QTest::addColumn<bool>("rowsExist"); // inserts on a first save, updates on a later one
    for (Backend backend : {Backend::SQLite, Backend::PostgreSQL}) {
        const char* name = backend == Backend::SQLite ? "sqlite" : "postgresql";
        QTest::addRow("%s first save", name) << backend << false;
        QTest::addRow("%s later save", name) << backend << true;
    }
}

// The patient history is written last; a trigger makes its write fail after the vital signs and
// the nurse profile were already written in the same transaction.
void TestAdmissionSave::failureMidSaveUndoesEverythingAndKeepsEntries() {
    WARD_FETCH_BACKEND(backend);
    QFETCH(bool, rowsExist);
    start(backend);
    // Storing rows beforehand makes the save take its update path. Without them it takes the
    // insert path.
    if (rowsExist) {
        addVitalSigns(QStringLiteral("120/80"), QStringLiteral("88"), 0, QStringLiteral("N0007"), earlier);
        hospital->exec(
            QStringLiteral(
                "INSERT INTO Station.tbNurseProfile (IDNum, HospNum, PESkin) VALUES (:i, :h, 'dry')"),
            {{QStringLiteral(":i"), admission.idNumber}, {QStringLiteral(":h"), admission.hospitalNumber}});
        hospital->exec(
            QStringLiteral("INSERT INTO Patient_Data.tbPatientHistory (IDNum, ChiefComplaint, AdmDiagnosis) "
                           "VALUES (:i, 'Cough', 'Pneumonia')"),
            {{QStringLiteral(":i"), admission.idNumber}});
    }
    // Schema changes run unprepared: the server cannot prepare them.
    QStringList failingTrigger;
    // A SQLite trigger fires for one event only, so separate INSERT and UPDATE triggers are
    // created. Their schema goes on the trigger name, with the table named without a schema.
    if (backend == Backend::SQLite) {
        for (const char* event : {"INSERT", "UPDATE"})
            failingTrigger << QStringLiteral(
                                  "CREATE TRIGGER Patient_Data.fail_%1 BEFORE %1 ON tbPatientHistory "
                                  "BEGIN SELECT RAISE(ABORT, 'Injected failure'); END")
                                  .arg(QLatin1String(event));
    } else {
        // PostgreSQL needs a trigger function first. The trigger itself is then created with a
        // plain name on the schema-qualified table.
        failingTrigger << QStringLiteral(
                              "CREATE FUNCTION Patient_Data.fail_save() RETURNS trigger AS $$ BEGIN RAISE "
                              "EXCEPTION 'Injected failure'; END $$ LANGUAGE plpgsql")
                       << QStringLiteral("CREATE TRIGGER fail_save BEFORE INSERT OR UPDATE ON "
                                         "Patient_Data.tbPatientHistory FOR EACH ROW EXECUTE FUNCTION "
                                         "Patient_Data.fail_save()");
    }
    for (const QString& statement : failingTrigger) hospital->connection().execute(statement);
    // A fingerprint of the table before the save: the row count plus the highest pulse and
    // initials. Any insert or update by the save would change one of these.
    const QString vitalsBefore = hospital->scalar(QStringLiteral(
        "SELECT count(*) || '|' || coalesce(max(PulseRate), '') || '|' || coalesce(max(Ninitial), '') FROM "
        "Station.tbNurseVitalSigns"));
    const QString profileBefore = hospital->scalar(
        QStringLiteral("SELECT count(*) || '|' || coalesce(max(PESkin), '') FROM Station.tbNurseProfile"));
    load();
    // Printing is switched on so the test can show that a failed save prints nothing.
    Control<QCheckBox>(*window, QStringLiteral("chkWithPrint"))->setChecked(true);
    // Counts each modal dialog and closes it at once, so a preview would be noticed without
    // blocking the test.
    ward::test::ScriptedModals modals([](QDialog&) { return 0; });
    setText("txtPulserate", QStringLiteral("95"));
    setText("txtSkin", QStringLiteral("warm, moist"));
    setText("txtChiefComplaints", QStringLiteral("chest pain"));
    // Read after the load, because the label must still show the same user after the rollback.
    const QString vitalsBy = Control<QLabel>(*window, QStringLiteral("lblVitalsBy"))->text();

    save();

    // One box, carrying the trigger's own message with the program title.
    QCOMPARE(boxes->boxes().size(), 1);
    QVERIFY2(boxes->texts().first().contains(QStringLiteral("Injected failure")),
             qPrintable(boxes->texts().first()));
    QCOMPARE(boxes->boxes().first().title, ward::kProgramTitle);
    QCOMPARE(modals.shown(), 0); // nothing printed
    // The vital signs were written before the history failed, yet the fingerprint matches again,
    // so their writes were undone with the rest.
    QCOMPARE(hospital->scalar(QStringLiteral("SELECT count(*) || '|' || coalesce(max(PulseRate), '') || '|' "
                                             "|| coalesce(max(Ninitial), '') FROM "
                                             "Station.tbNurseVitalSigns")),
             vitalsBefore);
    QCOMPARE(hospital->scalar(QStringLiteral(
                 "SELECT count(*) || '|' || coalesce(max(PESkin), '') FROM Station.tbNurseProfile")),
             profileBefore);
    // The history row exists only if it was stored beforehand. The failed write neither added nor
    // changed one.
    QCOMPARE(rows(QStringLiteral("Patient_Data.tbPatientHistory")), rowsExist ? 1 : 0);
    // The window still holds the admission and everything typed, ready for another try.
    QCOMPARE(text("txtID"), admission.idNumber);
    QVERIFY(Control<QLineEdit>(*window, QStringLiteral("txtID"))->isReadOnly());
    QVERIFY(Control<QPushButton>(*window, QStringLiteral("cmdOption(0)"))->isEnabled());
    QCOMPARE(text("txtPulserate"), QStringLiteral("95"));
    QCOMPARE(text("txtSkin"), QStringLiteral("warm, moist"));
    QCOMPARE(text("txtChiefComplaints"), QStringLiteral("chest pain"));
    // The label was not moved to the saving user, because the save never completed.
    QCOMPARE(Control<QLabel>(*window, QStringLiteral("lblVitalsBy"))->text(), vitalsBy);
}

// The hospital-number warning is shown once the save is committed: while it is open, another
// workstation can write at once instead of waiting for the nurse to press OK.
void TestAdmissionSave::hospitalNumberWarningWaitsForTheCommit() {
    WARD_FETCH_BACKEND(backend);
    start(backend);
    hospital->exec(
        QStringLiteral(
            "INSERT INTO Station.tbNurseProfile (IDNum, HospNum, PESkin) VALUES (:i, '123', 'dry')"),
        {{QStringLiteral(":i"), admission.idNumber}});
    load();
    setText("txtSkin", QStringLiteral("warm"));
    // A separate connection, playing a second workstation on the same database.
    std::unique_ptr<ward::DbConnection> otherWorkstation = hospital->openSecondConnection();
    // With no busy timeout, the other workstation's SQLite write fails at once instead of waiting,
    // if the save still held the write lock.
    if (backend == Backend::SQLite) otherWorkstation->execute(QStringLiteral("PRAGMA busy_timeout = 0"));
    bool otherWriteSucceeded = false;
    QString otherError;
    QString savedWhileShown;
    QStringList shown;
    // Runs while the warning is on screen. From there it reads and writes through the other
    // connection, then answers OK.
    ward::MessageBoxSeam::setResponder([&](const ward::MessageBoxRequest& request) {
        shown << request.text;
        // The other workstation sees only what was committed.
        try {
            // Before a commit, the other connection would still see 'dry' and 123. Seeing the new
            // values proves the commit came first.
            ward::Statement seen(*otherWorkstation, QStringLiteral("SELECT PESkin || '|' || HospNum FROM Station.tbNurseProfile"));
            if (seen.exec().next()) savedWhileShown = seen.text(0);
            otherWorkstation->execute(QStringLiteral(
                "INSERT INTO Station.tbNurseVitalSigns (IDNum, BP, Marker) VALUES ('A2002', '110/70', 0)"));
            otherWriteSucceeded = true;
        } catch (const ward::Error& error) {
            otherError = error.description();
        }
        return MsgAnswer::Ok;
    });

    save();

    QCOMPARE(shown, QStringList{QStringLiteral("Warning: Hospital Number is not the same.123 H5001")});
    // Both the new skin text and the corrected hospital number were visible while the warning was
    // shown.
    QCOMPARE(savedWhileShown, QStringLiteral("warm|H5001"));
    // The failure message of the other write is shown if it was refused.
    QVERIFY2(otherWriteSucceeded, qPrintable(otherError));
    QCOMPARE(rows(QStringLiteral("Station.tbNurseVitalSigns")), 1); // the other one's: this save changed no vital sign
    verifyEmptyState();
}

void TestAdmissionSave::waitForAnotherWorkstation_data() {
    QTest::addColumn<QString>("whileWaiting"); // what happens once the wait is shown
    QTest::addColumn<int>("commandTimeout");
    QTest::addColumn<QString>("message");      // the start of the one message after the save; "" for none
    QTest::newRow("nurse gives up") << "give up" << 120 << "You gave up waiting for another workstation";
    QTest::newRow("other workstation finishes") << "other commits" << 120 << "";
    // A command timeout of 1 ends the wait by itself, and the message names the number of seconds.
    QTest::newRow("time-out") << "nothing" << 1 << "Another workstation kept the hospital database busy for 1 seconds";
}

// Another workstation holds the write lock of the SQLite database when Save is pressed: the windows
// keep working while the save waits, the wait is shown and can be given up, and nothing is written
// unless the lock comes free.
void TestAdmissionSave::waitForAnotherWorkstation() {
    QFETCH(QString, whileWaiting);
    QFETCH(int, commandTimeout);
    QFETCH(QString, message);
    start(Backend::SQLite);
    // Installs the program's database-wait handling, so a save that meets a locked database shows
    // a wait window instead of failing straight away.
    ward::InstallDatabaseWait();
    // The limit the wait runs up to: 120 for rows that end the wait by themselves, 1 for the
    // time-out row.
    hospital->connection().setCommandTimeout(commandTimeout);
    load();
    setText("txtSkin", QStringLiteral("warm"));
    std::unique_ptr<ward::DbConnection> otherWorkstation = hospital->openSecondConnection();
    // BEGIN IMMEDIATE takes SQLite's write lock at once. The insert that follows keeps it, so the
    // save has to wait.
    otherWorkstation->execute(QStringLiteral("BEGIN IMMEDIATE"));
    otherWorkstation->execute(QStringLiteral(
        "INSERT INTO Station.tbNurseVitalSigns (IDNum, BP, Marker) VALUES ('A2002', '110/70', 0)"));
    // QPointer becomes null if the wait window is deleted after it closes, so the later checks
    // never touch a deleted widget.
    QPointer<QWidget> waitShown;
    QString waitText;
    // Runs only when events are processed during the wait.
    QTimer::singleShot(0, this, [&] {
        // The wait window is modal, so while it is open it is the active modal widget.
        waitShown = QApplication::activeModalWidget();
        if (!waitShown)
            return;
        // Its first label holds the waiting text that is checked after the save.
        waitText = waitShown->findChild<QLabel*>()->text();
        if (whileWaiting == u"give up")
            Control<QPushButton>(*waitShown, QStringLiteral("cmdGiveUp"))->click();
        else if (whileWaiting == u"other commits")
            otherWorkstation->execute(QStringLiteral("COMMIT"));
    });

    save();

    QVERIFY(waitShown);
    QCOMPARE(waitShown->objectName(), QStringLiteral("DatabaseWaitDialog"));
    QVERIFY2(waitText.startsWith(QStringLiteral("Waiting for another workstation")), qPrintable(waitText));
    // QTRY_ keeps processing events until the wait window has closed.
    QTRY_VERIFY(!waitShown->isVisible());
    // The successful path: the lock came free, the save wrote its profile and no reading, and the
    // window reset for the next admission.
    if (message.isEmpty()) {
        QVERIFY2(boxes->boxes().isEmpty(), qPrintable(boxes->texts().join(u'|')));
        QCOMPARE(stored(QStringLiteral("SELECT PESkin FROM Station.tbNurseProfile WHERE IDNum = :i")),
                 QStringLiteral("warm"));
        QCOMPARE(rows(QStringLiteral("Station.tbNurseVitalSigns")), 1); // the other one's: this save changed no vital sign
        QVERIFY(!Control<QLineEdit>(*window, QStringLiteral("txtID"))->isReadOnly()); // ready for the next
        return;
    }
    // The failed path: one message whose start is checked.
    QCOMPARE(boxes->boxes().size(), 1);
    QVERIFY2(boxes->texts().first().startsWith(message), qPrintable(boxes->texts().first()));
    // Rolling back removes the other workstation's row, so all three counts can be zero only if
    // this save wrote nothing.
    otherWorkstation->execute(QStringLiteral("ROLLBACK"));
    for (const char* table : {"Station.tbNurseVitalSigns", "Station.tbNurseProfile", "Patient_Data.tbPatientHistory"})
        QCOMPARE(rows(QLatin1String(table)), 0);
    // The admission and what was typed stay in the window for another try.
    QVERIFY(Control<QLineEdit>(*window, QStringLiteral("txtID"))->isReadOnly());
    QCOMPARE(text("txtSkin"), QStringLiteral("warm"));
}

// The report files read the hospital database through their own logon.
void TestAdmissionSave::letReportsReachTheHospital() {
    // Each report logon is answered with a hospital connection, opened by the given name from the
    // test hospital's settings.
    ward::reportengine::ReportConnections::setOpener(
        [this](const ward::reportengine::TableLogon&, const QString& name) {
            return ward::hospital::OpenHospitalConnection(hospital->settings(), name);
        });
}

void TestAdmissionSave::saveWithPrintShowsBothPreviewsThenResets() {
    start(Backend::SQLite);
    letReportsReachTheHospital();
    // Points report lookup at the real report files in the source tree named by WARD_SOURCE_DIR.
    ward::reports::SetProgramFolderOverride(qEnvironmentVariable("WARD_SOURCE_DIR") +
                                            QStringLiteral("/resources/reports"));
    load();
    Control<QCheckBox>(*window, QStringLiteral("chkWithPrint"))->setChecked(true);
    QStringList previews;
    bool savedBeforePreview = false;
    bool loadedDuringPreview = true;
    // Runs as each preview opens. It records the title and checks, at that moment, that the
    // history row is stored and the admission is still loaded.
    ward::test::ScriptedModals modals([&](QDialog& preview) {
        previews << preview.windowTitle();
        savedBeforePreview = rows(QStringLiteral("Patient_Data.tbPatientHistory")) == 1;
        loadedDuringPreview = loadedDuringPreview && text("txtID") == admission.idNumber;
        return 0;
    });

    save();

    QVERIFY2(boxes->boxes().isEmpty(), qPrintable(boxes->texts().join(u'|')));
    // Both previews open, the admission record first.
    QCOMPARE(previews,
             (QStringList{QStringLiteral("Admission Record"), QStringLiteral("Discharge Summary")}));
    // The save was committed before the first preview opened.
    QVERIFY(savedBeforePreview);
    QVERIFY(loadedDuringPreview); // the reset waits until both previews have closed
    verifyEmptyState();
}

// The admission record cannot be made this time, after it was printed once: the failure is shown,
// no preview of the earlier record appears, and the discharge summary still runs.
void TestAdmissionSave::failedFirstPrintoutStillPrintsTheSecond() {
    start(Backend::SQLite);
    letReportsReachTheHospital();
    // A temporary folder holding copies of the two reports, so that the admission record can be
    // deleted without touching the source tree.
    QTemporaryDir folder;
    const QString sources = qEnvironmentVariable("WARD_SOURCE_DIR") + QStringLiteral("/resources/reports/");
    for (const QString& file : {ward::reports::kAdmissionRecordFile, ward::reports::kDischargeSummaryFile})
        QVERIFY(QFile::copy(sources + file, folder.filePath(file)));
    ward::reports::SetProgramFolderOverride(folder.path());
    load();
    QStringList previews;
    ward::test::ScriptedModals modals([&](QDialog& preview) {
        previews << preview.windowTitle();
        return 0;
    });
    // One printout by hand succeeds first, so that a later failure cannot fall back on an earlier
    // result.
    Control<QPushButton>(*window, QStringLiteral("cmdPrint(0)"))->click();
    QCOMPARE(previews, QStringList{QStringLiteral("Admission Record")});
    // With the report file gone, the next admission record cannot be made.
    QVERIFY(QFile::remove(folder.filePath(ward::reports::kAdmissionRecordFile)));
    previews.clear();
    Control<QCheckBox>(*window, QStringLiteral("chkWithPrint"))->setChecked(true);

    save();

    // One OK box names the missing file.
    QCOMPARE(boxes->boxes().size(), 1);
    QVERIFY2(boxes->texts().first().contains(ward::reports::kAdmissionRecordFile),
             qPrintable(boxes->texts().first()));
    QCOMPARE(boxes->boxes().first().buttons, ward::MsgButtons::Ok);
    // Only the discharge summary is previewed: no earlier record stands in for the one that
    // failed.
    QCOMPARE(previews, QStringList{QStringLiteral("Discharge Summary")});
    // The failed printout does not undo the save, which was already committed.
    QCOMPARE(rows(QStringLiteral("Patient_Data.tbPatientHistory")), 1);
    verifyEmptyState();
}

void TestAdmissionSave::escapeClosesAndReleasesTheSession() {
    start(Backend::SQLite);
    load();
    QPlainTextEdit* complaint = Control<QPlainTextEdit>(*window, QStringLiteral("txtChiefComplaints"));
    complaint->setFocus();

    // Escape is pressed inside a multi-line box, where it must still reach the window.
    QTest::keyClick(complaint, Qt::Key_Escape);

    QTRY_VERIFY(!window->isVisible());
    // Closing the window also clears the global current user and patient search.
    QVERIFY(!ward::modPublic::objCurrentUser);
    QVERIFY(!ward::modPublic::objPatientSearch);
    QVERIFY(boxes->boxes().isEmpty());
    // Closing with Escape saves nothing and asks nothing.
    QCOMPARE(rows(QStringLiteral("Patient_Data.tbPatientHistory")), 0);
}

void TestAdmissionSave::printButtonsOpenTheirWindows() {
    start(Backend::SQLite);
    letReportsReachTheHospital();
    ward::reports::SetProgramFolderOverride(qEnvironmentVariable("WARD_SOURCE_DIR") +
                                            QStringLiteral("/resources/reports"));
    load();
    QStringList shown;
    ward::test::ScriptedModals modals([&](QDialog& dialog) {
        // The checklist is recognised by its class, the previews by their titles.
        shown << (qobject_cast<ward::reports::frmCheckList*>(&dialog) ? QStringLiteral("checklist")
                                                                      : dialog.windowTitle());
        return 0;
    });

    Control<QPushButton>(*window, QStringLiteral("cmdPrint(0)"))->click();
    Control<QPushButton>(*window, QStringLiteral("cmdPrint(1)"))->click();

    QVERIFY2(boxes->boxes().isEmpty(), qPrintable(boxes->texts().join(u'|')));
    // The first print button previews the admission record, and the second opens the checklist
    // window.
    QCOMPARE(shown, (QStringList{QStringLiteral("Admission Record"), QStringLiteral("checklist")}));
    QVERIFY(
        Control<QLineEdit>(*window, QStringLiteral("txtID"))->isReadOnly()); // printing keeps the admission
}

void TestAdmissionSave::failingPrintButtonReachesTheTopLevelHandler() {
    start(Backend::SQLite);
    QTemporaryDir emptyFolder;
    // An empty folder means no report file can be found.
    ward::reports::SetProgramFolderOverride(emptyFolder.path());
    load();
    ward::test::ScriptedModals modals([](QDialog&) { return 0; });

    Control<QPushButton>(*window, QStringLiteral("cmdPrint(0)"))->click();

    // The failure is not caught in the window. It reaches the program's top-level handler, which
    // shows one critical box starting with "Run-time error".
    QCOMPARE(boxes->boxes().size(), 1);
    QVERIFY2(boxes->texts().first().startsWith(QStringLiteral("Run-time error")),
             qPrintable(boxes->texts().first()));
    QCOMPARE(boxes->boxes().first().icon, ward::MsgIcon::Critical);
    // No dialog was opened, and the window stays open with the admission still loaded.
    QCOMPARE(modals.shown(), 0);
    QVERIFY(window->isVisible());
    QCOMPARE(text("txtID"), admission.idNumber);
}

void TestAdmissionSave::diagramOpensForTheLoadedAdmission() {
    start(Backend::SQLite);
    load();
    QString idNumber;
    QString hospitalNumber;
    ward::test::ScriptedModals modals([&](QDialog& dialog) {
        // Other dialogs are ignored; only the anatomical diagram's fields are read.
        if (auto* diagram = qobject_cast<ward::diagram::frmAnatomicalDiagram*>(&dialog)) {
            idNumber = diagram->strIDNum;
            hospitalNumber = diagram->HospNum;
        }
        return 0;
    });

    Control<QPushButton>(*window, QStringLiteral("cmdAnatomicalDiagram"))->click();

    QVERIFY2(boxes->boxes().isEmpty(), qPrintable(boxes->texts().join(u'|')));
    // Exactly one dialog, the diagram, received the loaded admission's id and hospital number.
    QCOMPARE(modals.shown(), 1);
    QCOMPARE(idNumber, admission.idNumber);
    QCOMPARE(hospitalNumber, admission.hospitalNumber);
    // No wait cursor is left set after the diagram closes.
    QVERIFY(!QApplication::overrideCursor());
}

// QTEST_MAIN builds the QApplication, since the tests create and show real widgets.
QTEST_MAIN(TestAdmissionSave)
#include "tst_admissionsave.moc"
