// The admission-record window without a database: its empty state, geometry, tab order and
// access keys, the vital-sign keyboard rules, the phrase boxes and the required-text check.
#include "admission/frmadmissionrecord.h"
#include "admission/vitalsignsentry.h"
#include "admission/wrappingbutton.h"
#include "admissiontestkit.h"
#include "startup/twips.h"
#include "testsession.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>
#include <memory>

using ward::MsgAnswer;
using ward::MsgButtons;
using ward::MsgIcon;
using ward::admission::frmAdmissionRecord;
using ward::test::Control;
using ward::test::ScriptedMessageBoxes;

// Each private slot is one Qt Test case, run in declaration order; init runs before and cleanup
// after every case and every data row, so no case sees another's typing, ticks or message boxes.
class TestAdmissionWindow : public QObject {
    Q_OBJECT

private slots:
    // Builds a fresh message-box script and a fresh window for every case, then shows the window.
    void init();
    // Destroys the window first and the message-box script second, the reverse of init.
    void cleanup();

    void startsEmptyWithFocusInAdmissionNumber();
    void emptyStateLeavesBottomBoxesUsable();
    // Each slot ending in _data fills a table; QtTest then runs the slot of the same name once per
    // row, and that slot reads the columns with QFETCH.
    void controlGeometryInTwips_data();
    void controlGeometryInTwips();
    void tabOrderFollowsTheForm();
    void accessKeys_data();
    void accessKeys();
    void onlyTheWorkingAccessKeyIsUnderlined();
    void admissionNumberCaptionFocusesTheBox();
    void lengthLimitsAndReadOnlyBoxes_data();
    void lengthLimitsAndReadOnlyBoxes();
    void clearingRoutineKeepsTicksAndVitalsBy();
    void escapeAnywherePressesExit_data();
    void escapeAnywherePressesExit();

    void numericValue_data();
    void numericValue();
    void characterCodesAtTheFilterEdges_data();
    void characterCodesAtTheFilterEdges();
    void keyFilter_data();
    void keyFilter();
    void keyboardPasteIsDiscarded();
    void plausibilityQuestion_data();
    void plausibilityQuestion();
    void answeringNoKeepsTheFocus_data();
    void answeringNoKeepsTheFocus();
    void bloodPressureOrderCheck_data();
    void bloodPressureOrderCheck();
    void modeSwitchOfBloodPressure();
    void tabSkipsTheCoveredDiastolicBox_data();
    void tabSkipsTheCoveredDiastolicBox();
    void oxygenSaturationTakesAnyText();

    void phraseBoxes_data();
    void phraseBoxes();
    void phraseBoxHandlerTouchesOnlyItsGroup();

    void requiredTextCheck_data();
    void requiredTextCheck();

    void diagramNeedsALoadedAdmission_data();
    void diagramNeedsALoadedAdmission();

private:
    // These helpers fetch a named child control of the window as the given type through Control;
    // array members of the form are named with their index, as in "cmdOption(0)".
    QLineEdit* box(const QString& name) { return Control<QLineEdit>(*window, name); }
    QPlainTextEdit* memo(const QString& name) { return Control<QPlainTextEdit>(*window, name); }
    QCheckBox* check(const QString& name) { return Control<QCheckBox>(*window, name); }
    // The vital-sign frame lies on the tab control, which a loaded admission enables.
    void enableRecordTabs() { Control<QTabWidget>(*window, QStringLiteral("SSTab1"))->setEnabled(true); }
    // Sends one typed character to a widget as a bare press and release, for characters that need
    // no key code.
    void typeCharacter(QWidget* target, QChar character);
    // Gives the object name of the application's focus widget, or an empty string when nothing has
    // the focus, so a focus comparison fails with a readable name.
    QString focusName() const {
        QWidget* focus = QApplication::focusWidget();
        return focus ? focus->objectName() : QString();
    }

    // Owned by the fixture and rebuilt in init; every test reaches its controls by name through
    // the helpers above.
    std::unique_ptr<frmAdmissionRecord> window;
    // Records each message box the window asks for, and supplies scripted answers set with
    // answerNext.
    std::unique_ptr<ScriptedMessageBoxes> boxes;
};

// The script is created before the window and destroyed after it, so it exists for the window's
// whole life.
void TestAdmissionWindow::init() {
    boxes = std::make_unique<ScriptedMessageBoxes>();
    window = std::make_unique<frmAdmissionRecord>();
    // The focus checks below use QApplication::focusWidget, which only reports a widget of the
    // active window, so a failed show stops the case here.
    QVERIFY(ward::test::ShowActive(*window));
}

void TestAdmissionWindow::cleanup() {
    window.reset();
    boxes.reset();
}

// The key code is 0 and only the text is set, so any QChar can be sent, including ones with no
// Qt::Key value such as U+00BA or U+9000. The events go straight to the target, not through the
// window.
void TestAdmissionWindow::typeCharacter(QWidget* target, QChar character) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(character));
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(character));
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
}

// ---- The window's empty state and layout ----

