// Leaving or reloading a loaded admission through the real window: entries that are not saved are
// asked about (save, discard or stay), unchanged ones never are, and a save is confirmed in the
// window until the next load. Remarks and General Survey typed before any admission is loaded are
// asked about too, when leaving them and when a load would replace them.
#include "admission/frmadmissionrecord.h"
#include "admissiontestkit.h"
#include "base/datetimetext.h"
#include "startup/messagebox.h"
#include "testsession.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>
#include <memory>

using ward::MsgAnswer;
using ward::MsgButtons;
using ward::test::AdmissionFixture;
using ward::test::Backend;
using ward::test::Control;
using ward::test::ScriptedMessageBoxes;
using ward::test::TestHospital;
using ward::test::TestSession;

namespace {

enum class Way { Exit, Escape, CloseBox, CloseNext, Search, EnterInAdmissionNumber, UpdatePatientHistory };
// What going on does to the window.
enum class Outcome { Closed, Emptied, Reloaded };
// How the save under Save fails, if it does.
enum class SaveFailure { None, RequiredEntry, Database };

// The texts below are compared word for word with what the window shows in its message boxes. If
// the window's wording changes, the matching string here must change with it, or every row that
// expects a question fails.
const QString kTyped = QStringLiteral("CAP-MR, typed");
const QString kQuestion = QStringLiteral("Admission A1001 has changes that are not saved.");
const QString kHistoryQuestion = QStringLiteral("History data will be overwritten, are you sure?");
const QString kTypedBeforeLoading =
    QStringLiteral("The Remarks and General Survey you typed are not saved: no admission is loaded.");
const QString kReplacedByLoading =
    QStringLiteral("Admission A1001 has Remarks or a General Survey of its own; loading it put them in place of "
                   "what you typed before.");

// Gives what happens to the window when the nurse goes on without cancelling. The close box, Exit
// and Esc close it. Close/Next and search empty it. Enter in the admission number and the history
// update load the same admission again.
Outcome outcomeOf(Way way) {
    switch (way) {
    case Way::Exit:
    case Way::Escape:
    case Way::CloseBox: return Outcome::Closed;
    case Way::CloseNext:
    case Way::Search: return Outcome::Emptied;
    case Way::EnterInAdmissionNumber:
    case Way::UpdatePatientHistory: return Outcome::Reloaded;
    }
    // Reached only for a value outside the enum. It also keeps compilers from warning that the
    // function can end without a return.
    return Outcome::Closed;
}

} // namespace

// These declarations let the enums travel through QTest::addColumn and QFETCH in the data rows;
// without them the data columns would not compile.
Q_DECLARE_METATYPE(Way)
Q_DECLARE_METATYPE(ward::MsgAnswer)
Q_DECLARE_METATYPE(SaveFailure)

class TestLeavingAdmission : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls this after every row of a data-driven test as well as after each plain test, so
    // each row begins with nothing left from the previous one.
    void cleanup();

    void leavingOrReloading_data();
    void leavingOrReloading();
    void failedSaveStaysWithTheEntries_data();
    void failedSaveStaysWithTheEntries();
    void whatCountsAsAChange_data();
    void whatCountsAsAChange();
    void saveIsConfirmedUntilTheNextLoad();
    void reloadAfterSavingKeepsTheConfirmation();
    void updatePatientHistoryAsksAboutUnsavedEntriesFirst_data();
    void updatePatientHistoryAsksAboutUnsavedEntriesFirst();
    void leavingEntriesTypedBeforeLoading_data();
    void leavingEntriesTypedBeforeLoading();
    void loadingOverEntriesTypedBeforeLoading_data();
    void loadingOverEntriesTypedBeforeLoading();

