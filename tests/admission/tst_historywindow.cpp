// The history buttons of the admission-record window, driven as a nurse uses them: "history..."
// (vital-signs history in grdHist, printed), "Past Admissions" (listed in the log window) and
// "Update Patient History", on SQLite and PostgreSQL.

#include "admission/frmadmissionrecord.h"
#include "admission/vitalschart.h"
#include "admissiontestkit.h"
#include "charts/frmvitalsignschart.h"
#include "charts/vitalsignschartscene.h"
#include "pdfpage.h"
#include "startup/components.h"
#include "startup/frmlog.h"
#include "startup/messagebox.h"
#include "startup/modpublic.h"
#include "startup/printservice.h"
#include "startup/twips.h"
#include "testhospital.h"
#include "testsession.h"

#include <QChart>
#include <QHeaderView>
#include <QLineSeries>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

using ward::MsgAnswer;
using ward::admission::frmAdmissionRecord;
using ward::test::AdmissionFixture;
using ward::test::Backend;
using ward::test::Control;
using ward::test::TestHospital;

namespace {

// What the common-classes component was given to print.
struct PrintedGrid {
    // Title as passed to PrintGrid. grid is compared against the window's grdHist to show that the
    // window's own grid was printed.
    QString title;
    const QAbstractItemView* grid = nullptr;
    // Copied at call time, because the grid's model can change after printing.
    QStringList bloodPressures; // the BP column as the grid held it at printing time
    // True when PrintGrid received a first-page painter, which the chart tests expect whenever the
    // history is printed.
    bool withFirstPage = false;
};

// Stands in for the common-classes component and keeps every grid it is asked to print.
class RecordingClasses : public ward::CommonClassesComponent {
public:
    // The list is shared, so every instance the factory creates writes to the same record that the
    // test's Ward reads.
    explicit RecordingClasses(std::shared_ptr<QList<PrintedGrid>> printed) : m_printed(std::move(printed)) {}
    void SetTaveloUser(ward::UserSessionComponent&) override {}
    // Keeps a copy of the call: the title, the grid's address, its BP column read now, and whether
    // firstPage converts to true.
    void PrintGrid(const QString& title, QAbstractItemView& grid, const ward::PagePainter& firstPage) override {
        PrintedGrid printout{title, &grid, {}, static_cast<bool>(firstPage)};
        for (int row = 0; row < grid.model()->rowCount(); ++row)
            printout.bloodPressures << grid.model()->index(row, 2).data().toString();
        *m_printed << printout;
    }

private:
    std::shared_ptr<QList<PrintedGrid>> m_printed;
};

// Default-constructed fixture; the trailing comment gives its values, including the blanks around
// the last name.
const AdmissionFixture kDelaCruz;                                            // A1001, H5001, "  Dela Cruz ", Juan
const AdmissionFixture kReyes{u"A1002"_qs, u"H5002"_qs, u"Reyes"_qs, u"Ana"_qs};   // no readings
const AdmissionFixture kOBrien{u"A1003"_qs, u"H5003"_qs, u"O'Brien"_qs, u"Pat"_qs};

// The test hospital with its patients, a signed-in session and the window, in the order they are
// made and (reversed) released.
struct Ward {
    // Members are built in declaration order (hospital, session, boxes, printed, window) and
    // destroyed in reverse, so the window goes first. Besides the three fixture admissions, H5001
    // gets a second admission, A1004, at kSecondAdmission.
    explicit Ward(Backend backend) : hospital(backend), session(hospital) {
        for (const AdmissionFixture& admission : {kDelaCruz, kReyes, kOBrien}) ward::test::AddAdmission(hospital, admission);
        // A second admission of Juan Dela Cruz.
        hospital.exec(u"INSERT INTO Patient_Data.tbPatient (IDNum, HospNum, AdmDate) VALUES ('A1004', 'H5001', :d)"_qs,
                      {{u":d"_qs, hospital.connection().dialect().dateTimeValue(kSecondAdmission)}});
        window.show();
    }

    // Replaces the common-classes factory so that printing only records. Tests that skip this call
    // get the real component and its PDF output.
    void recordPrintouts() {
        ward::ComponentRegistry::registerFactory(ward::ProgId::CommonClasses,
                                                 [p = printed] { return std::make_shared<RecordingClasses>(p); });
    }

    // Every reading gets the same kReadingTime, so grid order depends only on insertion. A null
    // QVariant marker stores NULL.
    void addReading(const QString& admission, const QString& bp, const QVariant& marker) {
        hospital.exec(u"INSERT INTO Station.tbNurseVitalSigns (IDNum, TransDate, BP, Ninitial, Marker)"
                      " VALUES (:id, :when, :bp, 'N1001', :marker)"_qs,
                      {{u":id"_qs, admission},
                       {u":when"_qs, hospital.connection().dialect().dateTimeValue(kReadingTime)},
                       {u":bp"_qs, bp},
                       {u":marker"_qs, marker}});
    }

