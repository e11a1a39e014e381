/*
 * Checks, through Qt's accessibility interfaces, what a screen reader gets from the program's
 * windows. A data-driven test opens each window listed by WardWindows and walks its accessible
 * tree with collectUnnamed, failing with one line per control that lacks a name of two letters,
 * reads an access-key marker, or has a tooltip without a description. The other tests each open
 * one window and check particular cases: the admission header's names, labels and Tab order, the
 * history grid's spoken headers and out-of-range descriptions, the dot-size slider's value, Tab
 * reaching the preview's tools, the sign-in alert and the chart's summary.
 */
#include "../admission/admissiontestkit.h"
#include "admission/frmadmissionrecord.h"
#include "admission/vitalshistory.h"
#include "charts/frmvitalsignschart.h"
#include "diagram/dotsizepanel.h"
#include "diagram/frmanatomicaldiagram.h"
#include "hospital/frmsignin.h"
#include "reports/frmreportviewer.h"
#include "testhospital.h"
#include "testsession.h"
#include "wardwindows.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <algorithm>
#include <functional>
#include <memory>

using namespace ward;
using namespace ward::test;

using WindowFactory = std::function<std::unique_ptr<QWidget>(TestHospital&)>;
// Registers the factory type so it can fill a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(WindowFactory)

namespace {

// What a screen-reader user operates (besides anything that takes the keyboard focus): every such
// control must say what it is.
bool isControl(QAccessible::Role role) {
    // These roles count as controls even when they take no focus; Table, List and Tree are checked
    // themselves, though the walk does not go into them.
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::EditableText:
    case QAccessible::ComboBox:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::ButtonDropDown:
    case QAccessible::ButtonMenu:
    case QAccessible::PageTab:
    case QAccessible::List:
    case QAccessible::Table:
    case QAccessible::Tree:
    case QAccessible::Canvas:
    case QAccessible::Link:
        return true;
    default:
        return false;
    }
}

// Builds the line used in failure messages, for example "QPushButton cmdPrint(0) (role 0x2b)"; an
// interface with no QObject is called "item" with an empty object name.
QString describe(QAccessibleInterface* control) {
    const QObject* object = control->object();
    return QStringLiteral("%1 %2 (role 0x%3)")
        .arg(object ? QString::fromLatin1(object->metaObject()->className()) : QStringLiteral("item"),
             object ? object->objectName() : QString())
        .arg(control->role(), 0, 16);
}

// Walks the accessible tree below `node`; rows and cells of tables and lists are data, not
// controls, so the walk stops at them.
void collectUnnamed(QAccessibleInterface* node, QStringList& unnamed, int& controls) {
    // A child index that resolves to no interface ends that branch of the walk.
    if (!node) return;
    const auto* widget = qobject_cast<const QWidget*>(node->object());
    // A widget that takes the keyboard focus in any way is checked even if its role is not listed
    // as a control.
    if (isControl(node->role()) || (widget && widget->focusPolicy() != Qt::NoFocus)) {
        ++controls;
        // An access key alone ("E", "1") says nothing: a name has at least two letters. On Linux a
        // list box's name is its value, and the label that points at it names it.
        const QString name = node->text(QAccessible::Name);
        const auto labels = node->relations(QAccessible::Label);
        // Only the first Label relation is read.
        const QString label = labels.isEmpty() ? QString() : labels.constFirst().first->text(QAccessible::Name);
        const auto letters = [](const QString& text) {
            return std::count_if(text.cbegin(), text.cend(), [](QChar c) { return c.isLetter(); });
        };
        // A control is named when its label has two letters, or when its own name has two letters
        // and it is not a combo box, whose name is its value. For example, a button named "E" has
        // one letter and is reported, while "OK" passes.
        const bool named = letters(label) >= 2 || (node->role() != QAccessible::ComboBox && letters(name) >= 2);
        if (!named)
            unnamed << describe(node) + QStringLiteral(": no name (\"%1\")").arg(name);
        // "&" before a letter is an access-key marker read aloud; "Save Print & Close" is a word.
        static const QRegularExpression accessKey(QStringLiteral("&\\S"));
        if (name.contains(accessKey))
            unnamed << describe(node) + QStringLiteral(": an access key in the name (\"%1\")").arg(name);
        // A tooltip must also reach the accessible description, or a screen-reader user never
        // hears it.
        if (widget && !widget->toolTip().isEmpty() && node->text(QAccessible::Description).isEmpty())
            unnamed << describe(node) + QStringLiteral(": a tooltip but no description");
    }
    // The role is tested after the counting above, so a table or list is itself checked as a
    // control before its rows and cells are skipped.
    const QAccessible::Role role = node->role();
    if (role == QAccessible::Table || role == QAccessible::List || role == QAccessible::Tree) return;
    for (int i = 0; i < node->childCount(); ++i) collectUnnamed(node->child(i), unnamed, controls);
}