private:
    void start();
    void load();
    void leave(Way way);
    QPlainTextEdit* memo(const QString& name) { return Control<QPlainTextEdit>(*window, name); }
    QLineEdit* idBox() { return Control<QLineEdit>(*window, QStringLiteral("txtID")); }
    QLabel* confirmation() { return Control<QLabel>(*window, QStringLiteral("lblSaveConfirmation")); }
    // A read-only admission number box is the test's only sign that an admission is loaded; an
    // empty or cancelled window leaves the box editable.
    bool loaded() { return idBox()->isReadOnly(); }
    // When no history row exists for the admission this yields a null QString, which is what the
    // unsaved cases compare against.
    QString storedImpression() {
        return hospital->scalar(QStringLiteral("SELECT AdmImpression FROM Patient_Data.tbPatientHistory WHERE "
                                               "IDNum = :i"),
                                {{QStringLiteral(":i"), admission.idNumber}});
    }
    // Counts every history row, not just this admission's. Because each test starts on a fresh
    // database, zero means nothing was saved.
    int historyRows() { return hospital->count(QStringLiteral("SELECT count(*) FROM Patient_Data.tbPatientHistory")); }
    // The column and table are spliced into the SQL text with arg; only the admission number is
    // bound. Callers pass fixed literal names.
    QString stored(const QString& column, const QString& table) {
        return hospital->scalar(QStringLiteral("SELECT %1 FROM %2 WHERE IDNum = :i").arg(column, table),
                                {{QStringLiteral(":i"), admission.idNumber}});
    }

    std::unique_ptr<TestHospital> hospital;
    std::unique_ptr<TestSession> session;
    std::unique_ptr<ScriptedMessageBoxes> boxes;
    std::unique_ptr<ward::admission::frmAdmissionRecord> window;
    AdmissionFixture admission;
    int searchWindowsShown = 0;
};

void TestLeavingAdmission::cleanup() {
    // Members are released in reverse order of creation, so the window goes first, before the
    // session and database it was built over.
    window.reset();
    boxes.reset();
    session.reset();
    hospital.reset();
}

// The admission has a reading, so loading switches the blood-pressure boxes and fills them: none
// of that is a change of the nurse's.
void TestLeavingAdmission::start() {
    // Each test builds its own SQLite hospital in start(), so rows never see one another's saves
    // or dropped tables.
    hospital = std::make_unique<TestHospital>(Backend::SQLite);
    session = std::make_unique<TestSession>(*hospital);
    boxes = std::make_unique<ScriptedMessageBoxes>();
    // The fixture is reset before it is added, so every row uses the same default admission.
    admission = AdmissionFixture{};
    ward::test::AddAdmission(*hospital, admission);
    hospital->exec(QStringLiteral("INSERT INTO Station.tbNurseVitalSigns (IDNum, BP, PulseRate, Ninitial, Marker) "
                                  "VALUES (:i, '120/80', '88', 'N0002', 0)"),
                   {{QStringLiteral(":i"), admission.idNumber}});
    window = std::make_unique<ward::admission::frmAdmissionRecord>();
    // A failed QVERIFY returns only from start. The calling test then goes on with the failure
    // already recorded.
    QVERIFY(ward::test::ShowForSaving(*window));
}

void TestLeavingAdmission::load() {
    // Unlike leave(Way::EnterInAdmissionNumber), this first enters the number and then requires
    // that the load took effect.
    ward::test::EnterAdmissionNumber(*window, admission.idNumber);
    QVERIFY(loaded());
}

// Drives each way through the real control: a button click, a key sent to a focused box, or a
// close event. The window's own handling, not a direct call, decides whether to ask.
void TestLeavingAdmission::leave(Way way) {
    switch (way) {
    case Way::Exit:
        // The data rows name cmdOption(1) as Exit and cmdOption(2) as Close/Next Patient;
        // cmdOption(0) is the save button used further down.
        Control<QPushButton>(*window, QStringLiteral("cmdOption(1)"))->click();
        break;
    case Way::Escape: {
        // Esc goes to a focused child box rather than the window. The window's Esc handling must
        // therefore reach it from inside a memo.
        QPlainTextEdit* impression = memo(QStringLiteral("txtImpression"));
        impression->setFocus();
        QTest::keyClick(impression, Qt::Key_Escape);
        break;
    }
    case Way::CloseBox:
        // QWidget::close sends the same close event as the title-bar close box, so the window's
        // question runs on this path too.
        window->close();
        break;
    case Way::CloseNext:
        Control<QPushButton>(*window, QStringLiteral("cmdOption(2)"))->click();
        break;
    case Way::Search:
        Control<QPushButton>(*window, QStringLiteral("cmdSearch"))->click();
        break;
    case Way::EnterInAdmissionNumber:
        // Enter in the admission number box, with an admission already loaded, loads that
        // admission again.
        idBox()->setFocus();
        QTest::keyClick(idBox(), Qt::Key_Return);
        break;
    case Way::UpdatePatientHistory:
        Control<QPushButton>(*window, QStringLiteral("cmdUpdatePatientHistory"))->click();
        break;
    }
}