void TestAdmissionWindow::startsEmptyWithFocusInAdmissionNumber() {
    // An empty window, as opened: the tab control is disabled, and only the commands that need no
    // loaded admission are enabled.
    QCOMPARE(window->windowTitle(),
             QStringLiteral("Visual TAVELO - Admission Record (History & P.E. Entry)"));
    // The form's client area; the window around it is smaller only on a smaller screen, and scrolls.
    QCOMPARE(Control<QWidget>(*window, QStringLiteral("clientAreaContents"))->size(),
             QSize(ward::TwipsToPixels(12405), ward::TwipsToPixels(9405)));
    // Index 0 must be current so the first page is the one shown when a record is later loaded.
    auto* tabs = Control<QTabWidget>(*window, QStringLiteral("SSTab1"));
    QCOMPARE(tabs->currentIndex(), 0);
    QCOMPARE(tabs->tabText(0), QStringLiteral("Admission Record"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("Physical Examination"));
    QCOMPARE(tabs->tabText(2), QStringLiteral("Course in the Ward"));
    // Disabled until an admission is loaded; tests that type vital signs call enableRecordTabs to
    // stand in for that.
    QVERIFY(!tabs->isEnabled());
    // Save and both print buttons need a loaded admission; exit, close/next, diagram, past
    // admissions and search do not.
    for (const char* name : {"cmdOption(0)", "cmdPrint(0)", "cmdPrint(1)"})
        QVERIFY2(!Control<QPushButton>(*window, QLatin1String(name))->isEnabled(), name);
    for (const char* name :
         {"cmdOption(1)", "cmdOption(2)", "cmdAnatomicalDiagram", "cmdPastAdmissions", "cmdSearch"})
        QVERIFY2(Control<QPushButton>(*window, QLatin1String(name))->isEnabled(), name);
    // The search button shows only an image, so its caption must be empty and its icon must render
    // at 16 pixels.
    auto* search = Control<QPushButton>(*window, QStringLiteral("cmdSearch"));
    QVERIFY(search->text().isEmpty());
    QVERIFY(!search->icon().pixmap(16).isNull()); // our own picture, from the library's resources
    // Both ticks start set; chkBP ticked is the two-box blood-pressure mode that the key-filter
    // rows use.
    QVERIFY(check(QStringLiteral("chkWithPrint"))->isChecked());
    QVERIFY(check(QStringLiteral("chkBP"))->isChecked());
    QVERIFY(!box(QStringLiteral("txtID"))->isReadOnly());
    QCOMPARE(focusName(), QStringLiteral("txtID"));
    // Patient labels 7 through 13 are the ones expected blank before a patient is shown.
    for (int i = 7; i <= 13; ++i)
        QVERIFY(Control<QLabel>(*window, QStringLiteral("lblPatient(%1)").arg(i))->text().isEmpty());
    QCOMPARE(Control<QLabel>(*window, QStringLiteral("lblVitalsBy"))->text(), QStringLiteral("by"));
}

// Remarks and general survey lie below the disabled tab control, which spans 1560 to 7575 twips
// from the top while they start at 7920. They must therefore take typing with no admission loaded.
void TestAdmissionWindow::emptyStateLeavesBottomBoxesUsable() {
    for (const char* name : {"txtRemarks", "txtGeneralSurvey"}) {
        QPlainTextEdit* target = memo(QLatin1String(name));
        target->setFocus();
        QTest::keyClicks(target, QStringLiteral("alert"));
        QCOMPARE(target->toPlainText(), QStringLiteral("alert"));
    }
}

// Each row holds left, top, width and height in twips, converted with TwipsRect for the
// comparison. A negative top, as in the header frame's -60, places the control above its parent's
// top edge.
void TestAdmissionWindow::controlGeometryInTwips_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("twips");
    QTest::newRow("admission number") << "txtID" << QRect(1500, 180, 1275, 315);
    QTest::newRow("search button") << "cmdSearch" << QRect(2820, 120, 435, 435);
    QTest::newRow("past admissions") << "cmdPastAdmissions" << QRect(9000, 240, 1335, 735);
    QTest::newRow("header frame") << "Frame1" << QRect(60, -60, 10515, 1635);
    QTest::newRow("tabs") << "SSTab1" << QRect(60, 1560, 10515, 6015);
    QTest::newRow("exit") << "cmdOption(1)" << QRect(10680, 120, 1575, 495);
    QTest::newRow("save") << "cmdOption(0)" << QRect(10680, 1440, 1575, 495);
    QTest::newRow("save with print") << "chkWithPrint" << QRect(10680, 2040, 1455, 255);
    QTest::newRow("close/next") << "cmdOption(2)" << QRect(10680, 3960, 1575, 615);
    QTest::newRow("vital-signs grid") << "grdHist" << QRect(10680, 6720, 1575, 2355);
    QTest::newRow("remarks") << "txtRemarks" << QRect(120, 7920, 5115, 1155);
    QTest::newRow("general survey") << "txtGeneralSurvey" << QRect(5400, 7920, 5115, 1155);
    QTest::newRow("systolic") << "txtBloodPressure(0)" << QRect(1680, 240, 735, 315);
    QTest::newRow("diastolic") << "txtBloodPressure(1)" << QRect(2760, 240, 735, 315);
}

void TestAdmissionWindow::controlGeometryInTwips() {
    QFETCH(QString, name);
    QFETCH(QRect, twips);
    QWidget* widget = Control<QWidget>(*window, name);
    // geometry() is relative to the parent widget, so the blood-pressure boxes' small offsets are
    // measured inside their container, not the window.
    QCOMPARE(widget->geometry(), ward::TwipsRect(twips.x(), twips.y(), twips.width(), twips.height()));
}