    // A failed QVERIFY returns only from this helper. The caller's next checks still run, but the
    // test is already marked failed.
    void load(const QString& admission) {
        txtID()->setText(admission);
        window.LoadData();
        QVERIFY(txtID()->isReadOnly());
    }

    QLineEdit* txtID() { return Control<QLineEdit>(window, u"txtID"_qs); }
    QTableView* grdHist() { return Control<QTableView>(window, u"grdHist"_qs); }
    void click(const QString& button) { QTest::mouseClick(Control<QPushButton>(window, button), Qt::LeftButton); }

    // A grid with no model yet yields an empty list instead of dereferencing null.
    QStringList gridColumn(int column) {
        QStringList values;
        const QAbstractItemModel* model = grdHist()->model();
        for (int row = 0; model && row < model->rowCount(); ++row) values << model->index(row, column).data().toString();
        return values;
    }

    // Reading time of every addReading row, and admission time of A1004; the log test formats both
    // with the system locale.
    static inline const QDateTime kReadingTime{QDate(2026, 12, 2), QTime(6, 0)};
    static inline const QDateTime kSecondAdmission{QDate(2026, 12, 9), QTime(10, 15)};

    TestHospital hospital;
    ward::test::TestSession session;
    ward::test::ScriptedMessageBoxes boxes;
    std::shared_ptr<QList<PrintedGrid>> printed = std::make_shared<QList<PrintedGrid>>();
    frmAdmissionRecord window;
};

QString admissionDateText(const QDateTime& when) { return QLocale::system().toString(when, QLocale::ShortFormat); }

// Runs an external tool and returns its standard output. A program that fails to start or runs
// past 30 s gives an empty string, and standard error is ignored.
QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000)) return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// page 0 extracts the whole document. A positive page passes it as both first and last page.
// -layout keeps columns apart, and - sends the text to standard output.
QString pdfText(const QString& path, int page = 0) {
    QStringList pages;
    if (page > 0) pages << u"-f"_qs << QString::number(page) << u"-l"_qs << QString::number(page);
    return run(u"pdftotext"_qs, QStringList{u"-layout"_qs} + pages + QStringList{path, u"-"_qs});
}

// The pictures on one page of a PDF, as pdfimages lists them.
int pdfImages(const QString& path, int page) {
    const QString list = run(u"pdfimages"_qs, {u"-list"_qs, u"-f"_qs, QString::number(page), u"-l"_qs, QString::number(page), path});
    // Subtracts the two header lines of pdfimages -list. If the tool produced nothing, the result
    // is -2, which fails both image-count checks.
    return static_cast<int>(list.split(u'\n', Qt::SkipEmptyParts).size()) - 2; // two header lines
}

// What a chart window was opened with.
struct OpenedChart {
    QString title;
    // Stays -1 when no chart has a series named Systolic.
    int systolicPoints = -1; // -1: no charts, the window says there are no readings
};

// The reference dynamic_cast throws std::bad_cast if the dialog is not a frmVitalSignsChart, so an
// unexpected dialog fails the test loudly.
OpenedChart openedChart(QDialog& dialog) {
    auto& chart = dynamic_cast<ward::charts::frmVitalSignsChart&>(dialog);
    OpenedChart opened{chart.windowTitle()};
    for (QChart* one : chart.scene().charts())
        for (QAbstractSeries* series : one->series())
            if (series->objectName() == u"Systolic"_qs) opened.systolicPoints = static_cast<int>(qobject_cast<QLineSeries*>(series)->count());
    return opened;
}

// Calls addRows once per backend; each row name carries the backend's name as its prefix.
void addBackendCases(const std::function<void(const char*, Backend)>& addRows) {
    addRows("sqlite", Backend::SQLite);
    addRows("postgresql", Backend::PostgreSQL);
}

} // namespace

// Lets MsgAnswer be stored in QTest data columns and fetched with QFETCH.
Q_DECLARE_METATYPE(ward::MsgAnswer)