// There are seven ways times four rows, 28 cases in all. The unchanged row scripts Cancel, but no
// box is expected, so that answer would matter only if a question appeared by mistake.
void TestLeavingAdmission::leavingOrReloading_data() {
    QTest::addColumn<Way>("way");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<MsgAnswer>("answer");
    const std::pair<Way, const char*> ways[] = {{Way::Exit, "Exit"},
                                                {Way::Escape, "Esc"},
                                                {Way::CloseBox, "close box"},
                                                {Way::CloseNext, "Close/Next Patient"},
                                                {Way::Search, "search button"},
                                                {Way::EnterInAdmissionNumber, "Enter in txtID"},
                                                {Way::UpdatePatientHistory, "Update Patient History"}};
    for (const auto& [way, name] : ways) {
        QTest::addRow("%s, nothing changed", name) << way << false << MsgAnswer::Cancel;
        QTest::addRow("%s, changed, Save", name) << way << true << MsgAnswer::Save;
        QTest::addRow("%s, changed, Discard", name) << way << true << MsgAnswer::Discard;
        QTest::addRow("%s, changed, Cancel", name) << way << true << MsgAnswer::Cancel;
    }
}

void TestLeavingAdmission::leavingOrReloading() {
    QFETCH(Way, way);
    QFETCH(bool, changed);
    QFETCH(MsgAnswer, answer);
    start();
    load();
    // Every dialog opened during the test returns 0, which is QDialog::Rejected, as if the nurse
    // closed the search window. shown() counts how many opened.
    ward::test::ScriptedModals searchWindows([](QDialog&) { return 0; }); // the nurse closes the search
    if (changed)
        memo(QStringLiteral("txtImpression"))->setPlainText(kTyped);
    // The update asks about unsaved entries instead of its own question.
    const bool asksUpdate = way == Way::UpdatePatientHistory && !changed;
    if (asksUpdate)
        boxes->answerNext(MsgAnswer::Yes);
    boxes->answerNext(answer);

    leave(way);

    QStringList expectedBoxes;
    if (asksUpdate)
        expectedBoxes << kHistoryQuestion;
    if (changed)
        expectedBoxes << kQuestion;
    // Checks both the order and the count of the boxes. An extra or missing box fails the row, not
    // only a wrong text.
    QCOMPARE(boxes->texts(), expectedBoxes);
    if (changed) {
        QCOMPARE(boxes->boxes().constLast().buttons, MsgButtons::SaveDiscardCancel);
        QCOMPARE(boxes->boxes().constLast().title, ward::kProgramTitle);
    }

    // For example, for Search, changed, Cancel, goesOn is false and saved is false. No search
    // window opens, and the window stays loaded with the typed text.
    const bool goesOn = !changed || answer != MsgAnswer::Cancel;
    const bool saved = changed && answer == MsgAnswer::Save;
    QCOMPARE(historyRows(), saved ? 1 : 0);
    QCOMPARE(storedImpression(), saved ? kTyped : QString());
    QCOMPARE(searchWindows.shown(), goesOn && way == Way::Search ? 1 : 0);
    QCOMPARE(confirmation()->text().startsWith(QStringLiteral("Admission A1001 saved at ")), saved);

    // Cancel leaves the admission loaded and visible, which is what the Reloaded checks below
    // expect, so it is treated as Reloaded.
    const Outcome outcome = goesOn ? outcomeOf(way) : Outcome::Reloaded;
    QCOMPARE(window->isVisible(), outcome != Outcome::Closed);
    if (outcome == Outcome::Closed)
        return;
    QCOMPARE(loaded(), outcome == Outcome::Reloaded);
    QCOMPARE(idBox()->text(), outcome == Outcome::Reloaded ? admission.idNumber : QString());
    // Cancel keeps the typed text. A save followed by a reload shows the stored typed text.
    // Discard then reload, for Enter, changed, Discard, shows an empty box, as does any emptied
    // window.
    const QString impressionShown = !goesOn ? kTyped : outcome == Outcome::Reloaded && saved ? kTyped : QString();
    QCOMPARE(memo(QStringLiteral("txtImpression"))->toPlainText(), impressionShown);
}