// The accessible interface of the widget named `name` below `window`.
QAccessibleInterface* accessible(const QWidget& window, const QString& name) {
    // findChild searches every descendant and returns the first match; a missing widget gives
    // nullptr.
    auto* widget = window.findChild<QWidget*>(name);
    return widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
}

} // namespace

// Every window, walked through Qt's accessibility interface as a screen reader sees it.
class tst_AccessibleNames : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void everyControlHasAName_data();
    void everyControlHasAName();
    void admissionRecordReadsAsTheForm();
    void historyGridReadsInWords();
    void diagramDotSizeIsAValue();
    void previewButtonsTakeTheTabKey();
    void refusedSignInIsAnAlert();
    void chartHasATextAlternative();

private:
    // A temporary folder that stands in for the home and runtime folders throughout the run; it is
    // removed when the test object is destroyed.
    QTemporaryDir m_home;
};

void tst_AccessibleNames::initTestCase() {
    QVERIFY(m_home.isValid());
    qputenv("HOME", m_home.path().toUtf8());
    // The runtime location, used by the startup code for its lock file and picture folder, is
    // moved into the temporary folder as well.
    qputenv("XDG_RUNTIME_DIR", m_home.path().toUtf8());
    QStandardPaths::setTestModeEnabled(true);
}

void tst_AccessibleNames::everyControlHasAName_data() {
    QTest::addColumn<WindowFactory>("factory");
    // One row per window, named after its entry, so that a failure names the window.
    for (const WardWindow& window : WardWindows()) QTest::newRow(window.name) << WindowFactory(window.make);
}

void tst_AccessibleNames::everyControlHasAName() {
    QFETCH(WindowFactory, factory);
    TestHospital hospital(Backend::SQLite, true);
    TestSession session(hospital);
    // Each row builds its window afresh against this row's hospital; the unique_ptr destroys it
    // when the row ends.
    const std::unique_ptr<QWidget> window = factory(hospital);
    window->show();
    // The walk runs only once the window is on screen, so its widgets have their shown state.
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));

    QStringList unnamed;
    int controls = 0;
    collectUnnamed(QAccessible::queryAccessibleInterface(window.get()), unnamed, controls);

    // A walk that found nothing would pass the name check without testing anything, so that case
    // fails here.
    QVERIFY2(controls > 0, "the walk found no controls");
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u'\n')));
}