class tst_HistoryWindow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void vitalsHistoryShownAndPrinted_data();
    void vitalsHistoryShownAndPrinted();
    void vitalsHistoryStaysUntilPressedAgain_data() { ward::test::AddBackendRows(); }
    void vitalsHistoryStaysUntilPressedAgain();
    void vitalsHistoryPrintout_data() { ward::test::AddBackendRows(); }
    void vitalsHistoryPrintout();
    void longHistoryPrintsEveryValueWhole();
    void vitalsChartOpens_data();
    void vitalsChartOpens();
    void vitalsHistoryFailureKeepsGridAndPrintsNothing_data() { ward::test::AddBackendRows(); }
    void vitalsHistoryFailureKeepsGridAndPrintsNothing();

    void pastAdmissionsListedInLog_data();
    void pastAdmissionsListedInLog();
    void pastAdmissionsTwiceGoAboveEarlierLines_data() { ward::test::AddBackendRows(); }
    void pastAdmissionsTwiceGoAboveEarlierLines();

    void updatePatientHistory_data();
    void updatePatientHistory();
    void updatePatientHistoryFailureStopsBeforeTheReload_data() { ward::test::AddBackendRows(); }
    void updatePatientHistoryFailureStopsBeforeTheReload();
};

// Deleting the current log before and after each test means no log window carries over; deleting a
// null pointer does nothing.
void tst_HistoryWindow::init() { delete ward::frmLog::current(); }
void tst_HistoryWindow::cleanup() { delete ward::frmLog::current(); }

// typed, when not empty, is entered after loading, so the history is fetched for the box's text
// rather than for the loaded admission.
void tst_HistoryWindow::vitalsHistoryShownAndPrinted_data() {
    QTest::addColumn<Backend>("backend");
    QTest::addColumn<QString>("loaded");
    QTest::addColumn<QString>("typed"); // empty: the box keeps the loaded number
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("bloodPressures");
    addBackendCases([](const char* name, Backend backend) {
        // Readings with markers 0, 1, NULL and 2 all appear, newest inserted first.
        QTest::addRow("%s: every reading, newest first, whatever its marker", name)
            << backend << u"A1001"_qs << QString() << u"Vitas Signs History.  Dela Cruz,  Juan  H5001 Adm#A1001"_qs
            << QStringList{u"140/90"_qs, u"130/85"_qs, u"120/80"_qs, u"110/70"_qs};
        QTest::addRow("%s: admission without readings", name)
            << backend << u"A1002"_qs << QString() << u"Vitas Signs History.  Reyes,  Ana  H5002 Adm#A1002"_qs
            << QStringList{};
        // A1009 has no patient. The title keeps the loaded patient's name and hospital number but
        // shows the typed number, and the grid shows A1009's reading.
        QTest::addRow("%s: number changed after loading", name)
            << backend << u"A1001"_qs << u"A1009"_qs << u"Vitas Signs History.  Dela Cruz,  Juan  H5001 Adm#A1009"_qs
            << QStringList{u"100/60"_qs};
        // The quoted text matches no reading and appears in the title exactly as typed.
        QTest::addRow("%s: quote in the box", name)
            << backend << u"A1001"_qs << u"A1001' OR '1'='1"_qs
            << u"Vitas Signs History.  Dela Cruz,  Juan  H5001 Adm#A1001' OR '1'='1"_qs << QStringList{};
    });
}

void tst_HistoryWindow::vitalsHistoryShownAndPrinted() {
    WARD_FETCH_BACKEND(backend);
    QFETCH(QString, loaded);
    QFETCH(QString, typed);
    QFETCH(QString, title);
    QFETCH(QStringList, bloodPressures);
    Ward ward(backend);
    ward.recordPrintouts();
    ward.addReading(u"A1001"_qs, u"110/70"_qs, 0);
    ward.addReading(u"A1001"_qs, u"120/80"_qs, 1);
    ward.addReading(u"A1001"_qs, u"130/85"_qs, QVariant(QMetaType(QMetaType::Int)));
    ward.addReading(u"A1001"_qs, u"140/90"_qs, 2);
    ward.addReading(u"A1009"_qs, u"100/60"_qs, 0);
    // Loading first fills the name that goes into the title; the typed number then replaces the
    // box's text.
    ward.load(loaded);
    if (!typed.isEmpty()) ward.txtID()->setText(typed);

    ward.click(u"cmdVitalsHist"_qs);

    QCOMPARE(ward.gridColumn(2), bloodPressures);
    QTableView* grid = ward.grdHist();
    // Ten model columns; header 1 is TransDate.
    QCOMPARE(grid->model()->columnCount(), 10);
    QCOMPARE(grid->model()->headerData(1, Qt::Horizontal).toString(), u"TransDate"_qs);
    // Row header and admission number hidden; the reading's time is the first visible column.
    QVERIFY(!grid->verticalHeader()->isVisible());
    QVERIFY(grid->isColumnHidden(0));
    QVERIFY(!grid->isColumnHidden(1));
    // Twips are converted to pixels by the window's own helper, so the check holds at any screen
    // resolution.
    QCOMPARE(grid->columnWidth(1), ward::TwipsToPixels(2000));

    // One press prints once, and without any message box.
    QCOMPARE(ward.printed->size(), 1);
    QCOMPARE(ward.printed->first().title, title);
    QCOMPARE(ward.printed->first().grid, grid);
    QCOMPARE(ward.printed->first().bloodPressures, bloodPressures);
    QCOMPARE(ward.boxes.texts(), QStringList{});
}

