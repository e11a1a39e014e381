// Loading an admission into the real window from a real hospital database (SQLite and
// PostgreSQL): the header, the three tables, the blood-pressure shapes, missing rows and NULLs,
// and the rule that a failing step is reported while loading goes on.
#include "admission/frmadmissionrecord.h"
#include "admissiontestkit.h"
#include "base/datetimetext.h"
#include "base/error.h"
#include "startup/modpublic.h"
#include "startup/twips.h"
#include "testsession.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTextCursor>
#include <QtTest>
#include <memory>

using ward::test::AdmissionFixture;
using ward::test::Backend;
using ward::test::Control;
using ward::test::ScriptedMessageBoxes;
using ward::test::TestHospital;
using ward::test::TestSession;

namespace {

// Patient searches that fail in the ways the window must survive.
class FailingSearch : public ward::PatientSearchComponent {
public:
    // m_throws picks one of two failures: ValidateAdmission throws a ward::Error, or it returns
    // false.
    explicit FailingSearch(bool throws) : m_throws(throws) {}
    // Returns true whatever it is given, so only the admission check can fail.
    bool InitConnection(const QString&, const QString&) override { return true; }
    // Each number is recorded exactly as passed, spaces included, so a test can see what the
    // window asked about before it failed or refused.
    bool ValidateAdmission(const QString& number) override {
        asked << number;
        if (m_throws)
            throw ward::Error(ward::ErrorNumber::ConnectionFailed, QStringLiteral("Search unavailable"));
        return false;
    }
    // Throws on every call, so any read of the admission after the check would also end in an
    // error.
    const ward::AdmissionObject& Admission() const override {
        throw ward::Error(ward::ErrorNumber::ObjectVariableNotSet, QStringLiteral("No admission"));
    }
    QStringList asked;

private:
    bool m_throws;
};

// Adds one data row per backend, named "<backend> <label>", with the backend as its first value;
// columns then appends the rest in the order the test's addColumn calls declare them. For example,
// the label "120/80" gives rows "sqlite 120/80" and "postgresql 120/80".
void AddBackendRowsWith(const char* label, const std::function<void(QTestData&)>& columns) {
    for (Backend backend : {Backend::SQLite, Backend::PostgreSQL}) {
        QTestData& row = QTest::addRow("%s %s", backend == Backend::SQLite ? "sqlite" : "postgresql", label);
        row << backend;
        columns(row);
    }
}

} // namespace

// Each test builds its hospital, session, scripted message boxes and admission-record window
// through start(). cleanup() destroys them after every test, so no state carries over from one
// test to the next.
class TestAdmissionLoad : public QObject {
    Q_OBJECT

private slots:
    void cleanup();

    void loadsHeaderAndTheThreeTables_data() { ward::test::AddBackendRows(); }
    void loadsHeaderAndTheThreeTables();
    void bloodPressureShapes_data();
    void bloodPressureShapes();
    void nullColumnsShowEmptyWithoutMessages_data() { ward::test::AddBackendRows(); }
    void nullColumnsShowEmptyWithoutMessages();
    void missingRowsKeepWhatTheBoxesHold_data();
    void missingRowsKeepWhatTheBoxesHold();
    void failingStepsAreReportedAndLoadingGoesOn_data() { ward::test::AddBackendRows(); }
    void failingStepsAreReportedAndLoadingGoesOn();
    void admissionCheckThatFailsOrRefusesStopsLoading_data();
    void admissionCheckThatFailsOrRefusesStopsLoading();
    void enterInTheReadOnlyBoxReloads();
    void searchButtonClearsAndLetsTheUserSearch();
    void nextAdmissionDropsThePreviousReadingAndHistory();
    void closeNextPatientEmptiesALoadedWindow();

private:
    void start(Backend backend);
    void typeAndLoad(const QString& typed);
    // Returns an empty string when no widget has focus, so a comparison fails instead of crashing.
    QString focusName() const {
        QWidget* focus = QApplication::focusWidget();
        return focus ? focus->objectName() : QString();
    }
    // Reads the header label lblPatient(index). The tests use indexes 7 to 13: the three names,
    // age, civil status, room and hospital number.
    QString label(int index) {
        return Control<QLabel>(*window, QStringLiteral("lblPatient(%1)").arg(index))->text();
    }
    // Tries a line edit first and falls back to a plain-text box. Control stops the test with
    // qFatal when the window has neither.
    QString text(const char* name) {
        if (auto* line = window->findChild<QLineEdit*>(QLatin1String(name)))
            return line->text();
        return Control<QPlainTextEdit>(*window, QLatin1String(name))->toPlainText();
    }
    void addVitalSigns(const QVariant& bp, const QVariant& marker,
                       const QString& pulse = QStringLiteral("80"));
    void verifyLoadedState(int selectedTab = 0);