// Only the relative order of the listed controls is checked: the walk goes once around the focus
// chain from txtID, and every widget not in the list, such as labels or internal children, is
// skipped.
void TestAdmissionWindow::tabOrderFollowsTheForm() {
    const QStringList expected = {"txtID",
                                  "cmdSearch",
                                  "SSTab1",
                                  "txtADMDiagnosis",
                                  "txtChiefComplaints",
                                  "txtImpression",
                                  "txtBriefHistory",
                                  "cmdAnatomicalDiagram",
                                  "cmdOption(0)",
                                  "chkBP",
                                  "txtBloodPressure(0)",
                                  "txtBloodPressure(1)",
                                  "txtTemperature",
                                  "txtRespiratoryrate",
                                  "txtPulserate",
                                  "txtO2Sat",
                                  "txtSkin",
                                  "txtHeadNeck",
                                  "txtThorax",
                                  "txtAbdomen",
                                  "txtExtremeties",
                                  "txtLympNodes",
                                  "txtGenitalia",
                                  "txtRectal",
                                  "txtRemarks",
                                  "txtGeneralSurvey",
                                  "cmdOption(1)",
                                  "chkWithPrint",
                                  "cmdPrint(0)",
                                  "cmdPrint(1)",
                                  "cmdOption(2)",
                                  "txtNeurological",
                                  "txtCourseNurse",
                                  "cmdUpdatePatientHistory",
                                  "txtCourseHistory",
                                  "chkSkin(0)",
                                  "chkSkin(1)",
                                  "chkSkin(2)",
                                  "chkSkin(3)",
                                  "chkHeadNeck(0)",
                                  "chkThorax(0)",
                                  "chkAbdomen(0)",
                                  "chkExtremitis(0)",
                                  "chkLympNodes",
                                  "chkNeuro(0)",
                                  "chkHeadNeck(1)",
                                  "chkHeadNeck(2)",
                                  "chkHeadNeck(3)",
                                  "chkHeadNeck(4)",
                                  "chkThorax(1)",
                                  "chkThorax(2)",
                                  "chkThorax(3)",
                                  "chkThorax(4)",
                                  "chkThorax(5)",
                                  "chkAbdomen(1)",
                                  "chkAbdomen(2)",
                                  "chkAbdomen(3)",
                                  "chkExtremitis(1)",
                                  "chkExtremitis(2)",
                                  "chkNeuro(1)",
                                  "txtLastEdit",
                                  "cmdVitalsHist",
                                  "grdHist",
                                  "cmdPastAdmissions"};
    // Collects the first sighting of each listed name in chain order. A listed name that never
    // appears in the chain leaves the lists unequal and fails the compare.
    QStringList chain;
    QWidget* start = box(QStringLiteral("txtID"));
    QWidget* widget = start;
    do {
        // The tab control takes the focus with its caption strip.
        const QString name =
            qobject_cast<QTabBar*>(widget) ? widget->parentWidget()->objectName() : widget->objectName();
        // The tab control and its caption strip both map to "SSTab1", so later sightings of a name
        // are dropped.
        if (expected.contains(name) && !chain.contains(name))
            chain << name;
        // nextInFocusChain wraps around, so the loop stops when it reaches txtID again.
        widget = widget->nextInFocusChain();
    } while (widget != start);
    QCOMPARE(chain, expected);
}

// Each row names a button, the shortcut its caption should produce, and the caption itself. "first
// of two" holds two '&' marks, yet only Alt+R, from the first one, is expected.
void TestAdmissionWindow::accessKeys_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QKeySequence>("shortcut");
    QTest::addColumn<QString>("caption");
    QTest::newRow("save") << "cmdOption(0)" << QKeySequence(Qt::ALT | Qt::Key_S) << "&Save";
    QTest::newRow("diagram") << "cmdAnatomicalDiagram" << QKeySequence(Qt::ALT | Qt::Key_N)
                             << "A&natomical Diagram...";
    QTest::newRow("first of two in a caption")
        << "cmdPrint(0)" << QKeySequence(Qt::ALT | Qt::Key_R) << "P&rint &Admission Record";
    QTest::newRow("discharge summary")
        << "cmdPrint(1)" << QKeySequence(Qt::ALT | Qt::Key_D) << "Print &Discharge Summary";
    QTest::newRow("exit has none") << "cmdOption(1)" << QKeySequence() << "Exit";
}

// Checks the caption text as written and the shortcut the button reports, which is empty for Exit.
void TestAdmissionWindow::accessKeys() {
    QFETCH(QString, name);
    QFETCH(QKeySequence, shortcut);
    QFETCH(QString, caption);
    auto* button = Control<QPushButton>(*window, name);
    QCOMPARE(button->text(), caption);
    QCOMPARE(button->shortcut(), shortcut);
}

// Alt+A belongs to the admission number, so the print button underlines its R alone: it looks
// like the same caption without the second "&", and unlike one without any access key.
void TestAdmissionWindow::onlyTheWorkingAccessKeyIsUnderlined() {
    // Enabled so that its look matches the twin below, which starts enabled.
    auto* button = Control<QPushButton>(*window, QStringLiteral("cmdPrint(0)"));
    button->setEnabled(true);
    // Builds a throw-away WrappingButton with the given caption, at the print button's place and
    // size, and returns a picture of it. The twin is destroyed when the lambda returns.
    const auto lookOf = [&](const QString& caption) {
        ward::admission::WrappingButton twin(caption, window.get());
        twin.setGeometry(button->geometry());
        twin.show();
        return twin.grab().toImage();
    };
    const QImage shown = button->grab().toImage();
    // The real button must look exactly like one whose only access key is the R.
    QCOMPARE(shown, lookOf(QStringLiteral("P&rint Admission Record")));
    // remove(u'&') strips both marks, so this twin has no underline at all. A difference proves
    // the R is drawn underlined.
    QVERIFY(shown != lookOf(QStringLiteral("P&rint &Admission Record").remove(u'&')));
}

// Alt+A, the key the print caption's second '&' would otherwise claim, is sent to the window and
// must move the focus from the remarks to the admission number.
void TestAdmissionWindow::admissionNumberCaptionFocusesTheBox() {
    memo(QStringLiteral("txtRemarks"))->setFocus();
    QCOMPARE(focusName(), QStringLiteral("txtRemarks"));
    QTest::keyClick(window.get(), Qt::Key_A, Qt::AltModifier);
    QCOMPARE(focusName(), QStringLiteral("txtID"));
}