// The grid keeps its rows when the patient is closed and is emptied only when another admission
// loads.
void tst_HistoryWindow::vitalsHistoryStaysUntilPressedAgain() {
    WARD_FETCH_BACKEND(backend);
    Ward ward(backend);
    ward.recordPrintouts();
    ward.addReading(u"A1001"_qs, u"110/70"_qs, 0);
    ward.addReading(u"A1001"_qs, u"120/80"_qs, 0);
    ward.addReading(u"A1002"_qs, u"90/60"_qs, 0);
    ward.load(u"A1001"_qs);
    ward.click(u"cmdVitalsHist"_qs);
    const QStringList first{u"120/80"_qs, u"110/70"_qs};
    QCOMPARE(ward.gridColumn(2), first);

    // Close/Next Patient clears the number box but leaves the grid untouched.
    ward.click(u"cmdOption(2)"_qs); // Close/Next Patient
    QCOMPARE(ward.txtID()->text(), QString());
    QCOMPARE(ward.gridColumn(2), first);
    // Both rows still show their reading time in the locale's short format.
    QCOMPARE(ward.gridColumn(1), QStringList(2, admissionDateText(Ward::kReadingTime)));

    // Loading another admission empties the grid before the history is asked for.
    ward.load(u"A1002"_qs);
    QCOMPARE(ward.gridColumn(2), QStringList{}); // another patient's readings never stand beside this one
    ward.click(u"cmdVitalsHist"_qs);
    QCOMPARE(ward.gridColumn(2), QStringList{u"90/60"_qs});
    // A second press prints a second time, and refilling the grid keeps the admission-number
    // column hidden.
    QCOMPARE(ward.printed->size(), 2);
    QVERIFY(ward.grdHist()->isColumnHidden(0));
}

// The real common-classes component prints the visible columns of the grid under the title.
void tst_HistoryWindow::vitalsHistoryPrintout() {
    // No recordPrintouts here, so the real component writes a PDF that PrintService lists.
    WARD_FETCH_BACKEND(backend);
    Ward ward(backend);
    ward.addReading(u"A1001"_qs, u"118/76"_qs, 0);
    ward.addReading(u"A1001"_qs, u"124/82"_qs, 2);
    ward.load(u"A1001"_qs);

    ward.click(u"cmdVitalsHist"_qs);

    QCOMPARE(ward::PrintService::writtenFiles().size(), 1);
    const QString text = pdfText(ward::PrintService::writtenFiles().first());
    QVERIFY2(text.contains(u"Vitas Signs History."_qs), qPrintable(text));
    QVERIFY2(text.contains(u"Dela Cruz"_qs) && text.contains(u"H5001"_qs), qPrintable(text));
    // 124/82 was inserted later at the same time, so it comes first in the printout as it does in
    // the grid.
    QVERIFY2(text.indexOf(u"124/82"_qs) >= 0 && text.indexOf(u"124/82"_qs) < text.indexOf(u"118/76"_qs), qPrintable(text));
    QVERIFY2(text.contains(u"TransDate"_qs), qPrintable(text));
    // The hidden admission-number column has no header in the printout.
    QVERIFY2(!text.contains(u"IDnum"_qs), qPrintable(text)); // hidden column
    // The chart, one picture under the title, is the first page; the table follows on the second.
    const QString pdf = ward::PrintService::writtenFiles().first();
    // Page 1 holds exactly one picture; page 2 has none.
    QCOMPARE(pdfImages(pdf, 1), 1);
    const QString chartPage = pdfText(pdf, 1);
    QVERIFY2(chartPage.contains(u"Vitas Signs History."_qs) && !chartPage.contains(u"TransDate"_qs), qPrintable(chartPage));
    QVERIFY2(chartPage.contains(u"Page 1"_qs), qPrintable(chartPage));
    const QString tablePage = pdfText(pdf, 2);
    QVERIFY2(tablePage.contains(u"Vitas Signs History."_qs) && tablePage.contains(u"TransDate"_qs), qPrintable(tablePage));
    QVERIFY2(tablePage.contains(u"124/82"_qs) && tablePage.contains(u"Page 2"_qs), qPrintable(tablePage));
    QCOMPARE(pdfImages(pdf, 2), 0);
}