    // Declared in creation order; cleanup() resets them in reverse.
    std::unique_ptr<TestHospital> hospital;
    std::unique_ptr<TestSession> session;
    std::unique_ptr<ScriptedMessageBoxes> boxes;
    std::unique_ptr<ward::admission::frmAdmissionRecord> window;
    AdmissionFixture admission;
};

// The order matters: the session opens over the hospital, and the fixture admission is written
// before the window exists. admission is reset to its defaults, so a test that edits it cannot
// affect the next one. ShowActive makes the window active, so focus and key clicks land as they
// would for a user.
void TestAdmissionLoad::start(Backend backend) {
    hospital = std::make_unique<TestHospital>(backend);
    session = std::make_unique<TestSession>(*hospital);
    boxes = std::make_unique<ScriptedMessageBoxes>();
    admission = AdmissionFixture{};
    ward::test::AddAdmission(*hospital, admission);
    window = std::make_unique<ward::admission::frmAdmissionRecord>();
    QVERIFY(ward::test::ShowActive(*window));
}

// The window goes first, while the session and database it may still use are alive, then the rest
// in reverse order of creation.
void TestAdmissionLoad::cleanup() {
    window.reset();
    boxes.reset();
    session.reset();
    hospital.reset();
}

// The text is typed exactly as given, spaces included, and Return starts the load.
void TestAdmissionLoad::typeAndLoad(const QString& typed) {
    QLineEdit* id = Control<QLineEdit>(*window, QStringLiteral("txtID"));
    id->setFocus();
    QTest::keyClicks(id, typed);
    QTest::keyClick(id, Qt::Key_Return);
}

// TransDate is NULL, and all readings but the blood pressure and pulse are fixed. The marker is
// stored as given, so a NULL QVariant stores NULL.
void TestAdmissionLoad::addVitalSigns(const QVariant& bp, const QVariant& marker, const QString& pulse) {
    hospital->exec(
        QStringLiteral("INSERT INTO Station.tbNurseVitalSigns (IDNum, TransDate, BP, Temperature, PulseRate, "
                       "RespRate, O2Sat, Ninitial, Marker) VALUES (:i, NULL, :bp, '37.5', :p, '20', '98', "
                       "'N0007', :m)"),
        {{QStringLiteral(":i"), admission.idNumber},
         {QStringLiteral(":bp"), bp},
         {QStringLiteral(":p"), pulse},
         {QStringLiteral(":m"), marker}});
}

// A loaded window has a read-only Admission No. box, enabled tabs showing selectedTab, and the
// three command buttons enabled.
void TestAdmissionLoad::verifyLoadedState(int selectedTab) {
    QVERIFY(Control<QLineEdit>(*window, QStringLiteral("txtID"))->isReadOnly());
    auto* tabs = Control<QTabWidget>(*window, QStringLiteral("SSTab1"));
    QVERIFY(tabs->isEnabled());
    QCOMPARE(tabs->currentIndex(), selectedTab);
    for (const char* name : {"cmdOption(0)", "cmdPrint(0)", "cmdPrint(1)"})
        QVERIFY2(Control<QPushButton>(*window, QLatin1String(name))->isEnabled(), name);
}