// The maximum length of each vital-sign box, in characters.
void TestAdmissionWindow::lengthLimitsAndReadOnlyBoxes_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("maxLength");
    QTest::newRow("systolic") << "txtBloodPressure(0)" << 3;
    QTest::newRow("diastolic") << "txtBloodPressure(1)" << 3;
    QTest::newRow("temperature") << "txtTemperature" << 4;
    QTest::newRow("respiratory rate") << "txtRespiratoryrate" << 3;
    QTest::newRow("pulse rate") << "txtPulserate" << 3;
    QTest::newRow("O2 saturation") << "txtO2Sat" << 3;
}

// QLineEdit cuts setText at maxLength as well, so nine digits shrink to the limit; for the
// temperature, "123456789" becomes "1234". The three read-only checks repeat on every row.
void TestAdmissionWindow::lengthLimitsAndReadOnlyBoxes() {
    QFETCH(QString, name);
    QFETCH(int, maxLength);
    QLineEdit* target = box(name);
    // The limit also cuts text written by the program.
    target->setText(QStringLiteral("123456789"));
    QCOMPARE(target->text().size(), maxLength);
    QVERIFY(memo(QStringLiteral("txtCourseHistory"))->isReadOnly());
    QVERIFY(memo(QStringLiteral("txtLastEdit"))->isReadOnly());
    QVERIFY(!memo(QStringLiteral("txtCourseNurse"))->isReadOnly());
}

// Puts every control into a non-default state, presses close/next (cmdOption(2)), then checks what
// is cleared and what is kept.
void TestAdmissionWindow::clearingRoutineKeepsTicksAndVitalsBy() {
    enableRecordTabs();
    // Ticking this also writes its phrase into txtSkin, so the later empty txtSkin shows the text
    // is cleared while the tick itself stays.
    check(QStringLiteral("chkSkin(0)"))->setChecked(true);
    check(QStringLiteral("chkBP"))->setChecked(false);
    check(QStringLiteral("chkWithPrint"))->setChecked(false);
    Control<QLabel>(*window, QStringLiteral("lblVitalsBy"))->setText(QStringLiteral("N77"));
    Control<QTabWidget>(*window, QStringLiteral("SSTab1"))->setCurrentIndex(2);
    // A vital sign and a remark, to check that both kinds of box are emptied.
    box(QStringLiteral("txtO2Sat"))->setText(QStringLiteral("97"));
    memo(QStringLiteral("txtRemarks"))->setPlainText(QStringLiteral("remark"));

    Control<QPushButton>(*window, QStringLiteral("cmdOption(2)"))->click();

    QVERIFY(check(QStringLiteral("chkSkin(0)"))->isChecked());
    QVERIFY(!check(QStringLiteral("chkBP"))->isChecked());
    QVERIFY(!check(QStringLiteral("chkWithPrint"))->isChecked());
    QCOMPARE(Control<QLabel>(*window, QStringLiteral("lblVitalsBy"))->text(), QStringLiteral("N77"));
    // The record tabs go back to the first page and are disabled again, as in the empty state.
    QCOMPARE(Control<QTabWidget>(*window, QStringLiteral("SSTab1"))->currentIndex(), 0);
    QVERIFY(!Control<QTabWidget>(*window, QStringLiteral("SSTab1"))->isEnabled());
    QVERIFY(box(QStringLiteral("txtO2Sat"))->text().isEmpty());
    QVERIFY(memo(QStringLiteral("txtSkin"))->toPlainText().isEmpty());
    QVERIFY(memo(QStringLiteral("txtRemarks"))->toPlainText().isEmpty());
    QCOMPARE(focusName(), QStringLiteral("txtID"));
    // Typed without an admission, the remark is dropped only when the nurse says so (answered
    // Discard here, as the scripted boxes answer OK).
    QCOMPARE(boxes->texts(),
             QStringList{QStringLiteral("The Remarks and General Survey you typed are not saved: no admission is loaded.")});
}

// One focused control of each kind, with the tab page it lies on, so Escape is tried on every sort
// of control.
void TestAdmissionWindow::escapeAnywherePressesExit_data() {
    QTest::addColumn<QString>("focused");
    QTest::addColumn<int>("tab");
    QTest::newRow("admission number") << "txtID" << 0;
    QTest::newRow("filtered vital sign") << "txtTemperature" << 0;
    QTest::newRow("free-text oxygen saturation") << "txtO2Sat" << 0;
    QTest::newRow("blood-pressure mode") << "chkBP" << 0;
    QTest::newRow("phrase check box") << "chkSkin(0)" << 1;
    QTest::newRow("read-only course history") << "txtCourseHistory" << 2;
    QTest::newRow("vital-signs grid") << "grdHist" << 0;
    QTest::newRow("save with print") << "chkWithPrint" << 0;
}

// The page is switched first because a control on a hidden page cannot take the focus, which the
// compare below confirms.
void TestAdmissionWindow::escapeAnywherePressesExit() {
    QFETCH(QString, focused);
    QFETCH(int, tab);
    enableRecordTabs();
    Control<QTabWidget>(*window, QStringLiteral("SSTab1"))->setCurrentIndex(tab);
    QWidget* target = Control<QWidget>(*window, focused);
    target->setFocus();
    QCOMPARE(focusName(), focused);

    QTest::keyClick(target, Qt::Key_Escape);

    // QTRY_VERIFY polls, because the window may close only after the event loop runs. No message
    // box may be asked for on the way.
    QTRY_VERIFY(!window->isVisible());
    QVERIFY(boxes->boxes().isEmpty());
}

// ---- Vital signs ----

void TestAdmissionWindow::numericValue_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::newRow("decimal") << "37.5" << 37.5;
    QTest::newRow("stops at the slash") << "12/8" << 12.0;
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("leading spaces") << "  120" << 120.0;
    QTest::newRow("no number") << "abc" << 0.0;
    QTest::newRow("second point ends it") << "1.2.3" << 1.2;
    QTest::newRow("starts with the point") << ".5" << 0.5;
    QTest::newRow("minus is not a number") << "-5" << 0.0;
}