void tst_HistoryWindow::vitalsChartOpens_data() {
    QTest::addColumn<Backend>("backend");
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("historyShown"); // the history button was pressed first
    // systolicPoints -2 means no dialog opened at all.
    QTest::addColumn<int>("systolicPoints"); // -1: the window says there are no readings; -2: no window
    addBackendCases([](const char* name, Backend backend) {
        // Three readings are added below, and the chart is expected to plot two systolic points.
        QTest::addRow("%s: double-click on the grid", name) << backend << u"double-click"_qs << true << 2;
        QTest::addRow("%s: Enter on the grid", name) << backend << u"enter"_qs << true << 2;
        // Without the history press the grid is empty, and a double-click opens nothing.
        QTest::addRow("%s: grid never filled", name) << backend << u"double-click"_qs << false << -2;
        QTest::addRow("%s: shortcut, loaded admission", name) << backend << u"shortcut"_qs << false << 2;
        // A1002 has no readings: a chart window still opens and says so, which gives -1.
        QTest::addRow("%s: shortcut, admission without readings", name) << backend << u"shortcut A1002"_qs << false << -1;
        // With nothing loaded, a message box appears instead of a window.
        QTest::addRow("%s: shortcut, nothing loaded", name) << backend << u"shortcut nothing"_qs << false << -2;
    });
}

// The chart opens from the grid and by the keyboard, and leaves the grid and the window as they were.
void tst_HistoryWindow::vitalsChartOpens() {
    WARD_FETCH_BACKEND(backend);
    QFETCH(QString, how);
    QFETCH(bool, historyShown);
    QFETCH(int, systolicPoints);
    Ward ward(backend);
    ward.recordPrintouts();
    ward.addReading(u"A1001"_qs, u"118/76"_qs, 0);
    ward.addReading(u"A1001"_qs, u"palpable"_qs, 0);
    ward.addReading(u"A1001"_qs, u"210/95"_qs, 1);
    // Nothing is loaded for the shortcut-nothing case; A1002 is loaded only for its own case.
    if (how != u"shortcut nothing"_qs) ward.load(how == u"shortcut A1002"_qs ? u"A1002"_qs : u"A1001"_qs);
    if (historyShown) ward.click(u"cmdVitalsHist"_qs);
    // Snapshots taken before opening, compared afterwards to show the chart changed neither the
    // grid's rows nor its geometry.
    const QStringList gridBefore = ward.gridColumn(2);
    const QRect gridGeometry = ward.grdHist()->geometry();
    QList<OpenedChart> opened;
    // Each modal dialog is recorded and answered Rejected, so the test never blocks waiting for
    // it.
    ward::test::ScriptedModals modals([&](QDialog& dialog) {
        opened << openedChart(dialog);
        return int(QDialog::Rejected);
    });

    if (how == u"double-click"_qs) {
        // Clicks near the top-left of the viewport, on the first row when the grid has rows.
        QTest::mouseDClick(ward.grdHist()->viewport(), Qt::LeftButton, {}, QPoint(20, 5));
    } else if (how == u"enter"_qs) {
        ward.grdHist()->setFocus();
        QTest::keyClick(ward.grdHist(), Qt::Key_Return);
    } else {
        // A window shortcut is delivered only while its window is active.
        QVERIFY(ward::test::ShowActive(ward.window));
        ward.txtID()->setFocus();
        // Uses the first key combination of the shortcut's sequence.
        const QKeyCombination key = ward::admission::VitalsChart::kShortcut[0];
        QTest::keyClick(ward.txtID(), key.key(), key.keyboardModifiers());
    }

    QCOMPARE(modals.shown(), systolicPoints == -2 ? 0 : 1);
    if (systolicPoints != -2) {
        QCOMPARE(opened.first().systolicPoints, systolicPoints);
        const QString patient = how == u"shortcut A1002"_qs ? u" Reyes,  Ana  H5002 Adm#A1002"_qs : u" Dela Cruz,  Juan  H5001 Adm#A1001"_qs;
        QCOMPARE(opened.first().title, u"Vital Signs Chart. "_qs + patient);
    }
    QCOMPARE(ward.boxes.texts(), how == u"shortcut nothing"_qs
                                      ? QStringList{u"Load an admission first to see its vital-signs chart."_qs}
                                      : QStringList{});
    QCOMPARE(ward.gridColumn(2), gridBefore);
    QCOMPARE(ward.grdHist()->geometry(), gridGeometry);
    // Opening the chart prints nothing. Only the history press prints, and it passes a first page.
    QCOMPARE(ward.printed->size(), historyShown ? 1 : 0);
    if (historyShown) QVERIFY(ward.printed->first().withFirstPage);
}