void TestAdmissionLoad::loadsHeaderAndTheThreeTables() {
    WARD_FETCH_BACKEND(backend);
    start(backend);
    const QDateTime edited(QDate(2026, 12, 5), QTime(14, 30));
    hospital->exec(
        QStringLiteral("INSERT INTO Patient_Data.tbPatientHistory (IDNum, ChiefComplaint, AdmDiagnosis, "
                       "AdmImpression, CourseWard, UserID, TransDate) VALUES (:i, :c, 'CAP', 'r/o PTB', "
                       "'stable', 'N2002', :t)"),
        {{QStringLiteral(":i"), admission.idNumber},
         {QStringLiteral(":c"), QStringLiteral("Fever\r\ncough")},
         {QStringLiteral(":t"), hospital->connection().dialect().dateTimeValue(edited)}});
    hospital->exec(
        QStringLiteral(
            "INSERT INTO Station.tbNurseProfile (IDNum, HospNum, BriefHistory, PESkin, PEHeadNeck, "
            "PEThorax, PEAbdomen, PEExtremeties, PELympNodes, PEGenitalia, PERectal, "
            "PENeurological, Others, GeneralSurvey, CourseWard) VALUES (:i, :h, 'brief', 'skin', "
            "'head', 'thorax', 'abdomen', 'extremities', 'nodes', 'genitalia', 'rectal', "
            "'neuro', 'remarks', 'survey', 'nurse course')"),
        {{QStringLiteral(":i"), admission.idNumber}, {QStringLiteral(":h"), admission.hospitalNumber}});
    // Three values exceed their boxes' length limits: "38.25", "1000" and "98%x" must load as
    // "38.2", "100" and "98%", cut to 4, 3 and 3 characters.
    hospital->exec(
        QStringLiteral("INSERT INTO Station.tbNurseVitalSigns (IDNum, BP, Temperature, PulseRate, RespRate, "
                       "O2Sat, Ninitial, Marker) VALUES (:i, '120/80', '38.25', '1000', '20', '98%x', "
                       "'N0007', 0)"),
        {{QStringLiteral(":i"), admission.idNumber}});

    // Names are shown as typed, never as markup.
    hospital->exec(QStringLiteral("UPDATE Patient_Data.tbMaster SET LastName = '  <b>Dela</b> Cruz '"));

    typeAndLoad(QStringLiteral(" A1001 "));

    QVERIFY2(boxes->boxes().isEmpty(), qPrintable(boxes->texts().join(u'|')));
    // The stored value is two spaces, "<b>Dela</b> Cruz" and a trailing space. It must show
    // trimmed, after one leading space like the other name labels, with the tags as literal text.
    QCOMPARE(label(7), QStringLiteral(" <b>Dela</b> Cruz"));
    // Plain-text format on every header label is what keeps stored markup literal.
    for (int i = 7; i <= 13; ++i)
        QCOMPARE(Control<QLabel>(*window, QStringLiteral("lblPatient(%1)").arg(i))->textFormat(),
                 Qt::PlainText);
    QCOMPARE(label(8), QStringLiteral(" Juan"));
    QCOMPARE(label(9), QStringLiteral(" Santos"));
    QCOMPARE(label(10), QStringLiteral(" 42"));
    QCOMPARE(label(11), QStringLiteral(" Married"));
    // AddAdmission stores the room as room plus admission number, hence "R204A1001".
    QCOMPARE(label(12), QStringLiteral(" R204A1001"));
    QCOMPARE(label(13), QStringLiteral("H5001"));
    QCOMPARE(text("txtID"), QStringLiteral("A1001"));
    QCOMPARE(text("txtChiefComplaints"), QStringLiteral("Fever\ncough"));
    QCOMPARE(text("txtADMDiagnosis"), QStringLiteral("CAP"));
    QCOMPARE(text("txtImpression"), QStringLiteral("r/o PTB"));
    QCOMPARE(text("txtCourseHistory"), QStringLiteral("stable"));
    // The last-edit box holds the user, a newline, then the date and time.
    QCOMPARE(text("txtLastEdit"),
             QStringLiteral("N2002\n") + ward::DateTimeText(edited));
    // The user, the date and the time are all on show, however the date and time wrap.
    auto* lastEdit = Control<QPlainTextEdit>(*window, QStringLiteral("txtLastEdit"));
    // The cursor at the end of the document must have its bottom edge inside the viewport, so the
    // last line shows without scrolling.
    QTextCursor end(lastEdit->document());
    end.movePosition(QTextCursor::End);
    QVERIFY(lastEdit->cursorRect(end).bottom() < lastEdit->viewport()->height());
    const std::pair<const char*, const char*> profile[] = {
        {"txtBriefHistory", "brief"},      {"txtSkin", "skin"},           {"txtHeadNeck", "head"},
        {"txtThorax", "thorax"},           {"txtAbdomen", "abdomen"},     {"txtExtremeties", "extremities"},
        {"txtLympNodes", "nodes"},         {"txtGenitalia", "genitalia"}, {"txtRectal", "rectal"},
        {"txtNeurological", "neuro"},      {"txtRemarks", "remarks"},     {"txtGeneralSurvey", "survey"},
        {"txtCourseNurse", "nurse course"}};
    // Each of the thirteen nurse-profile columns inserted above must land in its own box.
    for (const auto& [box, value] : profile)
        QCOMPARE(text(box), QLatin1String(value));
    // Length limits cut loaded values too.
    QCOMPARE(text("txtTemperature"), QStringLiteral("38.2"));
    QCOMPARE(text("txtPulserate"), QStringLiteral("100"));
    QCOMPARE(text("txtRespiratoryrate"), QStringLiteral("20"));
    QCOMPARE(text("txtO2Sat"), QStringLiteral("98%"));
    QCOMPARE(Control<QLabel>(*window, QStringLiteral("lblVitalsBy"))->text(), QStringLiteral("N0007"));
    verifyLoadedState();
}