// The patient header read as the form shows it, the phrase boxes with their region, and buttons
// without their access-key markers.
void tst_AccessibleNames::admissionRecordReadsAsTheForm() {
    TestHospital hospital(Backend::SQLite);
    const AdmissionFixture patient;
    AddAdmission(hospital, patient);
    TestSession session(hospital);
    ScriptedMessageBoxes boxes;
    admission::frmAdmissionRecord window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    EnterAdmissionNumber(window, patient.idNumber);
    QVERIFY2(boxes.texts().isEmpty(), qPrintable(boxes.texts().join(u'\n')));

    // The index of each lblPatient label paired with its caption, listed in Tab order rather than
    // index order: focus is expected to reach lblPatient(7), then (13), then (8), and so on.
    const QPair<int, QString> header[] = {{7, u"Lastname"_qs},  {13, u"Hospital No."_qs}, {8, u"Firstname"_qs},
                                          {11, u"Civil Status"_qs}, {9, u"Middlename"_qs},  {10, u"Age"_qs},
                                          {12, u"Room No."_qs}};
    // The values come after every control of the form, row by row.
    QWidget* previous = window.findChild<QWidget*>(u"cmdPastAdmissions"_qs);
    previous->setFocus();
    for (const auto& [index, caption] : header) {
        const QString name = u"lblPatient(%1)"_qs.arg(index);
        auto* value = window.findChild<QLabel*>(name);
        QVERIFY2(!value->text().trimmed().isEmpty(), qPrintable(name));
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(value);
        // For example, a value label showing " 45 " under the Age caption must be read as "Age:
        // 45".
        QCOMPARE(read->text(QAccessible::Name), caption + u": "_qs + value->text().trimmed());
        const auto labels = read->relations(QAccessible::Label);
        QVERIFY2(!labels.isEmpty(), qPrintable(name + u" has no label"_qs));
        QCOMPARE(labels.constFirst().first->text(QAccessible::Name), caption);
        // Tab goes to whichever widget holds the focus now, so each press moves on from the value
        // reached before.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), value);
    }
    // The value takes the focus but is still reported as static text, not as an editable field.
    QCOMPARE(accessible(window, u"lblPatient(12)"_qs)->role(), QAccessible::StaticText);

    int phraseBoxes = 0;
    // The name must begin with one of these region captions, spelled exactly as here.
    static const QRegularExpression region(u"^(Skin|Head /Neck|Thorax|Abdomen|Extremities|Lymp Nodes|Neuro Exam): "_qs);
    for (QCheckBox* box : window.findChildren<QCheckBox*>()) {
        // These two check boxes are not phrase boxes and carry no region.
        if (box->objectName() == u"chkBP"_qs || box->objectName() == u"chkWithPrint"_qs) continue;
        ++phraseBoxes;
        const QString name = QAccessible::queryAccessibleInterface(box)->text(QAccessible::Name);
        QVERIFY2(name.contains(region) && name.endsWith(u": "_qs + box->text()), qPrintable(name));
    }
    // 25 phrase boxes; a different count means the form's set of check boxes has changed.
    QCOMPARE(phraseBoxes, 25);
    QCOMPARE(accessible(window, u"chkSkin(0)"_qs)->text(QAccessible::Name), u"Skin: warm"_qs);
    QCOMPARE(accessible(window, u"chkAbdomen(3)"_qs)->text(QAccessible::Name), u"Abdomen: soft"_qs);

    // The spoken names carry no "&" markers, so the walk's access-key check holds for these
    // buttons.
    QCOMPARE(accessible(window, u"cmdPrint(0)"_qs)->text(QAccessible::Name), u"Print Admission Record"_qs);
    QCOMPARE(accessible(window, u"cmdAnatomicalDiagram"_qs)->text(QAccessible::Name), u"Anatomical Diagram..."_qs);
}