// 500 readings, some with protocols and remarks far wider than their grid columns: the printout
// shows every reading's date and time and every text whole, in its own column, newest first.
void tst_HistoryWindow::longHistoryPrintsEveryValueWhole() {
    // Runs on SQLite only.
    Ward ward(Backend::SQLite);
    const QString protocol = u"Admission vital signs taken on arrival at the ward after transfer from the emergency room"_qs;
    // Readings are an hour apart plus 17 minutes, so every time is distinct and has non-zero
    // minutes. The long protocol goes on every third reading and a remark on every seventh.
    for (int i = 0; i < 500; ++i) {
        const QString remark = i % 7 ? QString()
                                     : u"Reading %1: patient restless, repeated after fifteen minutes of rest, "
                                       "left arm, large cuff, physician informed of the result"_qs.arg(i);
        ward.hospital.exec(u"INSERT INTO Station.tbNurseVitalSigns (IDNum, TransDate, BP, Temperature, PulseRate,"
                           " RespRate, O2Sat, Protocol, Remarks, Ninitial, Marker)"
                           " VALUES ('A1001', :when, '120/80', '36.8', '88', '20', '98', :protocol, :remark, 'N1001', 0)"_qs,
                           {{u":when"_qs, ward.hospital.connection().dialect().dateTimeValue(
                                              Ward::kReadingTime.addSecs(i * 3600 + 17 * 60))},
                            {u":protocol"_qs, i % 3 ? u"Routine"_qs : protocol},
                            {u":remark"_qs, remark}});
    }
    ward.load(u"A1001"_qs);

    ward.click(u"cmdVitalsHist"_qs);

    QCOMPARE(ward::PrintService::writtenFiles().size(), 1);
    const QList<ward::test::PdfWord> words = ward::test::PdfPage::Words(ward::PrintService::writtenFiles().first());
    // Headers of the nine visible columns. The printout column is modelColumn − 1 because column 0
    // is hidden.
    const QStringList headers{u"TransDate"_qs, u"BP"_qs,     u"Temperature"_qs, u"PulseRate"_qs, u"RespRate"_qs,
                              u"O2Sat"_qs,     u"Protocol"_qs, u"Remarks"_qs,   u"NInitial"_qs};
    // All whitespace is stripped on both sides, so text wrapped across printed lines still
    // matches.
    const auto unspaced = [](QString text) { return text.remove(QRegularExpression(u"\\s"_qs)); };
    // Values must appear in grid order: each search starts after the previous match. Empty remarks
    // are skipped.
    for (const int modelColumn : {1, 7, 8}) { // TransDate, Protocol, Remarks
        const QString printed = unspaced(ward::test::PdfPage::ColumnText(words, headers, modelColumn - 1));
        qsizetype from = 0;
        const QStringList values = ward.gridColumn(modelColumn);
        QCOMPARE(values.size(), 500);
        for (const QString& value : values) {
            if (value.isEmpty()) continue;
            const qsizetype at = printed.indexOf(unspaced(value), from);
            QVERIFY2(at >= 0, qPrintable(headers.at(modelColumn - 1) + u": "_qs + value));
            from = at + unspaced(value).size();
        }
    }
}

// A refused query ends the click at the top-level handler: the grid keeps what it showed and
// nothing is printed.
void tst_HistoryWindow::vitalsHistoryFailureKeepsGridAndPrintsNothing() {
    WARD_FETCH_BACKEND(backend);
    Ward ward(backend);
    ward.recordPrintouts();
    ward.addReading(u"A1001"_qs, u"110/70"_qs, 0);
    ward.load(u"A1001"_qs);
    ward.click(u"cmdVitalsHist"_qs);
    // Dropping the table after the first fill makes the second query fail while the grid still
    // holds its rows.
    ward.hospital.connection().execute(u"DROP TABLE Station.tbNurseVitalSigns"_qs);

    ward.click(u"cmdVitalsHist"_qs);

    // Exactly one box, the run-time error. The grid keeps 110/70, and the print count stays at the
    // first press's one.
    QCOMPARE(ward.boxes.boxes().size(), 1);
    QVERIFY2(ward.boxes.texts().first().startsWith(u"Run-time error '"_qs), qPrintable(ward.boxes.texts().first()));
    QCOMPARE(ward.gridColumn(2), QStringList{u"110/70"_qs});
    QCOMPARE(ward.printed->size(), 1);
}

void tst_HistoryWindow::pastAdmissionsListedInLog_data() {
    QTest::addColumn<Backend>("backend");
    QTest::addColumn<QString>("typed");
    // Top to bottom the log shows A1001 above A1004, the reverse of the newest-first order in
    // which the lines are listed.
    QTest::addColumn<QStringList>("admissions"); // as the log shows them, top to bottom
    addBackendCases([](const char* name, Backend backend) {
        QTest::addRow("%s: empty box", name)
            << backend << QString() << QStringList{u"A1001"_qs, u"A1002"_qs, u"A1003"_qs, u"A1004"_qs};
        QTest::addRow("%s: last-name prefix, patient with two admissions", name)
            << backend << u"  Dela"_qs << QStringList{u"A1001"_qs, u"A1004"_qs};
        // Upper case matches the mixed-case stored name.
        QTest::addRow("%s: prefix in other case", name) << backend << u"  DELA CRUZ"_qs << QStringList{u"A1001"_qs, u"A1004"_qs};
        QTest::addRow("%s: quote in the name", name) << backend << u"O'B"_qs << QStringList{u"A1003"_qs};
        QTest::addRow("%s: quote trick", name) << backend << u"x' OR 'a'='a"_qs << QStringList{};
        // An admission number matches no last name, so no log opens.
        QTest::addRow("%s: admission number", name) << backend << u"A1001"_qs << QStringList{};
    });
}