// Each shape expands into one row per backend. stored is what the BP column holds; twoBoxes is the
// expected state of chkBP.
void TestAdmissionLoad::bloodPressureShapes_data() {
    QTest::addColumn<Backend>("backend");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("twoBoxes");
    QTest::addColumn<QString>("systolic");
    QTest::addColumn<QString>("diastolic");
    const auto shape = [](const char* label, const QVariant& stored, bool twoBoxes, const char* systolic,
                          const char* diastolic) {
        AddBackendRowsWith(label, [=](QTestData& row) {
            row << stored << twoBoxes << QString::fromUtf8(systolic) << QString::fromUtf8(diastolic);
        });
    };
    shape("120/80", QStringLiteral("120/80"), true, "120", "80");
    shape("slash at the end", QStringLiteral("120/"), true, "120", "");
    shape("slash first", QStringLiteral("/80"), true, "", "80");
    // Splitting happens at the first slash only. The diastolic box gets "85/2", which its
    // 3-character limit cuts to "85/".
    shape("two slashes", QStringLiteral("130/85/2"), true, "130", "85/");
    // In two-box mode the first box holds at most 3 characters, so "1200" becomes "120".
    shape("four digits", QStringLiteral("1200/80"), true, "120", "80");
    // Without a slash the whole value goes into one wide first box, and chkBP ends up unchecked.
    shape("no slash", QStringLiteral("normal"), false, "normal", "");
    // A NULL string gives one-box mode with both boxes empty.
    shape("NULL", QVariant(QMetaType(QMetaType::QString)), false, "", "");
}