// There are ten rows. The database rows carry no message, so only the count of boxes is checked
// for them, not the wording of the error.
void TestLeavingAdmission::failedSaveStaysWithTheEntries_data() {
    QTest::addColumn<Way>("way");
    QTest::addColumn<SaveFailure>("failure");
    QTest::addColumn<QString>("message");
    const QString required = QStringLiteral("Enter Admitting Diagnosis.");
    QTest::newRow("Exit, diagnosis missing") << Way::Exit << SaveFailure::RequiredEntry << required;
    QTest::newRow("Esc, diagnosis missing") << Way::Escape << SaveFailure::RequiredEntry << required;
    QTest::newRow("close box, diagnosis missing") << Way::CloseBox << SaveFailure::RequiredEntry << required;
    QTest::newRow("Close/Next, diagnosis missing") << Way::CloseNext << SaveFailure::RequiredEntry << required;
    QTest::newRow("search, diagnosis missing") << Way::Search << SaveFailure::RequiredEntry << required;
    QTest::newRow("Enter, diagnosis missing") << Way::EnterInAdmissionNumber << SaveFailure::RequiredEntry
                                              << required;
    QTest::newRow("update history, diagnosis missing")
        << Way::UpdatePatientHistory << SaveFailure::RequiredEntry << required;
    QTest::newRow("close box, database refuses") << Way::CloseBox << SaveFailure::Database << QString();
    QTest::newRow("Close/Next, database refuses") << Way::CloseNext << SaveFailure::Database << QString();
    QTest::newRow("Enter, database refuses") << Way::EnterInAdmissionNumber << SaveFailure::Database
                                             << QString();
}

void TestLeavingAdmission::failedSaveStaysWithTheEntries() {
    QFETCH(Way, way);
    QFETCH(SaveFailure, failure);
    QFETCH(QString, message);
    start();
    load();
    ward::test::ScriptedModals searchWindows([](QDialog&) { return 0; });
    memo(QStringLiteral("txtImpression"))->setPlainText(kTyped);
    // There are two ways to make the save under Save fail. Clearing the admitting diagnosis trips
    // the window's required-entry check. Dropping tbNurseProfile makes the database write fail.
    if (failure == SaveFailure::RequiredEntry)
        memo(QStringLiteral("txtADMDiagnosis"))->clear();
    else
        hospital->exec(QStringLiteral("DROP TABLE Station.tbNurseProfile"));
    boxes->answerNext(MsgAnswer::Save);

    leave(way);

    const QStringList texts = boxes->texts();
    // Exactly two boxes are expected: the unsaved-entries question, then the failure. A failed
    // save must not go on to leave and ask again.
    QCOMPARE(texts.size(), 2);
    QCOMPARE(texts.at(texts.size() - 2), kQuestion);
    if (!message.isEmpty())
        QCOMPARE(texts.constLast(), message);
    // After a failed save nothing is written, no search opens, and the admission stays loaded with
    // the typed text and no confirmation line.
    QCOMPARE(historyRows(), 0);
    QCOMPARE(searchWindows.shown(), 0);
    QVERIFY(window->isVisible());
    QVERIFY(loaded());
    QCOMPARE(idBox()->text(), admission.idNumber);
    QCOMPARE(memo(QStringLiteral("txtImpression"))->toPlainText(), kTyped);
    QVERIFY(confirmation()->text().isEmpty());
}