// The history grid's headers in words, and an out-of-range value said, not only coloured.
void tst_AccessibleNames::historyGridReadsInWords() {
    TestHospital hospital(Backend::SQLite);
    const QPair<QString, QString> readings[] = {{u"120/80"_qs, u"36.8"_qs}, {u"210/80"_qs, u"41.5"_qs}};
    for (const auto& [bp, temperature] : readings)
        hospital.exec(u"INSERT INTO Station.tbNurseVitalSigns (IDNum, TransDate, BP, Temperature, Ninitial, Marker)"
                      " VALUES ('A1001', :when, :bp, :t, 'N1001', 0)"_qs,
                      {{u":when"_qs, hospital.connection().dialect().dateTimeValue(QDateTime(QDate(2026, 12, 1), QTime(8, 0)))},
                       {u":bp"_qs, bp},
                       {u":t"_qs, temperature}});
    // The grid is built on its own, without the admission form, from the model and the layout
    // function alone.
    QTableView grid;
    // Parented to the grid, the model is destroyed with it.
    auto* history = new admission::VitalsHistoryModel(&grid);
    grid.setModel(history);
    history->load(hospital.connection(), u"A1001"_qs);
    admission::ApplyVitalsHistoryLayout(grid);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));

    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(&grid);
    QStringList headers;
    // Column headers are children of the table interface alongside the cells; only those with the
    // ColumnHeader role are collected.
    for (int i = 0; i < table->childCount(); ++i)
        if (table->child(i)->role() == QAccessible::ColumnHeader) headers << table->child(i)->text(QAccessible::Name);
    for (const QString& spoken : {u"Date and time"_qs, u"Blood pressure"_qs, u"Temperature"_qs, u"By"_qs})
        QVERIFY2(headers.contains(spoken), qPrintable(headers.join(u", "_qs)));
    // Raw column names must not be what a screen reader says.
    QVERIFY2(!headers.contains(u"TransDate"_qs) && !headers.contains(u"NInitial"_qs), qPrintable(headers.join(u", "_qs)));

    QAccessibleTableInterface* cells = table->tableInterface();
    QVERIFY(cells);
    // Keyed by cell text, so equal texts overwrite one another; the four values checked below are
    // all distinct.
    QMap<QString, QString> described; // cell text -> its description
    for (int row = 0; row < cells->rowCount(); ++row)
        for (int column = 0; column < cells->columnCount(); ++column)
            if (QAccessibleInterface* cell = cells->cellAt(row, column))
                described[cell->text(QAccessible::Name)] = cell->text(QAccessible::Description);
    // An out-of-range value is said in its description, not only shown by its colour.
    QVERIFY2(described.value(u"41.5"_qs).startsWith(u"Out of range."_qs), qPrintable(described.value(u"41.5"_qs)));
    QVERIFY2(described.value(u"210/80"_qs).startsWith(u"Out of range."_qs), qPrintable(described.value(u"210/80"_qs)));
    // In-range values have an empty description.
    QCOMPARE(described.value(u"36.8"_qs), QString());
    QCOMPARE(described.value(u"120/80"_qs), QString());
}

// The chosen dot size is a value from 1 to 8 that a screen reader reads and may set.
void tst_AccessibleNames::diagramDotSizeIsAValue() {
    TestHospital hospital(Backend::SQLite, true);
    TestSession session(hospital);
    ScriptedMessageBoxes boxes;
    diagram::frmAnatomicalDiagram window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // With no name given, this takes the first DotSizePanel found below the window.
    auto* panel = window.findChild<diagram::DotSizePanel*>();
    QAccessibleInterface* dots = QAccessible::queryAccessibleInterface(panel);
    QCOMPARE(dots->role(), QAccessible::Slider);
    QCOMPARE(dots->text(QAccessible::Name), u"Dot size"_qs);
    QAccessibleValueInterface* value = dots->valueInterface();
    QVERIFY(value);
    // Dot size 2 is where the window starts.
    QCOMPARE(value->currentValue().toInt(), 2);
    QCOMPARE(value->minimumValue().toInt(), 1);
    QCOMPARE(value->maximumValue().toInt(), 8);
    QVERIFY2(dots->text(QAccessible::Description).startsWith(u"Pen 2 pixels, text 10.25 points"_qs),
             qPrintable(dots->text(QAccessible::Description)));

    // Value 7 selects chosen() 6, since chosen() counts from 0, and it sets pen width 7 and font
    // size 20.25. From the two cases checked, the font size is 2 × value + 6.25: 10.25 for value 2
    // and 20.25 for value 7.
    value->setCurrentValue(7);
    QCOMPARE(panel->chosen(), 6);
    QCOMPARE(window.state().intPenWidth, 7);
    QCOMPARE(window.state().dblFontSize, 20.25);
    // 9 is past the maximum of 8 and is ignored, so the choice stays at 6.
    value->setCurrentValue(9); // no such size
    QCOMPARE(panel->chosen(), 6);
    // cmdDot3 gives value 4: the buttons count from 0, like chosen().
    window.findChild<QPushButton*>(u"cmdDot3"_qs)->click();
    QCOMPARE(value->currentValue().toInt(), 4);
}