void TestAdmissionLoad::bloodPressureShapes() {
    WARD_FETCH_BACKEND(backend);
    QFETCH(QVariant, stored);
    QFETCH(bool, twoBoxes);
    QFETCH(QString, systolic);
    QFETCH(QString, diastolic);
    start(backend);
    // The marker is stored as a NULL integer.
    addVitalSigns(stored, QVariant(QMetaType(QMetaType::Int)));
    // Start from the other mode, so loading has to switch it (and its handler empties the boxes).
    window->findChild<QTabWidget*>(QStringLiteral("SSTab1"))->setEnabled(true);
    Control<QCheckBox>(*window, QStringLiteral("chkBP"))->setChecked(!twoBoxes);
    // A "99" in the second box must be replaced, either by the diastolic value or by nothing.
    Control<QLineEdit>(*window, QStringLiteral("txtBloodPressure(1)"))->setText(QStringLiteral("99"));
    window->findChild<QTabWidget*>(QStringLiteral("SSTab1"))->setEnabled(false);

    typeAndLoad(admission.idNumber);

    QVERIFY2(boxes->boxes().isEmpty(), qPrintable(boxes->texts().join(u'|')));
    QCOMPARE(Control<QCheckBox>(*window, QStringLiteral("chkBP"))->isChecked(), twoBoxes);
    auto* first = Control<QLineEdit>(*window, QStringLiteral("txtBloodPressure(0)"));
    QCOMPARE(first->text(), systolic);
    QCOMPARE(text("txtBloodPressure(1)"), diastolic);
    // The first box is 615 twips wide in two-box mode and 1515 in one-box mode, converted with the
    // same TwipsToPixels the window uses.
    QCOMPARE(first->width(), ward::TwipsToPixels(twoBoxes ? 615 : 1515));
    // The 3-character limit is set in two-box mode only.
    QCOMPARE(first->maxLength() == 3, twoBoxes);
    // The default pulse of 80 shows the rest of the row loaded alongside the blood pressure.
    QCOMPARE(text("txtPulserate"), QStringLiteral("80"));
}

// Each of the three tables gets a row that holds only the admission number; every other column is
// NULL.
void TestAdmissionLoad::nullColumnsShowEmptyWithoutMessages() {
    WARD_FETCH_BACKEND(backend);
    start(backend);
    hospital->exec(QStringLiteral("INSERT INTO Patient_Data.tbPatientHistory (IDNum) VALUES (:i)"),
                   {{QStringLiteral(":i"), admission.idNumber}});
    hospital->exec(QStringLiteral("INSERT INTO Station.tbNurseProfile (IDNum) VALUES (:i)"),
                   {{QStringLiteral(":i"), admission.idNumber}});
    hospital->exec(QStringLiteral("INSERT INTO Station.tbNurseVitalSigns (IDNum) VALUES (:i)"),
                   {{QStringLiteral(":i"), admission.idNumber}});

    typeAndLoad(admission.idNumber);

    QVERIFY2(boxes->boxes().isEmpty(), qPrintable(boxes->texts().join(u'|')));
    // The history row's NULLs overwrite what the patient search showed.
    for (const char* name :
         {"txtADMDiagnosis", "txtChiefComplaints", "txtImpression", "txtCourseHistory", "txtBriefHistory",
          "txtSkin", "txtRemarks", "txtCourseNurse", "txtBloodPressure(0)", "txtTemperature", "txtO2Sat"})
        QVERIFY2(text(name).isEmpty(), name);
    // With a NULL user and time, only the separating newline remains.
    QCOMPARE(text("txtLastEdit"), QStringLiteral("\n"));
    QCOMPARE(Control<QLabel>(*window, QStringLiteral("lblVitalsBy"))->text(), QString());
    verifyLoadedState();
}

void TestAdmissionLoad::missingRowsKeepWhatTheBoxesHold_data() {
    QTest::addColumn<Backend>("backend");
    // An empty list means no vital-sign rows. Rows marked 1 and 2 are ones that loading passes
    // over, as the expectations below show.
    QTest::addColumn<QVariantList>("vitalMarkers"); // the admission's vital-sign rows, by Marker
    AddBackendRowsWith("no rows at all", [](QTestData& row) { row << QVariantList{}; });
    AddBackendRowsWith("only set-aside vital signs", [](QTestData& row) { row << QVariantList{1, 2}; });
}