void TestLeavingAdmission::whatCountsAsAChange_data() {
    QTest::addColumn<QString>("control");
    // The typed text is appended after the loaded text, because the test presses End before
    // typing.
    QTest::addColumn<QString>("typed"); // into a box; a check box is clicked instead
    // When true, as many Backspaces as typed characters are pressed, which returns the box to
    // exactly its loaded text. That must not count as a change.
    QTest::addColumn<bool>("typedBackToTheLoadedText");
    QTest::addColumn<bool>("asked");
    QTest::newRow("admission-record box") << "txtChiefComplaints"
                                          << " with fever" << false << true;
    QTest::newRow("examination box") << "txtThorax"
                                     << "clear" << false << true;
    QTest::newRow("phrase check box writes its box") << "chkSkin(0)" << QString() << false << true;
    QTest::newRow("vital sign") << "txtTemperature"
                                << "38" << false << true;
    QTest::newRow("blood-pressure mode") << "chkBP" << QString() << false << true;
    QTest::newRow("nurse's course") << "txtCourseNurse"
                                    << "stable" << false << true;
    QTest::newRow("remarks") << "txtRemarks"
                             << "for CXR" << false << true;
    QTest::newRow("typed and taken back") << "txtGeneralSurvey"
                                          << "ambulatory" << true << false;
    // Moving to another tab changes nothing the nurse entered, so Close/Next must not ask.
    QTest::newRow("only the tab shown") << "SSTab1" << QString() << false << false;
}

void TestLeavingAdmission::whatCountsAsAChange() {
    QFETCH(QString, control);
    QFETCH(QString, typed);
    QFETCH(bool, typedBackToTheLoadedText);
    QFETCH(bool, asked);
    start();
    load();
    boxes->answerNext(MsgAnswer::Cancel);

    QWidget* target = Control<QWidget>(*window, control);
    // A target is either the tab widget, a check box that is clicked, or a text box that is typed
    // into.
    if (auto* tabs = qobject_cast<QTabWidget*>(target)) {
        tabs->setCurrentIndex(2);
    } else if (auto* check = qobject_cast<QCheckBox*>(target)) {
        check->click();
    } else {
        // Shows the tab page holding the box so it can take focus and keys. This relies on the box
        // sitting directly on a page of SSTab1.
        Control<QTabWidget>(*window, QStringLiteral("SSTab1"))->setCurrentWidget(target->parentWidget());
        target->setFocus();
        QTest::keyClick(target, Qt::Key_End);
        QTest::keyClicks(target, typed);
        if (typedBackToTheLoadedText)
            for (qsizetype i = 0; i < typed.size(); ++i)
                QTest::keyClick(target, Qt::Key_Backspace);
    }
    // Cancel is queued before this, so a question, if shown, keeps the admission loaded; no
    // question lets Close/Next empty the window.
    Control<QPushButton>(*window, QStringLiteral("cmdOption(2)"))->click();

    QCOMPARE(boxes->texts(), asked ? QStringList{kQuestion} : QStringList{});
    QCOMPARE(loaded(), asked); // Cancel stays; without a question Close/Next empties the window
}