void TestAdmissionWindow::numericValue() {
    QFETCH(QString, text);
    QFETCH(double, value);
    // QCOMPARE on doubles compares fuzzily, so 1.2 read from text matches the literal 1.2.
    QCOMPARE(ward::charts::NumericValue(text), value);
}

// Each accepted code is paired with its neighbours: 8 passes while 7 and 9 fail, 46 to 57 pass
// while 45 and 58 fail, and 0 and -1 pass while 1 fails. In ASCII, 46 to 57 are the point, the
// slash and the digits.
void TestAdmissionWindow::characterCodesAtTheFilterEdges_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("passes");
    const std::pair<int, bool> edges[] = {{-1, true}, {0, true},  {1, false},  {7, false},
                                          {8, true},  {9, false}, {45, false}, {46, true},
                                          {47, true}, {48, true}, {57, true},  {58, false}};
    // Rows are named by their code, so a failure names the exact value.
    for (const auto& [code, passes] : edges)
        QTest::addRow("%d", code) << code << passes;
}

void TestAdmissionWindow::characterCodesAtTheFilterEdges() {
    QFETCH(int, code);
    QFETCH(bool, passes);
    QCOMPARE(ward::admission::VitalSignCharacterPasses(code), passes);
}

// With chkBP ticked, each filtered box gets seven rows: the digit, point and slash go in, while
// the letter, blank, minus and comma stay out.
void TestAdmissionWindow::keyFilter_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("twoBoxBloodPressure");
    QTest::addColumn<QChar>("character");
    QTest::addColumn<bool>("accepted");
    const char* filtered[] = {"txtBloodPressure(0)", "txtBloodPressure(1)", "txtTemperature",
                              "txtRespiratoryrate", "txtPulserate"};
    for (const char* name : filtered) {
        QTest::addRow("%s digit", name) << name << true << QChar(u'7') << true;
        QTest::addRow("%s point", name) << name << true << QChar(u'.') << true;
        QTest::addRow("%s slash", name) << name << true << QChar(u'/') << true;
        QTest::addRow("%s letter", name) << name << true << QChar(u'a') << false;
        QTest::addRow("%s blank", name) << name << true << QChar(u' ') << false;
        QTest::addRow("%s minus", name) << name << true << QChar(u'-') << false;
        QTest::addRow("%s comma", name) << name << true << QChar(u',') << false;
    }
    // U+00BA fails because its code is outside every accepted range.
    QTest::newRow("degree sign") << "txtTemperature" << true << QChar(0x00BA) << false;
    // 0x9000 is 36864; read as a signed 16-bit value it is 36864 - 65536 = -28672, a negative
    // code, and negative codes pass as -1 does above.
    QTest::newRow("code above 32767 counts as negative") << "txtTemperature" << true << QChar(0x9000) << true;
    // With chkBP unticked, both blood-pressure boxes take any character.
    QTest::newRow("free-text blood pressure") << "txtBloodPressure(0)" << false << QChar(u'a') << true;
    QTest::newRow("diastolic unfiltered in free-text mode")
        << "txtBloodPressure(1)" << false << QChar(u'x') << true;
    // The O2 saturation box is never filtered, whatever the mode.
    QTest::newRow("O2 saturation") << "txtO2Sat" << true << QChar(u'a') << true;
}

void TestAdmissionWindow::keyFilter() {
    QFETCH(QString, name);
    QFETCH(bool, twoBoxBloodPressure);
    QFETCH(QChar, character);
    QFETCH(bool, accepted);
    enableRecordTabs();
    // The mode is set before typing, because it decides whether the blood-pressure boxes are
    // filtered.
    check(QStringLiteral("chkBP"))->setChecked(twoBoxBloodPressure);
    QLineEdit* target = box(name);
    target->setFocus();
    typeCharacter(target, character);
    // An accepted character becomes the whole text; a rejected one leaves the box empty.
    QCOMPARE(target->text(), accepted ? QString(character) : QString());

    // Backspace passes the filter in every box.
    target->setText(QStringLiteral("12"));
    QTest::keyClick(target, Qt::Key_Backspace);
    QCOMPARE(target->text(), QStringLiteral("1"));
}