void TestAdmissionLoad::missingRowsKeepWhatTheBoxesHold() {
    WARD_FETCH_BACKEND(backend);
    QFETCH(QVariantList, vitalMarkers);
    start(backend);
    for (const QVariant& marker : vitalMarkers)
        addVitalSigns(QStringLiteral("90/60"), marker);
    // These values are set before loading. No row replaces them, so each must still be there
    // afterwards.
    const std::pair<const char*, const char*> earlier[] = {{"txtLastEdit", "N9\nyesterday"},
                                                           {"txtSkin", "earlier skin"},
                                                           {"txtCourseNurse", "earlier course"},
                                                           {"txtTemperature", "36"},
                                                           {"txtBloodPressure(1)", "70"}};
    for (const auto& [name, value] : earlier) {
        if (auto* line = window->findChild<QLineEdit*>(QLatin1String(name)))
            line->setText(QLatin1String(value));
        else
            Control<QPlainTextEdit>(*window, QLatin1String(name))->setPlainText(QLatin1String(value));
    }
    // The number is set directly and LoadData() is called, so no key handling takes part.
    Control<QLineEdit>(*window, QStringLiteral("txtID"))->setText(admission.idNumber);

    window->LoadData();

    QVERIFY2(boxes->boxes().isEmpty(), qPrintable(boxes->texts().join(u'|')));
    // Without a history row the record boxes show what the patient search knows.
    QCOMPARE(text("txtADMDiagnosis"), admission.admittingDiagnosis);
    QCOMPARE(text("txtChiefComplaints"), admission.chiefComplaint);
    for (const auto& [name, value] : earlier)
        QCOMPARE(text(name), QLatin1String(value));
    // With no usable reading, two-box mode stays on.
    QVERIFY(Control<QCheckBox>(*window, QStringLiteral("chkBP"))->isChecked());
    verifyLoadedState();
}

void TestAdmissionLoad::failingStepsAreReportedAndLoadingGoesOn() {
    WARD_FETCH_BACKEND(backend);
    start(backend);
    // A patient without a master row: the patient search has no names for the header.
    hospital->exec(QStringLiteral("DELETE FROM Patient_Data.tbMaster"));
    // A nurse-profile table that cannot be read: its query and each of its reads fail.
    hospital->connection().execute(QStringLiteral("DROP TABLE Station.tbNurseProfile"));
    addVitalSigns(QStringLiteral("110/70"), 0);
    // A label whose read fails must keep what it showed before.
    Control<QLabel>(*window, QStringLiteral("lblPatient(7)"))->setText(QStringLiteral("kept"));

    typeAndLoad(admission.idNumber);

    const QStringList messages = boxes->texts();
    for (const QString& message : messages)
        QVERIFY2(message.startsWith(QStringLiteral("LoadData ")), qPrintable(message));
    // Three names, the profile query and its thirteen reads.
    QCOMPARE(messages.count(QStringLiteral("LoadData Invalid use of Null")), 3);
    QCOMPARE(messages.size(), 3 + 1 + 13);
    for (const auto& box : boxes->boxes()) {
        // Every message offers only an OK button and carries the program title.
        QCOMPARE(box.buttons, ward::MsgButtons::Ok);
        QCOMPARE(box.title, ward::kProgramTitle);
    }
    QCOMPARE(label(7), QStringLiteral("kept"));
    // Age and hospital number still load, since the failed name reads do not stop the load.
    QCOMPARE(label(10), QStringLiteral(" 42"));
    QCOMPARE(label(13), QStringLiteral("H5001"));
    // The vital signs load after the profile step has failed.
    QCOMPARE(text("txtBloodPressure(0)"), QStringLiteral("110"));
    verifyLoadedState();
}

// A thrown error is reported as "LoadData " followed by its text; a plain refusal shows no message
// at all.
void TestAdmissionLoad::admissionCheckThatFailsOrRefusesStopsLoading_data() {
    QTest::addColumn<bool>("throws");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("check fails") << true << QStringList{QStringLiteral("LoadData Search unavailable")};
    QTest::newRow("check says no") << false << QStringList{};
}