void tst_HistoryWindow::pastAdmissionsListedInLog() {
    WARD_FETCH_BACKEND(backend);
    QFETCH(QString, typed);
    QFETCH(QStringList, admissions);
    Ward ward(backend);
    // Types the text key by key, as a nurse would, instead of setting it.
    QTest::keyClicks(ward.txtID(), typed);

    ward.click(u"cmdPastAdmissions"_qs);

    QCOMPARE(ward.boxes.texts(), QStringList{});
    // The button leaves the box as typed and editable, so no admission was loaded.
    QCOMPARE(ward.txtID()->text(), typed);
    QVERIFY(!ward.txtID()->isReadOnly());
    ward::frmLog* log = ward::frmLog::current();
    if (admissions.isEmpty()) {
        QVERIFY(!log); // nothing written, no log opened
        return;
    }
    QVERIFY(log && log->isVisible());
    // Fixture admission numbers are an A followed by four digits.
    static const QRegularExpression admissionNumber(u"\\bA\\d{4}\\b"_qs);
    QStringList shown;
    // Log lines end in \r\n; empty parts are dropped.
    for (const QString& line : log->text().split(u"\r\n"_qs, Qt::SkipEmptyParts))
        shown << admissionNumber.match(line).captured();
    QCOMPARE(shown, admissions);
}

void tst_HistoryWindow::pastAdmissionsTwiceGoAboveEarlierLines() {
    WARD_FETCH_BACKEND(backend);
    Ward ward(backend);
    // Written before the listings, so it must end up at the bottom of the log.
    ward::modPublic::WriteLog(u"earlier note"_qs, false);
    QTest::keyClicks(ward.txtID(), u"  Dela"_qs); // the stored last name starts with two blanks

    ward.click(u"cmdPastAdmissions"_qs);
    ward.click(u"cmdPastAdmissions"_qs);

    // Name is last name, a blank and first name as stored, untrimmed.
    const QString first = admissionDateText(QDateTime(QDate(2026, 12, 1), QTime(8, 30))) + u" A1001   Dela Cruz  Juan"_qs;
    const QString second = admissionDateText(Ward::kSecondAdmission) + u" A1004   Dela Cruz  Juan"_qs;
    const QString listing = first + u"\r\n"_qs + second + u"\r\n"_qs;
    // The second press's lines appear above the first press's, and the earlier note stays last.
    QCOMPARE(ward::frmLog::current()->text(), listing + listing + u"earlier note\r\n"_qs);
}

// stored is "-" when the admission must still have no history row.
void tst_HistoryWindow::updatePatientHistory_data() {
    QTest::addColumn<Backend>("backend");
    QTest::addColumn<QString>("admission");
    QTest::addColumn<MsgAnswer>("answer");
    QTest::addColumn<QString>("stored");        // CourseWard afterwards; "-" for no row
    QTest::addColumn<QString>("courseHistory"); // "Patient History" box afterwards
    addBackendCases([](const char* name, Backend backend) {
        // No stores nothing and does not reload. The box keeps the course loaded earlier, not the
        // station's change.
        QTest::addRow("%s: No changes nothing and does not reload", name)
            << backend << u"A1001"_qs << MsgAnswer::No << u"Changed at the station"_qs << u"Old course"_qs;
        // Yes stores the typed course with \r\n. After the reload the box shows it with \n.
        QTest::addRow("%s: Yes stores the course as typed and reloads", name)
            << backend << u"A1001"_qs << MsgAnswer::Yes << u"Patient's BP stable\r\nfor discharge"_qs
            << u"Patient's BP stable\nfor discharge"_qs;
        // A1002 has no history row: none is created, and the box is empty after the reload.
        QTest::addRow("%s: Yes without patient history creates none", name)
            << backend << u"A1002"_qs << MsgAnswer::Yes << u"-"_qs << QString();
    });
}