// Ctrl+V puts nothing into a filtered box, while the unfiltered O2 box takes the same clipboard
// text.
void TestAdmissionWindow::keyboardPasteIsDiscarded() {
    enableRecordTabs();
    QApplication::clipboard()->setText(QStringLiteral("98"));
    QLineEdit* pulse = box(QStringLiteral("txtPulserate"));
    pulse->setFocus();
    QTest::keyClick(pulse, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(pulse->text(), QString());
    QLineEdit* oxygen = box(QStringLiteral("txtO2Sat"));
    oxygen->setFocus();
    QTest::keyClick(oxygen, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(oxygen->text(), QStringLiteral("98"));
}

// Rows give the box, its text, whether the plausibility question is asked on Return, and where the
// focus goes next. Systolic is quiet from 70 to 200, diastolic from 50 to 150, temperature from 35
// to 41, respiratory rate up to 100, and pulse from 50 to 110.
void TestAdmissionWindow::plausibilityQuestion_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("asks");
    QTest::addColumn<QString>("next");
    // Adds one row per (text, asks) pair for one box, named after the box and the text.
    const auto rows = [](const char* name, const char* next,
                         std::initializer_list<std::pair<const char*, bool>> values) {
        for (const auto& [text, asks] : values)
            QTest::addRow("%s '%s'", name, text) << name << text << asks << next;
    };
    // An empty systolic box asks, while an empty respiratory rate below does not.
    rows("txtBloodPressure(0)", "txtBloodPressure(1)",
         {{"", true}, {"69", true}, {"70", false}, {"200", false}, {"201", true}});
    rows("txtBloodPressure(1)", "txtTemperature",
         {{"49", true}, {"50", false}, {"150", false}, {"151", true}});
    // "3/5" reads as 3 through NumericValue, below 35, so the question is asked.
    rows("txtTemperature", "txtRespiratoryrate",
         {{"34.9", true}, {"35", false}, {"41", false}, {"41.1", true}, {"3/5", true}});
    rows("txtRespiratoryrate", "txtPulserate", {{"", false}, {"0", false}, {"100", false}, {"101", true}});
    rows("txtPulserate", "txtO2Sat", {{"49", true}, {"50", false}, {"110", false}, {"111", true}});
}

void TestAdmissionWindow::plausibilityQuestion() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(bool, asks);
    QFETCH(QString, next);
    enableRecordTabs();
    // For diastolic rows, a systolic of 200 is never below the highest diastolic tried (151), so
    // only the range question can appear.
    box(QStringLiteral("txtBloodPressure(0)"))->setText(QStringLiteral("200")); // keeps the order check quiet
    QLineEdit* target = box(name);
    target->setText(text);
    target->setFocus();
    // Yes accepts an out-of-range value, so the focus is expected to move on in both branches.
    boxes->answerNext(MsgAnswer::Yes);

    QTest::keyClick(target, Qt::Key_Return);

    if (asks) {
        QCOMPARE(boxes->boxes().size(), 1);
        const ward::MessageBoxRequest& question = boxes->boxes().first();
        QCOMPARE(question.text, QStringLiteral("Is this Entry Correct ?"));
        QCOMPARE(question.title, QStringLiteral("Message"));
        QCOMPARE(question.icon, MsgIcon::Question);
        QCOMPARE(question.buttons, MsgButtons::YesNo);
    } else {
        QVERIFY(boxes->boxes().isEmpty());
    }
    QCOMPARE(focusName(), next);
    // Neither the question nor the move may change the typed text.
    QCOMPARE(target->text(), text);
}

// Answering No keeps the focus in the box, except a diastolic value, which sends it back to
// systolic.
void TestAdmissionWindow::answeringNoKeepsTheFocus_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("focus");
    QTest::newRow("systolic") << "txtBloodPressure(0)"
                              << "250"
                              << "txtBloodPressure(0)";
    QTest::newRow("diastolic goes back to systolic") << "txtBloodPressure(1)"
                                                     << "160"
                                                     << "txtBloodPressure(0)";
    QTest::newRow("temperature") << "txtTemperature"
                                 << "43"
                                 << "txtTemperature";
    QTest::newRow("respiratory rate") << "txtRespiratoryrate"
                                      << "120"
                                      << "txtRespiratoryrate";
    QTest::newRow("pulse rate") << "txtPulserate"
                                << "30"
                                << "txtPulserate";
}

// The script answers No; exactly the one question must appear.
void TestAdmissionWindow::answeringNoKeepsTheFocus() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QString, focus);
    enableRecordTabs();
    QLineEdit* target = box(name);
    target->setText(text);
    target->setFocus();
    boxes->answerNext(MsgAnswer::No);

    QTest::keyClick(target, Qt::Key_Return);

    QCOMPARE(boxes->texts(), QStringList{QStringLiteral("Is this Entry Correct ?")});
    QCOMPARE(focusName(), focus);
    QCOMPARE(target->text(), text);
}

// Rows give both readings, the message texts expected in order, and the final focus. A systolic
// below the diastolic gives "INVALID ENTRY!"; equal values pass.
void TestAdmissionWindow::bloodPressureOrderCheck_data() {
    QTest::addColumn<QString>("systolic");
    QTest::addColumn<QString>("diastolic");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("focus");
    const QString question = QStringLiteral("Is this Entry Correct ?");
    const QString invalid = QStringLiteral("INVALID ENTRY!");
    QTest::newRow("systolic lower") << "80"
                                    << "90" << QStringList{invalid} << "txtBloodPressure(0)";
    QTest::newRow("equal values pass") << "120"
                                       << "120" << QStringList{} << "txtTemperature";
    QTest::newRow("usual reading") << "120"
                                   << "80" << QStringList{} << "txtTemperature";
    // A diastolic of 160 is above 150, so the question comes first; then 140 is below 160, which
    // gives the order error.
    QTest::newRow("confirmed out of range, then lower")
        << "140"
        << "160" << QStringList{question, invalid} << "txtBloodPressure(0)";
    // Compared as text, "100" sorts before "99" and would count as lower; no message means the
    // values are compared as numbers.
    QTest::newRow("compared as numbers") << "100"
                                         << "99" << QStringList{} << "txtTemperature";
}

void TestAdmissionWindow::bloodPressureOrderCheck() {
    QFETCH(QString, systolic);
    QFETCH(QString, diastolic);
    QFETCH(QStringList, messages);
    QFETCH(QString, focus);
    enableRecordTabs();
    box(QStringLiteral("txtBloodPressure(0)"))->setText(systolic);
    QLineEdit* second = box(QStringLiteral("txtBloodPressure(1)"));
    second->setText(diastolic);
    second->setFocus();

    QTest::keyClick(second, Qt::Key_Return);

    QCOMPARE(boxes->texts(), messages);
    // The order error is a plain OK box with no icon, under the program title.
    if (messages.contains(QStringLiteral("INVALID ENTRY!"))) {
        const ward::MessageBoxRequest& box = boxes->boxes().last();
        QCOMPARE(box.buttons, MsgButtons::Ok);
        QCOMPARE(box.icon, MsgIcon::None);
        QCOMPARE(box.title, ward::kProgramTitle);
    }
    QCOMPARE(focusName(), focus);
}