void TestAdmissionLoad::admissionCheckThatFailsOrRefusesStopsLoading() {
    QFETCH(bool, throws);
    QFETCH(QStringList, messages);
    start(Backend::SQLite);
    // One real load, then cmdOption(2) empties the window, so the second load starts from a clear
    // window.
    typeAndLoad(admission.idNumber);
    Control<QPushButton>(*window, QStringLiteral("cmdOption(2)"))->click();
    auto search = std::make_shared<FailingSearch>(throws);
    // The window's search is replaced; the test keeps its own shared pointer to read asked
    // afterwards.
    ward::modPublic::objPatientSearch = search;
    // Clearing the boxes leaves only the second load's messages to compare.
    boxes->clear();

    typeAndLoad(QStringLiteral(" A1001"));

    // The number reaches the check untrimmed, with its leading space.
    QCOMPARE(search->asked, QStringList{QStringLiteral(" A1001")});
    QCOMPARE(boxes->texts(), messages);
    // Nothing may load: the labels are empty, the box stays editable, and the buttons and tabs
    // stay disabled.
    for (int i = 7; i <= 13; ++i)
        QVERIFY(label(i).isEmpty());
    QVERIFY(!Control<QLineEdit>(*window, QStringLiteral("txtID"))->isReadOnly());
    QVERIFY(!Control<QPushButton>(*window, QStringLiteral("cmdOption(0)"))->isEnabled());
    QVERIFY(!Control<QTabWidget>(*window, QStringLiteral("SSTab1"))->isEnabled());
}

void TestAdmissionLoad::enterInTheReadOnlyBoxReloads() {
    start(Backend::SQLite);
    typeAndLoad(admission.idNumber);
    Control<QPlainTextEdit>(*window, QStringLiteral("txtChiefComplaints"))
        ->setPlainText(QStringLiteral("edited"));
    Control<QTabWidget>(*window, QStringLiteral("SSTab1"))->setCurrentIndex(1);
    // The next message box, the unsaved-changes prompt, is answered with Discard.
    boxes->answerNext(ward::MsgAnswer::Discard);

    QLineEdit* id = Control<QLineEdit>(*window, QStringLiteral("txtID"));
    id->setFocus();
    // The keypad Enter reloads just as Return does, even though the box is read-only.
    QTest::keyClick(id, Qt::Key_Enter);

    // The reload replaces the edit with the stored value, and tab 1 stays selected.
    QCOMPARE(text("txtChiefComplaints"), admission.chiefComplaint);
    QCOMPARE(boxes->texts(), QStringList{QStringLiteral("Admission A1001 has changes that are not saved.")});
    verifyLoadedState(1);
}

void TestAdmissionLoad::searchButtonClearsAndLetsTheUserSearch() {
    start(Backend::SQLite);
    typeAndLoad(admission.idNumber);
    QStringList shownWindows;
    // Every dialog is rejected at once, and its class is recorded.
    ward::test::ScriptedModals modals([&](QDialog& dialog) {
        shownWindows << dialog.metaObject()->className();
        return int(QDialog::Rejected);
    });

    Control<QPushButton>(*window, QStringLiteral("cmdSearch"))->click();

    // Exactly one dialog is shown.
    QCOMPARE(shownWindows.size(), 1); // the search dialog of the patient search
    QCOMPARE(text("txtID"), QString());
    QCOMPARE(label(7), QString());
    QCOMPARE(text("txtChiefComplaints"), QString());
    QVERIFY(!Control<QLineEdit>(*window, QStringLiteral("txtID"))->isReadOnly());
    QVERIFY(!Control<QPushButton>(*window, QStringLiteral("cmdOption(0)"))->isEnabled());
}