// Print and Save as PDF, like every tool of the preview, are reached with the Tab key.
void tst_AccessibleNames::previewButtonsTakeTheTabKey() {
    TestHospital hospital(Backend::SQLite, true);
    TestSession session(hospital);
    reports::frmReportViewer window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto* toolbar = window.findChild<QToolBar*>();
    QVERIFY(toolbar);
    // widgetForAction gives the toolbar's own button for the action, which is what takes the
    // focus.
    QWidget* print = toolbar->widgetForAction(toolbar->findChild<QAction*>(u"print"_qs));
    QWidget* savePdf = toolbar->widgetForAction(toolbar->findChild<QAction*>(u"savePdf"_qs));
    QVERIFY(print && savePdf);
    QCOMPARE(QAccessible::queryAccessibleInterface(print)->text(QAccessible::Name), u"Print"_qs);
    QCOMPARE(QAccessible::queryAccessibleInterface(savePdf)->text(QAccessible::Name), u"Save as PDF"_qs);

    QSet<QWidget*> reached;
    // If nothing has the focus yet, one Tab into the window starts the cycle.
    if (!QApplication::focusWidget()) QTest::keyClick(&window, Qt::Key_Tab);
    // At most 40 presses, enough to go round the window's tools, and a bound if the focus cycles;
    // the loop also stops if no widget has the focus. The set ignores widgets reached twice.
    for (int press = 0; press < 40 && QApplication::focusWidget(); ++press) {
        reached << QApplication::focusWidget();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QVERIFY(reached.contains(print));
    QVERIFY(reached.contains(savePdf));
}

// A refused sign-in is an alert, hidden until there is something to say. (That a screen reader is
// told is checked over AT-SPI: offscreen windows send no accessibility events.)
void tst_AccessibleNames::refusedSignInIsAnAlert() {
    // The sign-in check refuses every code and password, so any attempt is refused.
    hospital::frmSignIn window([](const QString&, const QString&) { return false; }, u"NS"_qs);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QAccessibleInterface* message = QAccessible::queryAccessibleInterface(window.lblMessage);
    QCOMPARE(message->role(), QAccessible::AlertMessage);
    // The alert stays hidden until there is something to say.
    QVERIFY(!window.lblMessage->isVisible());

    window.txtEmployeeCode->setText(u"N0001"_qs);
    window.txtPassword->setText(u"wrong"_qs);
    window.cmdSignIn->click();
    QVERIFY(window.lblMessage->isVisible());
    // Its spoken name is the refusal text itself.
    QCOMPARE(message->text(QAccessible::Name), hospital::frmSignIn::kRefused);
}

// The chart in words: the readings, and which values were out of range.
void tst_AccessibleNames::chartHasATextAlternative() {
    // Builds a reading for a given hour; all fields other than the blood pressure and the
    // temperature are the same in every reading.
    const auto reading = [](int hour, const char* bp, const char* temperature) {
        return charts::VitalSignsReading{QDateTime(QDate(2026, 12, 1), QTime(hour, 0)), QString::fromLatin1(bp),
                                         QString::fromLatin1(temperature), u"72"_qs, u"18"_qs, u"98"_qs, u"N1001"_qs, false};
    };
    // The third reading has no blood pressure, so the systolic "latest" is 130 from the second
    // reading, while the temperature's latest is 37.2, its lowest 36.8 and its highest 41.5.
    charts::frmVitalSignsChart window({reading(8, "120/80", "36.8"), reading(12, "130/85", "41.5"), reading(16, "", "37.2")},
                                      u"Vital Signs Chart"_qs, u"A1001"_qs);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The summary is the chart view's accessible description.
    const QString summary = accessible(window, u"chartView"_qs)->text(QAccessible::Description);
    QVERIFY2(summary.startsWith(u"3 readings from "_qs), qPrintable(summary));
    QVERIFY2(summary.contains(u"Temperature: latest 37.2 °C, lowest 36.8, highest 41.5."_qs), qPrintable(summary));
    QVERIFY2(summary.contains(u"Out of range: Temperature 41.5 °C at "_qs), qPrintable(summary));
    QVERIFY2(summary.contains(u"Systolic: latest 130"_qs), qPrintable(summary));
}

// Creates the application object and runs the private slots in the order they are declared.
QTEST_MAIN(tst_AccessibleNames)
#include "tst_accessiblenames.moc"