void TestLeavingAdmission::saveIsConfirmedUntilTheNextLoad() {
    start();
    load();
    memo(QStringLiteral("txtImpression"))->setPlainText(kTyped);

    // The save button asks nothing, stores the typed impression and empties the window, as the
    // checks below show.
    Control<QPushButton>(*window, QStringLiteral("cmdOption(0)"))->click();

    QVERIFY2(boxes->texts().isEmpty(), qPrintable(boxes->texts().join(u'|')));
    QCOMPARE(storedImpression(), kTyped);
    QVERIFY(!loaded());
    const QString line = confirmation()->text();
    const QString prefix = QStringLiteral("Admission A1001 saved at ");
    QVERIFY2(line.startsWith(prefix) && line.endsWith(u'.'), qPrintable(line));
    // Takes the time between the prefix and the closing full stop. It is parsed with the system
    // locale and the seconds format, so the window must format the time the same way.
    const QTime shown = QLocale::system().toTime(line.mid(prefix.size()).chopped(1), ward::TimeFormatWithSeconds(QLocale::system()));
    QVERIFY2(shown.isValid(), qPrintable(line));
    // Allows up to a minute between the time shown and the time the test reads the clock.
    QVERIFY2(qAbs(shown.secsTo(QTime::currentTime())) <= 60, qPrintable(line));
    // The line lies below every control that was there before, in the window's free strip.
    const QRect lineArea = confirmation()->geometry();
    QVERIFY(window->rect().contains(lineArea));
    for (const char* name : {"txtRemarks", "txtGeneralSurvey", "grdHist"})
        QVERIFY2(!Control<QWidget>(*window, QLatin1String(name))->geometry().intersects(lineArea), name);

    // Closing for the next patient keeps it; a load of the next admission takes it away.
    Control<QPushButton>(*window, QStringLiteral("cmdOption(2)"))->click();
    // Close/Next on the already emptied window asks nothing and leaves the confirmation line
    // unchanged.
    QCOMPARE(confirmation()->text(), line);
    load();
    QVERIFY(confirmation()->text().isEmpty());
    QVERIFY(boxes->texts().isEmpty());
}

void TestLeavingAdmission::reloadAfterSavingKeepsTheConfirmation() {
    start();
    load();
    memo(QStringLiteral("txtImpression"))->setPlainText(kTyped);
    boxes->answerNext(MsgAnswer::Save);

    // With a change pending and Save queued, Enter saves first and then reloads the same
    // admission.
    QTest::keyClick(idBox(), Qt::Key_Return);

    QVERIFY(loaded());
    QCOMPARE(memo(QStringLiteral("txtImpression"))->toPlainText(), kTyped);
    // The confirmation from the save before the reload stays, because the reload is of the
    // admission just saved.
    QVERIFY(confirmation()->text().startsWith(QStringLiteral("Admission A1001 saved at ")));
    // The reloaded admission is what was saved: leaving it now asks nothing.
    Control<QPushButton>(*window, QStringLiteral("cmdOption(2)"))->click();
    QCOMPARE(boxes->texts(), QStringList{kQuestion});
    QVERIFY(!loaded());
}

void TestLeavingAdmission::updatePatientHistoryAsksAboutUnsavedEntriesFirst_data() {
    QTest::addColumn<MsgAnswer>("answer");
    QTest::newRow("Save") << MsgAnswer::Save;
    QTest::newRow("Discard") << MsgAnswer::Discard;
    QTest::newRow("Cancel") << MsgAnswer::Cancel;
}