void tst_HistoryWindow::updatePatientHistory() {
    WARD_FETCH_BACKEND(backend);
    QFETCH(QString, admission);
    QFETCH(MsgAnswer, answer);
    QFETCH(QString, stored);
    QFETCH(QString, courseHistory);
    Ward ward(backend);
    // Only A1001 has a history row, which the final count relies on.
    ward.hospital.exec(u"INSERT INTO Patient_Data.tbPatientHistory (IDNum, CourseWard, UserID) VALUES ('A1001', 'Old course', 'N9')"_qs);
    ward.load(admission);
    // Another workstation changes the history after it was loaded: only a reload would show it.
    ward.hospital.exec(u"UPDATE Patient_Data.tbPatientHistory SET CourseWard = 'Changed at the station'"_qs);
    Control<QTabWidget>(ward.window, u"SSTab1"_qs)->setCurrentIndex(2);
    auto* nurseCourse = Control<QPlainTextEdit>(ward.window, u"txtCourseNurse"_qs);
    nurseCourse->setPlainText(u"Patient's BP stable\nfor discharge"_qs);
    // Drops boxes raised while loading, so the count below covers only this click. Answers are
    // used in order; with No the remaining two go unused.
    ward.boxes.clear();
    ward.boxes.answerNext(answer);
    // The reload would drop the typed course from the nurse's own box, so that is asked about too.
    ward.boxes.answerNext(MsgAnswer::Discard);
    // The course changed at the station since the load: asked about it, the nurse saves hers over it.
    ward.boxes.answerNext(MsgAnswer::No);

    ward.click(u"cmdUpdatePatientHistory"_qs);

    const ward::MessageBoxRequest& question = ward.boxes.boxes().first();
    QCOMPARE(question.text, u"History data will be overwritten, are you sure?"_qs);
    QCOMPARE(question.buttons, ward::MsgButtons::YesNo);
    QCOMPARE(question.icon, ward::MsgIcon::None);
    QCOMPARE(question.title, ward::kProgramTitle);
    // Then the entries that are not saved, then the course changed at the station (A1001 only).
    QCOMPARE(ward.boxes.boxes().size(), answer != MsgAnswer::Yes ? 1 : admission == u"A1001"_qs ? 3 : 2);

    // Binds the admission number for the two queries that follow.
    const QVariantHash id{{u":id"_qs, admission}};
    if (stored == u"-"_qs)
        QCOMPARE(ward.hospital.count(u"SELECT count(*) FROM Patient_Data.tbPatientHistory WHERE IDNum = :id"_qs, id), 0);
    else
        QCOMPARE(ward.hospital.scalar(u"SELECT CourseWard FROM Patient_Data.tbPatientHistory WHERE IDNum = :id"_qs, id), stored);
    QCOMPARE(Control<QPlainTextEdit>(ward.window, u"txtCourseHistory"_qs)->toPlainText(), courseHistory);
    // Whatever was answered, the table still holds only A1001's row.
    QCOMPARE(ward.hospital.count(u"SELECT count(*) FROM Patient_Data.tbPatientHistory"_qs), 1);
}

// A refused update ends the click at the top-level handler: the window is not reloaded, so no
// "LoadData " message follows and the nurse's course stays in its box.
void tst_HistoryWindow::updatePatientHistoryFailureStopsBeforeTheReload() {
    WARD_FETCH_BACKEND(backend);
    Ward ward(backend);
    // Loads A1001 so that the update has an admission and the failure happens after loading.
    ward.load(kDelaCruz.idNumber);
    auto* nurseCourse = Control<QPlainTextEdit>(ward.window, u"txtCourseNurse"_qs);
    nurseCourse->setPlainText(u"Stable, afebrile"_qs);
    // Drops the history table after loading, so only the update itself fails.
    ward.hospital.connection().execute(u"DROP TABLE Patient_Data.tbPatientHistory"_qs);
    ward.boxes.clear();
    // Yes to the overwrite question, Discard to the unsaved-entries question; the third box is the
    // error.
    ward.boxes.answerNext(MsgAnswer::Yes);
    ward.boxes.answerNext(MsgAnswer::Discard);

    ward.click(u"cmdUpdatePatientHistory"_qs);

    const QStringList texts = ward.boxes.texts();
    QCOMPARE(texts.size(), 3);
    QCOMPARE(texts.at(0), u"History data will be overwritten, are you sure?"_qs);
    QCOMPARE(texts.at(1), u"Admission A1001 has changes that are not saved."_qs);
    QVERIFY2(texts.at(2).startsWith(u"Run-time error '"_qs), qPrintable(texts.at(2)));
    // The nurse's text and the loaded number are unchanged, since the window was not reloaded.
    QCOMPARE(nurseCourse->toPlainText(), u"Stable, afebrile"_qs);
    QCOMPARE(ward.txtID()->text(), kDelaCruz.idNumber);
}

// Expands to a main() that runs every slot of tst_HistoryWindow.
QTEST_MAIN(tst_HistoryWindow)
#include "tst_historywindow.moc"