// A real mouse click near the left edge, on the indicator, so clicked is emitted as well as
// toggled.
void TestAdmissionWindow::modeSwitchOfBloodPressure() {
    enableRecordTabs();
    QCheckBox* mode = check(QStringLiteral("chkBP"));
    QLineEdit* systolic = box(QStringLiteral("txtBloodPressure(0)"));
    QLineEdit* diastolic = box(QStringLiteral("txtBloodPressure(1)"));
    const QRect diastolicPlace = diastolic->geometry();
    systolic->setText(QStringLiteral("120"));
    diastolic->setText(QStringLiteral("80"));

    // Unticking switches to one free-text box: systolic is emptied and widened to 1515 twips. From
    // 1680 that reaches 3195, past the diastolic box's left edge at 2760, which keeps its text and
    // place underneath.
    QTest::mouseClick(mode, Qt::LeftButton, {}, QPoint(4, mode->height() / 2));
    QVERIFY(!mode->isChecked());
    QCOMPARE(systolic->text(), QString());
    QCOMPARE(diastolic->text(), QStringLiteral("80"));
    QCOMPARE(diastolic->geometry(), diastolicPlace);
    QCOMPARE(systolic->width(), ward::TwipsToPixels(1515));
    systolic->setFocus();
    // In free-text mode the typed text is kept whole, and Return asks nothing and leaves the focus
    // in place.
    QTest::keyClicks(systolic, QStringLiteral("120/80 left arm"));
    QCOMPARE(systolic->text(), QStringLiteral("120/80 left arm"));
    QTest::keyClick(systolic, Qt::Key_Return);
    QVERIFY(boxes->boxes().isEmpty());
    QCOMPARE(focusName(), QStringLiteral("txtBloodPressure(0)"));

    // Ticking again empties both boxes and restores the 615-twip width and the 3-character limit.
    QTest::mouseClick(mode, Qt::LeftButton, {}, QPoint(4, mode->height() / 2));
    QVERIFY(mode->isChecked());
    QCOMPARE(systolic->text(), QString());
    QCOMPARE(diastolic->text(), QString());
    QCOMPARE(systolic->width(), ward::TwipsToPixels(615));
    QCOMPARE(systolic->maxLength(), 3);
    // The 'a' is filtered and "45" falls beyond the limit, leaving "123".
    QTest::keyClicks(systolic, QStringLiteral("1a2345"));
    QCOMPARE(systolic->text(), QStringLiteral("123"));
}

void TestAdmissionWindow::tabSkipsTheCoveredDiastolicBox_data() {
    QTest::addColumn<bool>("twoBoxes");
    QTest::addColumn<QString>("next");
    QTest::newRow("systolic and diastolic") << true << "txtBloodPressure(1)";
    QTest::newRow("free text covers the diastolic box") << false << "txtTemperature";
}

void TestAdmissionWindow::tabSkipsTheCoveredDiastolicBox() {
    QFETCH(bool, twoBoxes);
    QFETCH(QString, next);
    enableRecordTabs();
    // setChecked emits toggled only on a change, so setting the opposite state first makes the
    // wanted state's change fire even when it already held.
    check(QStringLiteral("chkBP"))->setChecked(!twoBoxes);
    check(QStringLiteral("chkBP"))->setChecked(twoBoxes);
    QLineEdit* first = box(QStringLiteral("txtBloodPressure(0)"));
    first->setFocus();

    QTest::keyClick(first, Qt::Key_Tab);

    QCOMPARE(focusName(), next);
}

// Letters stay, and Return neither asks a question nor moves the focus, unlike the filtered boxes,
// which move on.
void TestAdmissionWindow::oxygenSaturationTakesAnyText() {
    enableRecordTabs();
    QLineEdit* oxygen = box(QStringLiteral("txtO2Sat"));
    oxygen->setFocus();
    QTest::keyClicks(oxygen, QStringLiteral("ra"));
    QTest::keyClick(oxygen, Qt::Key_Return);
    QCOMPARE(oxygen->text(), QStringLiteral("ra"));
    QVERIFY(boxes->boxes().isEmpty());
    QCOMPARE(focusName(), QStringLiteral("txtO2Sat"));
}

// ---- Phrase boxes ----