// The clearing routine keeps the reading's author, the blood-pressure mode and the history grid;
// the next admission must not show them beside its own data. A reload of the same one keeps them.
void TestAdmissionLoad::nextAdmissionDropsThePreviousReadingAndHistory() {
    start(Backend::SQLite);
    addVitalSigns(QStringLiteral("normal"), 0);
    AdmissionFixture next;
    next.idNumber = QStringLiteral("A1002");
    next.hospitalNumber = QStringLiteral("H5002");
    ward::test::AddAdmission(*hospital, next);
    typeAndLoad(admission.idNumber);
    // The history grid fills with the admission's single reading.
    Control<QPushButton>(*window, QStringLiteral("cmdVitalsHist"))->click();
    auto* grid = Control<QTableView>(*window, QStringLiteral("grdHist"));
    auto* chkBP = Control<QCheckBox>(*window, QStringLiteral("chkBP"));
    auto* vitalsBy = Control<QLabel>(*window, QStringLiteral("lblVitalsBy"));
    QCOMPARE(grid->model()->rowCount(), 1);
    QVERIFY(!chkBP->isChecked());
    QCOMPARE(vitalsBy->text(), QStringLiteral("N0007"));

    // Return in the read-only box reloads the same admission; the grid and author stay.
    QTest::keyClick(Control<QLineEdit>(*window, QStringLiteral("txtID")), Qt::Key_Return);
    QCOMPARE(grid->model()->rowCount(), 1);
    QCOMPARE(vitalsBy->text(), QStringLiteral("N0007"));

    // Clears the window before the next admission, which has no vital signs.
    Control<QPushButton>(*window, QStringLiteral("cmdOption(2)"))->click();
    typeAndLoad(next.idNumber);

    verifyLoadedState();
    QCOMPARE(label(13), next.hospitalNumber);
    // The grid, blood-pressure mode and author label are back to their empty state: no rows, two
    // boxes, "by".
    QCOMPARE(grid->model()->rowCount(), 0);
    QVERIFY(chkBP->isChecked());
    QCOMPARE(vitalsBy->text(), QStringLiteral("by"));
    QCOMPARE(text("txtBloodPressure(0)"), QString());
    QVERIFY2(boxes->boxes().isEmpty(), qPrintable(boxes->texts().join(u'|')));
}

void TestAdmissionLoad::closeNextPatientEmptiesALoadedWindow() {
    start(Backend::SQLite);
    typeAndLoad(admission.idNumber);
    Control<QTabWidget>(*window, QStringLiteral("SSTab1"))->setCurrentIndex(2);
    Control<QPlainTextEdit>(*window, QStringLiteral("txtCourseNurse"))
        ->setPlainText(QStringLiteral("unsaved"));
    boxes->answerNext(ward::MsgAnswer::Discard);

    Control<QPushButton>(*window, QStringLiteral("cmdOption(2)"))->click();

    QCOMPARE(boxes->texts(), QStringList{QStringLiteral("Admission A1001 has changes that are not saved.")});
    QCOMPARE(text("txtID"), QString());
    QVERIFY(!Control<QLineEdit>(*window, QStringLiteral("txtID"))->isReadOnly());
    for (int i = 7; i <= 13; ++i)
        QVERIFY(label(i).isEmpty());
    for (const char* name : {"txtCourseNurse", "txtChiefComplaints", "txtADMDiagnosis", "txtLastEdit"})
        QVERIFY2(text(name).isEmpty(), name);
    auto* tabs = Control<QTabWidget>(*window, QStringLiteral("SSTab1"));
    // Clearing also returns the tabs to the first one.
    QCOMPARE(tabs->currentIndex(), 0);
    QVERIFY(!tabs->isEnabled());
    for (const char* name : {"cmdOption(0)", "cmdPrint(0)", "cmdPrint(1)"})
        QVERIFY2(!Control<QPushButton>(*window, QLatin1String(name))->isEnabled(), name);
    QCOMPARE(focusName(), QStringLiteral("txtID"));
    QCOMPARE(hospital->count(QStringLiteral("SELECT count(*) FROM Station.tbNurseProfile")), 0);
    // After clearing, the box accepts typing again.
    QTest::keyClicks(Control<QLineEdit>(*window, QStringLiteral("txtID")), QStringLiteral("A2"));
    QCOMPARE(text("txtID"), QStringLiteral("A2"));
}

QTEST_MAIN(TestAdmissionLoad)
#include "tst_admissionload.moc"