// The nurse's course typed and not saved: the unsaved entries are asked about before the update.
// Saving stores the course in the patient history too; discarding writes nothing at all.
void TestLeavingAdmission::updatePatientHistoryAsksAboutUnsavedEntriesFirst() {
    QFETCH(MsgAnswer, answer);
    start();
    const QString storedCourse = QStringLiteral("Stable, for discharge planning");
    // Seeds an existing history row with a stored course, so the test can see whether the update
    // overwrote it.
    hospital->exec(QStringLiteral("INSERT INTO Patient_Data.tbPatientHistory (IDNum, AdmDiagnosis, ChiefComplaint, CourseWard)"
                                  " VALUES (:i, 'CAP-MR', 'Cough', :c)"),
                   {{QStringLiteral(":i"), admission.idNumber}, {QStringLiteral(":c"), storedCourse}});
    // The nurse profile holds the loaded course, 'Improving', which Discard brings back into the
    // box.
    hospital->exec(QStringLiteral("INSERT INTO Station.tbNurseProfile (IDNum, CourseWard) VALUES (:i, 'Improving')"),
                   {{QStringLiteral(":i"), admission.idNumber}});
    load();
    const QString typedCourse = QStringLiteral("Febrile overnight, not saved yet");
    memo(QStringLiteral("txtCourseNurse"))->setPlainText(typedCourse);
    boxes->answerNext(answer);

    Control<QPushButton>(*window, QStringLiteral("cmdUpdatePatientHistory"))->click();

    // Even when Save is chosen, only the unsaved-entries question appears. The overwrite question
    // is not shown in addition.
    QCOMPARE(boxes->texts(), QStringList{kQuestion});
    const bool saved = answer == MsgAnswer::Save;
    // Save writes the typed course to both tables. Discard and Cancel leave both holding their
    // stored values.
    QCOMPARE(stored(QStringLiteral("CourseWard"), QStringLiteral("Patient_Data.tbPatientHistory")),
             saved ? typedCourse : storedCourse);
    QCOMPARE(stored(QStringLiteral("CourseWard"), QStringLiteral("Station.tbNurseProfile")),
             saved ? typedCourse : u"Improving"_qs);
    QVERIFY(loaded());
    // Discard reloads 'Improving' from the nurse profile. Save and Cancel both keep the typed
    // course in the box.
    QCOMPARE(memo(QStringLiteral("txtCourseNurse"))->toPlainText(),
             answer == MsgAnswer::Discard ? u"Improving"_qs : typedCourse);
    // The history box shows the history table's course: the typed course after Save, the stored
    // course otherwise.
    QCOMPARE(memo(QStringLiteral("txtCourseHistory"))->toPlainText(), saved ? typedCourse : storedCourse);
}

void TestLeavingAdmission::leavingEntriesTypedBeforeLoading_data() {
    QTest::addColumn<Way>("way");
    QTest::addColumn<MsgAnswer>("answer"); // Ok: Discard
    // There are four ways times two answers. Enter and the history update are not tried here,
    // because both need a loaded admission.
    for (const auto& [way, name] : {std::pair{Way::CloseNext, "Close/Next Patient"}, std::pair{Way::Exit, "Exit"},
                                    std::pair{Way::CloseBox, "close box"}, std::pair{Way::Search, "search button"}}) {
        QTest::addRow("%s, Discard", name) << way << MsgAnswer::Ok;
        QTest::addRow("%s, Cancel", name) << way << MsgAnswer::Cancel;
    }
}

// Remarks typed into the empty window have no admission to be saved with: leaving them asks,
// with Cancel as the answer of Enter.
void TestLeavingAdmission::leavingEntriesTypedBeforeLoading() {
    QFETCH(Way, way);
    QFETCH(MsgAnswer, answer);
    start();
    ward::test::ScriptedModals searchWindows([](QDialog&) { return 0; });
    memo(QStringLiteral("txtRemarks"))->setPlainText(QStringLiteral("Came in by wheelchair"));
    boxes->answerNext(answer);

    leave(way);

    QCOMPARE(boxes->texts(), QStringList{kTypedBeforeLoading});
    // Cancel must be the default answer, so pressing Enter on this box keeps the typed remarks.
    QCOMPARE(boxes->boxes().constFirst().defaultAnswer, std::optional<MsgAnswer>(MsgAnswer::Cancel));
    const bool discarded = answer == MsgAnswer::Ok;
    // After Discard the window closes only for Exit and the close box. Close/Next and search keep
    // it open and empty. Cancel always keeps it open.
    QCOMPARE(window->isVisible(), !(discarded && way != Way::CloseNext && way != Way::Search));
    QCOMPARE(searchWindows.shown(), discarded && way == Way::Search ? 1 : 0);
    // A visible window shows empty remarks after Discard and the typed remarks after Cancel.
    if (window->isVisible())
        QCOMPARE(memo(QStringLiteral("txtRemarks"))->toPlainText(), discarded ? QString() : u"Came in by wheelchair"_qs);
}