void TestAdmissionWindow::phraseBoxes_data() {
    QTest::addColumn<QString>("textBox");
    QTest::addColumn<QString>("initial");
    QTest::addColumn<QStringList>("clicks"); // check-box names, each click toggles the box
    QTest::addColumn<QString>("expected");
    QTest::newRow("skin list") << "txtSkin"
                               << "" << QStringList{"chkSkin(0)", "chkSkin(1)", "chkSkin(2)"}
                               << "warm, moist, no pallor";
    QTest::newRow("skin untick inside")
        << "txtSkin"
        << "" << QStringList{"chkSkin(0)", "chkSkin(1)", "chkSkin(2)", "chkSkin(1)"} << "warm, no pallor";
    QTest::newRow("skin untick first leaves the comma")
        << "txtSkin"
        << "" << QStringList{"chkSkin(0)", "chkSkin(1)", "chkSkin(2)", "chkSkin(0)"} << ", moist, no pallor";
    QTest::newRow("skin inside a longer word")
        << "txtSkin"
        << "lukewarm" << QStringList{"chkSkin(0)", "chkSkin(0)"} << "luke";
    QTest::newRow("skin without the phrase only trims")
        << "txtSkin"
        << "  dry  " << QStringList{"chkSkin(1)", "chkSkin(1)"} << "dry";
    // From the handler test below, ticking chkAbdomen(3) writes "soft". Removing it from the
    // middle leaves both blanks that surrounded it.
    QTest::newRow("abdomen keeps inner blanks")
        << "txtAbdomen"
        << "flabby" << QStringList{"chkAbdomen(3)", "chkAbdomen(1)", "chkAbdomen(3)"}
        << "flabby  normo active bowel sound";
    QTest::newRow("only blanks give the phrase alone")
        << "txtThorax"
        << "   " << QStringList{"chkThorax(0)"} << "symmetrical chest expansion";
    QTest::newRow("thorax phrase differs from caption")
        << "txtThorax"
        << "" << QStringList{"chkThorax(3)"} << "a dynamic precordium";
    QTest::newRow("typed phrase stands twice")
        << "txtNeurological"
        << "conscious" << QStringList{"chkNeuro(0)"} << "conscious conscious";
    QTest::newRow("untick removes both") << "txtNeurological"
                                         << "conscious" << QStringList{"chkNeuro(0)", "chkNeuro(0)"} << "";
    QTest::newRow("line break kept before the separator") << "txtHeadNeck"
                                                          << "pale\n"
                                                          << QStringList{"chkHeadNeck(3)"} << "pale\n no TPC";
    // The result implies the phrase is "no edema": both copies are removed, the trailing blank is
    // trimmed, and the line breaks remain.
    QTest::newRow("line breaks are not trimmed")
        << "txtExtremeties"
        << "\nno edema\n"
        << QStringList{"chkExtremitis(1)", "chkExtremitis(1)"} << "\n\n";
    QTest::newRow("lymph nodes") << "txtLympNodes"
                                 << "" << QStringList{"chkLympNodes"} << "no cervical lymphadenopathies";
    QTest::newRow("case-sensitive removal")
        << "txtHeadNeck"
        << "No TPC" << QStringList{"chkHeadNeck(3)", "chkHeadNeck(3)"} << "No TPC";
}

void TestAdmissionWindow::phraseBoxes() {
    QFETCH(QString, textBox);
    QFETCH(QString, initial);
    QFETCH(QStringList, clicks);
    QFETCH(QString, expected);
    enableRecordTabs();
    memo(textBox)->setPlainText(initial);
    for (const QString& name : clicks) {
        QCheckBox* tick = check(name);
        tick->setChecked(!tick->isChecked());
    }
    QCOMPARE(memo(textBox)->toPlainText(), expected);
}

// Switching to page 1 makes the abdomen tick visible for a real click. txtSkin already holds
// "soft", the same word the abdomen tick writes, and it must stay untouched when that tick is
// cleared.
void TestAdmissionWindow::phraseBoxHandlerTouchesOnlyItsGroup() {
    enableRecordTabs();
    Control<QTabWidget>(*window, QStringLiteral("SSTab1"))->setCurrentIndex(1);
    memo(QStringLiteral("txtSkin"))->setPlainText(QStringLiteral("soft"));
    QCheckBox* soft = check(QStringLiteral("chkAbdomen(3)"));
    QTest::mouseClick(soft, Qt::LeftButton, {}, QPoint(4, soft->height() / 2));
    QCOMPARE(memo(QStringLiteral("txtAbdomen"))->toPlainText(), QStringLiteral("soft"));
    QTest::mouseClick(soft, Qt::LeftButton, {}, QPoint(4, soft->height() / 2));
    QCOMPARE(memo(QStringLiteral("txtAbdomen"))->toPlainText(), QString());
    QCOMPARE(memo(QStringLiteral("txtSkin"))->toPlainText(), QStringLiteral("soft"));
}

// ---- Required text ----

void TestAdmissionWindow::requiredTextCheck_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("empty");
    QTest::addColumn<QString>("afterwards");
    QTest::newRow("empty") << "" << true << "";
    QTest::newRow("three spaces") << "   " << true << "";
    QTest::newRow("spaces and a line break") << "  \n" << true << "";
    QTest::newRow("spaces between line breaks survive") << "\n  \n" << false << "\n  \n";
    QTest::newRow("a tab") << "\t" << false << "\t";
    QTest::newRow("a word is never rewritten") << " fever " << false << " fever ";
}

void TestAdmissionWindow::requiredTextCheck() {
    QFETCH(QString, text);
    QFETCH(bool, empty);
    QFETCH(QString, afterwards);
    QPlainTextEdit* diagnosis = memo(QStringLiteral("txtADMDiagnosis"));
    diagnosis->setPlainText(text);
    // Validate_Text_IsNull is called directly on the diagnosis box, and may rewrite the box it is
    // given.
    QCOMPARE(window->Validate_Text_IsNull(*diagnosis), empty);
    QCOMPARE(diagnosis->toPlainText(), afterwards);
}

// ---- Diagram ----

void TestAdmissionWindow::diagramNeedsALoadedAdmission_data() {
    QTest::addColumn<QString>("typed");
    QTest::newRow("empty box") << "";
    QTest::newRow("typed but not loaded") << "A1001";
}

void TestAdmissionWindow::diagramNeedsALoadedAdmission() {
    QFETCH(QString, typed);
    // Any dialog shown is closed with result 0 and counted, so shown() reveals whether the diagram
    // window was opened.
    ward::test::ScriptedModals modals([](QDialog&) { return 0; });
    box(QStringLiteral("txtID"))->setText(typed);
    Control<QPushButton>(*window, QStringLiteral("cmdAnatomicalDiagram"))->click();
    QCOMPARE(boxes->texts(), QStringList{QStringLiteral("Choose a patient first!")});
    QCOMPARE(boxes->boxes().first().title, ward::kProgramTitle);
    QCOMPARE(modals.shown(), 0);
    // No busy cursor may be left behind after the refusal.
    QVERIFY(!QApplication::overrideCursor());
}

// QTEST_MAIN creates the application object and runs every private slot. The moc include is needed
// because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestAdmissionWindow)
#include "tst_admissionwindow.moc"