void TestLeavingAdmission::loadingOverEntriesTypedBeforeLoading_data() {
    QTest::addColumn<bool>("nurseProfile");
    QTest::addColumn<MsgAnswer>("answer"); // Yes: Keep Typed, No: Use Stored
    // Without a nurse profile the load has nothing to put in place of the typed remarks. Cancel is
    // queued, but no box is expected.
    QTest::newRow("no nurse profile: kept without a question") << false << MsgAnswer::Cancel;
    QTest::newRow("nurse profile, Keep Typed") << true << MsgAnswer::Yes;
    QTest::newRow("nurse profile, Use Stored") << true << MsgAnswer::No;
    QTest::newRow("nurse profile, Cancel") << true << MsgAnswer::Cancel;
}

// The nurse types the remarks, then loads the admission. Where the admission has stored ones,
// the nurse chooses; what she typed into one box never clears the other.
void TestLeavingAdmission::loadingOverEntriesTypedBeforeLoading() {
    QFETCH(bool, nurseProfile);
    QFETCH(MsgAnswer, answer);
    start();
    const QString typed = QStringLiteral("Came in by wheelchair");
    const QString storedRemarks = QStringLiteral("For chest X-ray");
    const QString storedSurvey = QStringLiteral("Conscious, coherent");
    // Stores remarks in Others and a general survey, both of which the load would show.
    if (nurseProfile)
        hospital->exec(QStringLiteral("INSERT INTO Station.tbNurseProfile (IDNum, Others, GeneralSurvey) VALUES (:i, :r, :g)"),
                       {{QStringLiteral(":i"), admission.idNumber}, {QStringLiteral(":r"), storedRemarks},
                        {QStringLiteral(":g"), storedSurvey}});
    memo(QStringLiteral("txtRemarks"))->setPlainText(typed);
    boxes->answerNext(answer);

    // Enters the number directly instead of calling load(), because in the Cancel row the
    // admission must end up not loaded.
    ward::test::EnterAdmissionNumber(*window, admission.idNumber);

    QCOMPARE(boxes->texts().size(), nurseProfile ? 1 : 0);
    if (nurseProfile) {
        // Only the start of the text is compared; the box may go on after it.
        QVERIFY2(boxes->texts().constFirst().startsWith(kReplacedByLoading), qPrintable(boxes->texts().constFirst()));
        QCOMPARE(boxes->boxes().constFirst().defaultAnswer, std::optional<MsgAnswer>(MsgAnswer::Cancel));
    }
    const bool cancelled = nurseProfile && answer == MsgAnswer::Cancel;
    // Cancel leaves the window unloaded, yet the admission number stays in its box.
    QCOMPARE(loaded(), !cancelled);
    QCOMPARE(idBox()->text(), admission.idNumber);
    // Only Use Stored, the No answer, shows the stored remarks. Keep Typed, Cancel and the row
    // without a profile all keep "Came in by wheelchair".
    QCOMPARE(memo(QStringLiteral("txtRemarks"))->toPlainText(), answer == MsgAnswer::No ? storedRemarks : typed);
    // The stored survey appears whenever the profile is loaded, including under Keep Typed. Typing
    // remarks does not clear the survey.
    QCOMPARE(memo(QStringLiteral("txtGeneralSurvey"))->toPlainText(), nurseProfile && !cancelled ? storedSurvey : QString());
    // Loading never writes the typed remarks to the profile, whatever the answer.
    QCOMPARE(stored(QStringLiteral("Others"), QStringLiteral("Station.tbNurseProfile")), nurseProfile ? storedRemarks : QString());

    // Kept text is the nurse's unsaved entry of this admission (or, cancelled, of none yet).
    boxes->clear();
    boxes->answerNext(MsgAnswer::Cancel);
    Control<QPushButton>(*window, QStringLiteral("cmdOption(2)"))->click();
    // After Use Stored the window matches the database, so nothing is asked. After Cancel the
    // remarks are still typed before any load. Otherwise the kept text, even without a profile, is
    // an unsaved change of A1001.
    const QStringList asked = answer == MsgAnswer::No ? QStringList{}
                              : cancelled               ? QStringList{kTypedBeforeLoading}
                                                        : QStringList{kQuestion};
    QCOMPARE(boxes->texts(), asked);
}

// This creates the application object and runs each private slot as a test. The moc include is
// needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestLeavingAdmission)
#include "tst_leavingadmission.moc"
