/*
 * Qt Test suite for the report layer. It writes report XML into a temporary folder and checks how
 * PrepareReport binds parameters by position, passes the trimmed admission number to subreports
 * and logs on tables. It also covers preview and direct print, ProperCase, the discharge checklist
 * window, and demo-database printouts read back as PDF text. init points the program folder at the
 * source reports; cleanup empties objReport, clears that override and unwires logons, so each test
 * starts with no prepared report. ScriptedModals callbacks receive the modal windows the code
 * opens and return their result, so previews run without a user; checklist tests replace
 * modPublic::objCurrentUser with a user whose connection answers a scripted query.
 */
#include "base/error.h"
#include "db/qtsqllink.h"
#include "hospital/database/sqlitedialect.h"
#include "reportengine/reportmodel.h"
#include "reportengine/reportqueries.h"
#include "reportengine/reportviewer.h"
#include "pdfpage.h"
#include "reportfixtures.h"
#include "reports/dischargesummary.h"
#include "reports/frmchecklist.h"
#include "reports/frmreportviewer.h"
#include "reports/reportrunner.h"
#include "startup/modpublic.h"
#include "startup/printservice.h"
#include "testsession.h"
#include "testuser.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace ward;
using namespace ward::test;
using reportengine::Report;

namespace {

// Stands for a parameter with no current value; a real value spelled the same would be
// indistinguishable from it.
const QString kNoValue = QStringLiteral("<none>");

// What each parameter field of a report holds: its value, or <none>.
QStringList parameterState(const Report& report) {
    QStringList state;
    for (const auto& field : report.ParameterFields())
        state << (field.hasCurrentValue() ? field.value().toString() : kNoValue);
    return state;
}

// Builds one empty parameter element per name, in order; names are inserted unescaped, so they
// must be plain XML-safe text such as P0.
QString parameterXml(const QStringList& names) {
    QString xml;
    for (const QString& name : names) xml += QStringLiteral("<parameter name=\"%1\"/>").arg(name);
    return xml;
}

// A user whose session values change at every read, so that a logon made from stale values shows.
class ChangingUser : public TestUser {
public:
    using TestUser::TestUser;
    // ServerName advances the counter and ServerPassword only reads it. The test's expectation of
    // pw-N next to server-N therefore holds only if each logon reads the server before the
    // password.
    QString ServerName() const override { return QStringLiteral("server-%1").arg(++m_reads); }
    QString Database() const override { return QStringLiteral("Patient_Data"); }
    QString ServerPassword() const override { return QStringLiteral("pw-%1").arg(m_reads); }

private:
    // Mutable because the overridden getters are const.
    mutable int m_reads = 0;
};

// The checklist procedure of a hospital whose counts the test chooses, including counts the real
// procedure never gives (negative, fractional, empty).
class ScriptedChecklistDialect : public hospital::SqliteDialect {
public:
    // The aliases give the result the column names the checklist reads. The placeholder is spliced
    // in with arg, so the caller supplies its own bind marker.
    QString dischargeChecklist(const QString& placeholder) const override {
        return QStringLiteral("SELECT c0 AS FinalDiagnosisCount, c1 AS CourseCount, c2 AS ProceduresCount, c3 AS Meds"
                              " FROM checklist_counts WHERE IDNum = %1")
            .arg(placeholder);
    }
};

// A user N1001 whose sqlconnection is the scripted connection; it keeps only a reference, so the
// connection must outlive it.
class ScriptedChecklistUser : public TestUser {
public:
    ScriptedChecklistUser(TestHospital& hospital, DbConnection& connection)
        : TestUser(hospital, QStringLiteral("N1001")), m_connection(connection) {}
    DbConnection& sqlconnection() override { return m_connection; }

private:
    DbConnection& m_connection;
};

// Both images are converted to ARGB32 so that == compares pixels instead of failing on differing
// formats.
QImage markImage(const QString& mark) {
    return QImage(QStringLiteral(":/reports/mark-%1.png").arg(mark)).convertToFormat(QImage::Format_ARGB32);
}

// Returns the first known mark whose image equals the label's pixmap, or unknown; the label must
// exist, since findChild's result is used without a check.
QString markOf(const QLabel* label) {
    const QImage shown = label->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    for (const QString& mark : {QStringLiteral("empty"), QStringLiteral("check"), QStringLiteral("cross")})
        if (shown == markImage(mark)) return mark;
    return QStringLiteral("unknown");
}

// The four item labels imgDefault(0) to imgDefault(3), in item order.
QStringList marksOf(const QDialog& checklist) {
    QStringList marks;
    for (int item = 0; item < 4; ++item)
        marks << markOf(checklist.findChild<QLabel*>(QStringLiteral("imgDefault(%1)").arg(item)));
    return marks;
}

// The OK button's caption, which the tests expect to read either Print or OK.
QString captionOfOk(const QDialog& checklist) { return checklist.findChild<QPushButton*>(QStringLiteral("cmdOk"))->text(); }

// An admission of the demo data with a history, a nurse profile, a valid reading and a discharge
// record that lacks only the medications; the test adds one.
QString fullyChartedDemoAdmission(TestHospital& hospital) {
    // ORDER BY makes the choice repeatable when several admissions qualify.
    const QString admission = hospital.scalar(QStringLiteral(
        "SELECT p.IDNum FROM Patient_Data.tbPatient p"
        " JOIN Patient_Data.tbPatientHistory h ON h.IDNum = p.IDNum"
        " JOIN Station.tbNurseProfile n ON n.IDNum = p.IDNum"
        " WHERE EXISTS (SELECT 1 FROM Medicare.tbDischargeProcedure x WHERE x.IDNum = p.IDNum)"
        " AND EXISTS (SELECT 1 FROM Station.tbNurseVitalSigns v WHERE v.IDNum = p.IDNum AND v.Marker = 0)"
        " ORDER BY p.IDNum"));
    // Nothing is inserted when no admission qualifies; callers test the empty result.
    if (!admission.isEmpty())
        hospital.exec(QStringLiteral("INSERT INTO Medicare.tbDischargeMedication (IDNum, Medication, Instructions)"
                                     " VALUES (:id, :medication, :instructions)"),
                      {{QStringLiteral(":id"), admission},
                       {QStringLiteral(":medication"), QStringLiteral("Cefuroxime 500 mg tablet")},
                       {QStringLiteral(":instructions"), QStringLiteral("1 tablet twice a day for 7 days")}});
    return admission;
}

// An admission whose discharge record holds all four kinds of entries.
QString completeDemoAdmission(TestHospital& hospital) {
    return hospital.scalar(QStringLiteral(
        "SELECT p.IDNum FROM Patient_Data.tbPatient p"
        " WHERE EXISTS (SELECT 1 FROM Medicare.tbDischargeMedication m WHERE m.IDNum = p.IDNum)"
        " AND EXISTS (SELECT 1 FROM Medicare.tbDischargeProcedure x WHERE x.IDNum = p.IDNum)"
        " ORDER BY p.IDNum"));
}

// An admission with a diagnosis but no procedure, so its checklist can never be complete.
QString partialDemoAdmission(TestHospital& hospital) {
    return hospital.scalar(QStringLiteral(
        "SELECT p.IDNum FROM Patient_Data.tbPatient p"
        " WHERE EXISTS (SELECT 1 FROM Medicare.tbDischargeDiagnosis d WHERE d.IDNum = p.IDNum)"
        " AND NOT EXISTS (SELECT 1 FROM Medicare.tbDischargeProcedure x WHERE x.IDNum = p.IDNum)"
        " ORDER BY p.IDNum"));
}

} // namespace

class tst_Reports : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void parametersByPosition_data();
    void parametersByPosition();
    void subreportsGetTheTrimmedAdmissionNumber_data();
    void subreportsGetTheTrimmedAdmissionNumber();
    void everyTableIsLoggedOnWithFreshSessionValues();
    void missingReportFileNamesTheFile();
    void reportLogonCannotWriteTheHospitalDatabase_data();
    void reportLogonCannotWriteTheHospitalDatabase();

    void previewFillsItsWindowAndUnloadEmptiesObjReport();
    void directPrintEmptiesObjReportWithoutAWindow();

    void properCase_data();
    void properCase();

    void checklistMarks_data();
    void checklistMarks();
    void checklistCountThatIsNoNumberKeepsTheWindowShut_data();
    void checklistCountThatIsNoNumberKeepsTheWindowShut();
    void checklistOnTheHospitalProcedure_data();
    void checklistOnTheHospitalProcedure();
    void checklistButtonsPrintTheDischargeSummary_data();
    void checklistButtonsPrintTheDischargeSummary();

    void bothReportsFromTheDemoDatabase_data();
    void bothReportsFromTheDemoDatabase();
    void admissionRecordAsTheWindowShowsIt_data();
    void admissionRecordAsTheWindowShowsIt();
    void longAdmissionRecordRunsOverSeveralPages();
    void longValuesPrintWhole_data();
    void longValuesPrintWhole();

private:
    QString writeReport(const QString& xml);
    std::unique_ptr<DbConnection> scriptedChecklist(const QVariantList& counts);
    // Holds the written report files and the scripted SQLite files for the whole run.
    QTemporaryDir m_folder;
};

// A mark image that failed to load would be null with size 0×0, and markOf would then never match;
// the size checks catch that before any checklist test.
void tst_Reports::initTestCase() {
    QVERIFY(m_folder.isValid());
    QVERIFY(QFileInfo::exists(QDir(SourceReportFolder()).filePath(reports::kAdmissionRecordFile)));
    for (const QString& mark : {QStringLiteral("check"), QStringLiteral("cross"), QStringLiteral("empty")})
        QCOMPARE(markImage(mark).size(), QSize(21, 17));
    // The query catalogue is registered once for the whole run; tests may add and remove their own
    // queries on top.
    reports::RegisterReportQueries();
}

// Each test finds named report files in the source tree unless it sets another folder itself.
void tst_Reports::init() { reports::SetProgramFolderOverride(SourceReportFolder()); }

// Runs even after a failed check, so no prepared report, folder override or logon hook leaks into
// the next test.
void tst_Reports::cleanup() {
    reports::EmptyObjReport();
    reports::SetProgramFolderOverride(QString());
    UnwireReportLogons();
}

QString tst_Reports::writeReport(const QString& xml) {
    // The static counter gives every report a new file name across all tests; an empty path is
    // returned when the file cannot be opened.
    static int counter = 0;
    const QString path = m_folder.filePath(QStringLiteral("report-%1.rpt").arg(++counter));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return {};
    file.write(xml.toUtf8());
    return path;
}

// The rows show binding by position: surplus values are dropped, fields without a value keep none,
// and values are passed untrimmed.
void tst_Reports::parametersByPosition_data() {
    QTest::addColumn<int>("fields");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("no fields") << 0 << QStringList{"A1", "x"} << QStringList{};
    QTest::newRow("as many values as fields") << 2 << QStringList{"A1", "x"} << QStringList{"A1", "x"};
    QTest::newRow("more values than fields") << 2 << QStringList{"a", "b", "c"} << QStringList{"a", "b"};
    QTest::newRow("fewer values than fields") << 3 << QStringList{"a", "b"} << QStringList{"a", "b", kNoValue};
    QTest::newRow("no values") << 2 << QStringList{} << QStringList{kNoValue, kNoValue};
    QTest::newRow("values as given") << 1 << QStringList{" A1 "} << QStringList{" A1 "};
}

void tst_Reports::parametersByPosition() {
    QFETCH(int, fields);
    QFETCH(QStringList, values);
    QFETCH(QStringList, expected);
    QStringList names;
    // Only the count matters, since values go to fields by position; names P0, P1 and so on just
    // keep each field distinct.
    for (int i = 0; i < fields; ++i) names << QStringLiteral("P%1").arg(i);
    const QString path =
        writeReport(QStringLiteral("<report format=\"1\" title=\"P\">%1</report>").arg(parameterXml(names)));
    reports::PrepareReport(path, values, QStringLiteral("A1"));
    QCOMPARE(parameterState(*reports::objReport()), expected);
}

// In the last row no admission number is passed, so it must come from txtID of a widget named
// frmAdmissionRecord. The zzz value proves the subreports do not use the values list.
void tst_Reports::subreportsGetTheTrimmedAdmissionNumber_data() {
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<bool>("fromMainWindow");
    QTest::newRow("one value") << QStringList{"A1"} << false;
    QTest::newRow("other values") << QStringList{"other", "values", "here"} << false;
    QTest::newRow("no values") << QStringList{} << false;
    QTest::newRow("txtID of the admission record window") << QStringList{"zzz"} << true;
}

void tst_Reports::subreportsGetTheTrimmedAdmissionNumber() {
    QFETCH(QStringList, values);
    QFETCH(bool, fromMainWindow);
    // Two comes before One and has a second parameter. Only IDNum of each subreport should receive
    // the admission number; Second stays without a value.
    const QString path = writeReport(QStringLiteral(R"(<report format="1" title="S">
  <parameter name="Main"/>
  <section kind="detail" height="900">
    <subreport left="0" top="0" width="100" height="100" name="Two"/>
    <subreport left="0" top="200" width="100" height="100" name="One"/>
  </section>
  <subreportDefinition name="Two"><parameter name="IDNum"/><parameter name="Second"/></subreportDefinition>
  <subreportDefinition name="One"><parameter name="IDNum"/></subreportDefinition>
</report>)"));
    // Blanks around the number show that subreports receive it trimmed.
    const QString typed = QStringLiteral("  A1  ");
    if (fromMainWindow) {
        // The window and its txtID child exist only inside this block, so PrepareReport must read
        // them while they are alive.
        QWidget mainWindow;
        mainWindow.setObjectName(QStringLiteral("frmAdmissionRecord"));
        auto* txtID = new QLineEdit(&mainWindow);
        txtID->setObjectName(QStringLiteral("txtID"));
        txtID->setText(typed);
        reports::PrepareReport(path, values);
    } else {
        reports::PrepareReport(path, values, typed);
    }
    Report& report = *reports::objReport();
    QCOMPARE(parameterState(report.OpenSubreport(QStringLiteral("Two"))), (QStringList{"A1", kNoValue}));
    QCOMPARE(parameterState(report.OpenSubreport(QStringLiteral("One"))), QStringList{"A1"});
    // The main report has one parameter: it gets the first value, or none when no values are
    // given.
    QCOMPARE(parameterState(report), values.isEmpty() ? QStringList{kNoValue} : values.mid(0, 1));
}

// Five tables, two in the main report and one and two in the subreports, each need their own
// logon. The counters prove one fresh read of server, password and user per table, in the order
// main, First, Second.
void tst_Reports::everyTableIsLoggedOnWithFreshSessionValues() {
    TestHospital hospital(Backend::SQLite);
    TestSession session(hospital);
    modPublic::objCurrentUser = std::make_shared<ChangingUser>(hospital, QStringLiteral("N1001"));
    const QString path = writeReport(QStringLiteral(R"(<report format="1" title="L">
  <parameter name="IDNum"/>
  <table name="A" query="admission.history"/>
  <table name="B" query="admission.nurseProfile"/>
  <section kind="detail" height="900">
    <subreport left="0" top="0" width="100" height="100" name="First"/>
    <subreport left="0" top="200" width="100" height="100" name="Second"/>
  </section>
  <subreportDefinition name="First"><parameter name="IDNum"/><table name="C" query="admission.patient"/></subreportDefinition>
  <subreportDefinition name="Second"><parameter name="IDNum"/>
    <table name="D" query="discharge.course"/><table name="E" query="discharge.diagnoses"/></subreportDefinition>
</report>)"));

    int userReads = 0;
    // Counting reads numbers the user per table, reports-1 for the first, matching server-1 and
    // pw-1.
    reports::SetReportLogonUserSource([&userReads] { return QStringLiteral("reports-%1").arg(++userReads); });
    reports::PrepareReport(path, {QStringLiteral("A1")}, QStringLiteral("A1"));
    Report& report = *reports::objReport();
    QList<const reportengine::Table*> tables;
    for (const auto& table : report.Tables()) tables << &table;
    for (const QString& name : {QStringLiteral("First"), QStringLiteral("Second")})
        for (const auto& table : report.OpenSubreport(name).Tables()) tables << &table;
    QCOMPARE(tables.size(), 5);
    for (int i = 0; i < tables.size(); ++i) {
        const reportengine::TableLogon& logon = tables[i]->logon();
        QVERIFY(tables[i]->isLoggedOn());
        QCOMPARE(logon.server, QStringLiteral("server-%1").arg(i + 1));
        QCOMPARE(logon.database, QStringLiteral("Patient_Data"));
        QCOMPARE(logon.userId, QStringLiteral("reports-%1").arg(i + 1));
        QCOMPARE(logon.password, QStringLiteral("pw-%1").arg(i + 1));
    }

    // Without a user source the logon user falls back to sa.
    reports::SetReportLogonUserSource(nullptr);
    reports::PrepareReport(path, {QStringLiteral("A1")}, QStringLiteral("A1"));
    QCOMPARE(reports::objReport()->Tables().first().logon().userId, QStringLiteral("sa"));
}

void tst_Reports::missingReportFileNamesTheFile() {
    // The empty temporary folder holds no report file, so PrepareReport must fail on it.
    reports::SetProgramFolderOverride(m_folder.path());
    const QString path = reports::ReportPath(reports::kDischargeSummaryFile);
    QCOMPARE(path, m_folder.path() + QStringLiteral("/Discharge Summary.rpt"));
    try {
        reports::PrepareReport(path, {QStringLiteral("A1")}, QStringLiteral("A1"));
        QFAIL("a missing report file was opened");
    } catch (const Error& error) {
        // The error must be FileNotFound and must name the missing path in native separators, as a
        // user would see it.
        QCOMPARE(error.number(), ErrorNumber::FileNotFound);
        QVERIFY(error.description().contains(QDir::toNativeSeparators(path)));
    }
}

// One row per database backend.
void tst_Reports::reportLogonCannotWriteTheHospitalDatabase_data() { AddBackendRows(); }

// Even a faulty query of the catalogue cannot change the hospital's data through a report logon.
void tst_Reports::reportLogonCannotWriteTheHospitalDatabase() {
    WARD_FETCH_BACKEND(backend);
    TestHospital hospital(backend);
    TestSession session(hospital);
    WireReportLogons(hospital);
    // A single course row that the faulty query would delete.
    hospital.exec(QStringLiteral("INSERT INTO Medicare.tbDischargeCourse (IDNum, Course) VALUES ('A1', 'Stable')"));
    // The query ignores the dialect and deletes rows of admission IDNum when run.
    reportengine::ReportQueries::add({QStringLiteral("test.faulty"), {QStringLiteral("IDNum")}, [](const SqlDialect&) {
                                          return QStringLiteral("DELETE FROM Medicare.tbDischargeCourse WHERE IDNum = :IDNum");
                                      }});
    const QString path = writeReport(QStringLiteral(R"(<report format="1" title="Faulty">
  <parameter name="IDNum"/>
  <table name="F" query="test.faulty"/>
</report>)"));
    reports::PrepareReport(path, {QStringLiteral("A1")}, QStringLiteral("A1"));
    // Direct print must end in an Error; the row count below then shows the delete did not take
    // effect.
    QVERIFY_THROWS_EXCEPTION(Error, reports::ShowReport(false, QStringLiteral("Faulty"), true));
    // The query is removed before the count check, so a failing count leaves no faulty query for
    // later tests.
    reportengine::ReportQueries::remove(QStringLiteral("test.faulty"));
    QCOMPARE(hospital.count(QStringLiteral("SELECT count(*) FROM Medicare.tbDischargeCourse")), 1);
}

// The third ShowReport argument is false here, so a preview window opens; the callback inspects it
// while open.
void tst_Reports::previewFillsItsWindowAndUnloadEmptiesObjReport() {
    const QString path = writeReport(QStringLiteral(R"(<report format="1" title="Preview">
  <parameter name="IDNum"/>
  <section kind="detail" height="300" title="Only">
    <field left="0" top="0" width="3000" height="240" source="param:IDNum"/>
  </section>
</report>)"));
    reports::PrepareReport(path, {QStringLiteral("A1")}, QStringLiteral("A1"));

    QStringList seen;
    ScriptedModals modals([&seen](QDialog& window) {
        auto& preview = dynamic_cast<reports::frmReportViewer&>(window);
        seen << preview.windowTitle();
        // The report must stay prepared for as long as its preview is open.
        if (reports::IsObjReportEmpty()) seen << QStringLiteral("emptied while open");
        const reportengine::ReportViewer& viewer = preview.rptViewer1();
        // At each of three sizes the viewer must cover the whole window from its top-left corner.
        for (const QSize size : {QSize(640, 480), QSize(1000, 300), QSize(320, 900)}) {
            preview.resize(size);
            if (viewer.geometry() != QRect(QPoint(0, 0), preview.size())) seen << QStringLiteral("viewer does not fill");
        }
        seen << QStringLiteral("zoom %1").arg(viewer.zoom());
        seen << QStringLiteral("tree %1").arg(viewer.isGroupTreeShown());
        QStringList texts;
        // value(0) gives an empty page when there is none, so a report without pages joins to an
        // empty text.
        for (const auto& item : viewer.rendered().pages.value(0).items) texts << item.text;
        seen << texts.join(u',');
        return 0;
    });
    // After the preview closes, objReport must be empty again.
    reports::ShowReport(false, QStringLiteral("Admission Record"), false);
    QCOMPARE(seen, (QStringList{"Admission Record", "zoom 100", "tree 0", "A1"}));
    QVERIFY(reports::IsObjReportEmpty());

    // Without a new PrepareReport the next preview shows a new, empty report.
    seen.clear();
    // With no new PrepareReport, the report previewed is empty, so the first page holds no text.
    reports::ShowReport(false, QStringLiteral("Again"), false);
    QCOMPARE(seen, (QStringList{"Again", "zoom 100", "tree 0", ""}));
    QCOMPARE(modals.shown(), 2);
    QVERIFY(reports::IsObjReportEmpty());
}

void tst_Reports::directPrintEmptiesObjReportWithoutAWindow() {
    QTemporaryDir pdfFolder;
    // Printing goes to PDF files in a temporary folder; the scope guard restores the settings even
    // when a check fails and returns early.
    PrintService::setForcePdf(true);
    PrintService::setPdfFolder(pdfFolder.path());
    // Cleared first, so the size check below counts only this print.
    PrintService::clearWrittenFiles();
    const auto restorePrinting = qScopeGuard([] {
        PrintService::setForcePdf(false);
        PrintService::setPdfFolder(QString());
        PrintService::clearWrittenFiles();
    });
    const QString path = writeReport(QStringLiteral(R"(<report format="1" title="Direct" key="IDNum">
  <parameter name="IDNum"/>
  <section kind="detail" height="300"><field left="0" top="0" width="3000" height="240" source="param:IDNum"/></section>
</report>)"));
    reports::PrepareReport(path, {QStringLiteral("B77")}, QStringLiteral("B77"));
    ScriptedModals modals([](QDialog&) { return 0; });
    // The third argument true prints directly; zero shown modals proves no window opened.
    reports::ShowReport(false, QStringLiteral("Direct"), true);
    QCOMPARE(modals.shown(), 0);
    QVERIFY(reports::IsObjReportEmpty());
    QCOMPARE(PrintService::writtenFiles().size(), 1);
    // Needs pdftotext installed; without it PdfText is empty and this check fails.
    QVERIFY(PdfText(PrintService::writtenFiles().first()).contains(QStringLiteral("B77")));
}

// Only spaces are trimmed and only the first character is upper-cased. ROMAN CATHOLIC becomes
// Roman catholic, and a leading tab stays while the letters after it are lowered.
void tst_Reports::properCase_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("upper case") << "ITALIAN" << "Italian";
    QTest::newRow("lower case") << "italian" << "Italian";
    QTest::newRow("surrounding blanks") << "  CHINESE  " << "Chinese";
    QTest::newRow("several words") << "ROMAN CATHOLIC" << "Roman catholic";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("blanks only") << "   " << "";
    QTest::newRow("a tab is no blank") << "\tFILIPINO" << "\tfilipino";
    QTest::newRow("accented first letter") << "élan" << "Élan";
}

void tst_Reports::properCase() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(reports::ProperCase(text), expected);
}

// A zero count shows a cross and any other count a check. Only the row with all four counts
// positive shows no marks and the caption Print. Text counts round half to even: 2.5 to 2, 0.5 to
// 0, 1.5 to 2.
void tst_Reports::checklistMarks_data() {
    QTest::addColumn<QVariantList>("counts"); // empty: the procedure gives no row
    QTest::addColumn<QStringList>("marks");
    QTest::addColumn<QString>("caption");
    const QStringList empty{"empty", "empty", "empty", "empty"};
    QTest::newRow("no row") << QVariantList{} << empty << "OK";
    QTest::newRow("3 1 2 5") << QVariantList{3, 1, 2, 5} << empty << "Print";
    QTest::newRow("2 0 1 0") << QVariantList{2, 0, 1, 0} << QStringList{"check", "cross", "check", "cross"} << "OK";
    QTest::newRow("a negative count") << QVariantList{-1, 1, 1, 1} << QStringList{"check", "check", "check", "check"}
                                      << "OK";
    QTest::newRow("counts as text, halves to even")
        << QVariantList{"2.5", "0.5", " 1 ", "1.5"} << QStringList{"check", "cross", "check", "check"} << "OK";
}

// A session whose checklist procedure answers `counts` for admission A1 (no row when empty).
std::unique_ptr<DbConnection> tst_Reports::scriptedChecklist(const QVariantList& counts) {
    // Each call gets its own connection name and database file, since Qt SQL connection names must
    // be unique among open connections.
    static int made = 0;
    const QString name = QStringLiteral("scripted-checklist-%1").arg(++made);
    auto link = std::make_unique<QtSqlLink>(QStringLiteral("QSQLITE"), name);
    {
        QSqlDatabase db = link->database();
        db.setDatabaseName(m_folder.filePath(name + QStringLiteral(".db")));
        if (!db.open()) return nullptr;
        QSqlQuery query(db);
        // Untyped columns let SQLite keep each bound value as given, whether text, real, integer
        // or null.
        if (!query.exec(QStringLiteral("CREATE TABLE checklist_counts (IDNum TEXT, c0, c1, c2, c3)"))) return nullptr;
        if (!counts.isEmpty()) {
            query.prepare(QStringLiteral("INSERT INTO checklist_counts VALUES (?, ?, ?, ?, ?)"));
            query.addBindValue(QStringLiteral("A1"));
            // Each counts list must hold four values to match the five placeholders; otherwise
            // exec fails and nullptr is returned.
            for (const QVariant& count : counts) query.addBindValue(count);
            if (!query.exec()) return nullptr;
        }
    }
    return std::make_unique<DbConnection>(std::move(link), std::make_shared<ScriptedChecklistDialect>(), QString());
}

void tst_Reports::checklistMarks() {
    QFETCH(QVariantList, counts);
    QFETCH(QStringList, marks);
    QFETCH(QString, caption);

    TestHospital hospital(Backend::SQLite);
    auto connection = scriptedChecklist(counts);
    QVERIFY(connection);
    modPublic::objCurrentUser = std::make_shared<ScriptedChecklistUser>(hospital, *connection);
    // Declared after the connection, so it runs first and clears the user before the connection it
    // refers to is destroyed.
    const auto releaseUser = qScopeGuard([] { modPublic::objCurrentUser.reset(); });

    // The blanks around A1 show the admission number is trimmed before the lookup.
    reports::frmCheckList checklist(QStringLiteral("  A1 "));
    QCOMPARE(checklist.windowTitle(), QStringLiteral("Checklist "));
    QCOMPARE(marksOf(checklist), marks);
    QCOMPARE(captionOfOk(checklist), caption);
    if (caption == QLatin1String("OK")) {
        // "OK" only closes the window: nothing is printed.
        ScriptedModals modals([](QDialog&) { return 0; });
        checklist.show();
        // The click is called directly; with OK nothing modal may open and the window must hide.
        checklist.cmdOk_Click();
        QCOMPARE(modals.shown(), 0);
        QVERIFY(!checklist.isVisible());
    }
}

// The third count takes each value that is no 16-bit number, 40000 exceeding that range; each row
// names the error number the checklist must raise.
void tst_Reports::checklistCountThatIsNoNumberKeepsTheWindowShut_data() {
    QTest::addColumn<QVariant>("count");
    QTest::addColumn<long>("errorNumber");
    QTest::newRow("empty") << QVariant(QStringLiteral("")) << 13L;
    QTest::newRow("null") << QVariant() << 94L;
    QTest::newRow("words") << QVariant(QStringLiteral("three")) << 13L;
    QTest::newRow("beyond 16 bits") << QVariant(40000) << 6L;
}

// The checklist constructor itself must throw, so no window is ever built.
void tst_Reports::checklistCountThatIsNoNumberKeepsTheWindowShut() {
    QFETCH(QVariant, count);
    QFETCH(long, errorNumber);
    TestHospital hospital(Backend::SQLite);
    auto connection = scriptedChecklist({1, 1, count, 1});
    QVERIFY(connection);
    modPublic::objCurrentUser = std::make_shared<ScriptedChecklistUser>(hospital, *connection);
    const auto releaseUser = qScopeGuard([] { modPublic::objCurrentUser.reset(); });
    try {
        reports::frmCheckList checklist(QStringLiteral("A1"));
        QFAIL("the checklist loaded a count that is no 16-bit number");
    } catch (const Error& error) {
        QCOMPARE(error.number(), errorNumber);
    }
}

void tst_Reports::checklistOnTheHospitalProcedure_data() { AddBackendRows(); }

// The real checklist procedure of the hospital database, on each backend.
void tst_Reports::checklistOnTheHospitalProcedure() {
    WARD_FETCH_BACKEND(backend);
    TestHospital hospital(backend);
    TestSession session(hospital);
    // A77 gets two diagnoses and one procedure but no course or medication, hence check, cross,
    // check, cross.
    hospital.exec(QStringLiteral("INSERT INTO Patient_Data.tbPatient (IDNum, HospNum) VALUES (:id, 'H1')"),
                  {{QStringLiteral(":id"), QStringLiteral("A77")}});
    for (int i = 0; i < 2; ++i)
        hospital.exec(QStringLiteral("INSERT INTO Medicare.tbDischargeDiagnosis (IDNum, Diagnosis) VALUES (:id, 'x')"),
                      {{QStringLiteral(":id"), QStringLiteral("A77")}});
    hospital.exec(QStringLiteral("INSERT INTO Medicare.tbDischargeProcedure (IDNum, ProcedureDone) VALUES (:id, 'y')"),
                  {{QStringLiteral(":id"), QStringLiteral("A77")}});

    // Blanks around A77 show the procedure is called with the trimmed number.
    reports::frmCheckList partial(QStringLiteral(" A77 "));
    QCOMPARE(marksOf(partial), (QStringList{"check", "cross", "check", "cross"}));
    QCOMPARE(captionOfOk(partial), QStringLiteral("OK"));

    // An unknown admission gets no row, hence no marks and caption OK.
    reports::frmCheckList unknown(QStringLiteral("A78"));
    QCOMPARE(marksOf(unknown), (QStringList{"empty", "empty", "empty", "empty"}));
    QCOMPARE(captionOfOk(unknown), QStringLiteral("OK"));
}

// Print on a complete admission previews the discharge summary and closes the checklist. OK on an
// incomplete one only closes it. The small button previews even when entries are missing and
// leaves the checklist open.
void tst_Reports::checklistButtonsPrintTheDischargeSummary_data() {
    QTest::addColumn<bool>("complete");
    QTest::addColumn<bool>("useRun");
    QTest::addColumn<QStringList>("previews");
    QTest::addColumn<bool>("stillOpen");
    QTest::newRow("Print with every entry") << true << false << QStringList{"Discharge Summary"} << false;
    QTest::newRow("OK with entries missing") << false << false << QStringList{} << false;
    QTest::newRow("small button with entries missing") << false << true << QStringList{"Discharge Summary"} << true;
}

void tst_Reports::checklistButtonsPrintTheDischargeSummary() {
    QFETCH(bool, complete);
    QFETCH(bool, useRun);
    QFETCH(QStringList, previews);
    QFETCH(bool, stillOpen);

    // The second constructor argument is true in every test that looks up a demo admission.
    TestHospital hospital(Backend::SQLite, true);
    TestSession session(hospital);
    WireReportLogons(hospital);
    // Records message box texts; the final check requires none were shown.
    ScriptedMessageBoxes boxes;
    const QString admission = complete ? completeDemoAdmission(hospital) : partialDemoAdmission(hospital);
    QVERIFY(!admission.isEmpty());
    // The admission must validate before the checklist opens, as in the program.
    QVERIFY(modPublic::objPatientSearch->ValidateAdmission(admission));

    reports::frmCheckList checklist(admission);
    QCOMPARE(captionOfOk(checklist), complete ? QStringLiteral("Print") : QStringLiteral("OK"));
    checklist.show();
    QStringList seen;
    ScriptedModals modals([&](QDialog& window) {
        seen << window.windowTitle();
        // The checklist waits for the preview: it is still open while the preview shows.
        if (!checklist.isVisible()) seen << QStringLiteral("checklist closed too early");
        return 0;
    });
    if (useRun) checklist.cmdRUn_Click();
    else checklist.cmdOk_Click();
    QCOMPARE(seen, previews);
    QCOMPARE(checklist.isVisible(), stillOpen);
    QVERIFY(boxes.texts().isEmpty());
}

void tst_Reports::bothReportsFromTheDemoDatabase_data() { AddBackendRows(); }

void tst_Reports::bothReportsFromTheDemoDatabase() {
    WARD_FETCH_BACKEND(backend);
    TestHospital hospital(backend, true);
    TestSession session(hospital);
    WireReportLogons(hospital);
    ScriptedMessageBoxes boxes;
    const QString admission = fullyChartedDemoAdmission(hospital);
    QVERIFY(!admission.isEmpty());
    const QVariantHash byId{{QStringLiteral(":id"), admission}};
    // Descriptions as registration typed them, for the discharge summary's parameters.
    const QStringList codes{QStringLiteral("CivilStatus"), QStringLiteral("Nationality"), QStringLiteral("Religion")};
    const QStringList typedDescriptions{QStringLiteral(" SEPARATED "), QStringLiteral("  CHINESE  "),
                                        QStringLiteral(" iglesia NI CRISTO")};
    // Each code's lookup description gets blanks and mixed case, so the parameters show which
    // descriptions are trimmed and proper-cased and which are passed as typed.
    for (int i = 0; i < codes.size(); ++i) {
        const QString code = hospital.scalar(
            QStringLiteral("SELECT %1Code FROM Patient_Data.tbPatient WHERE IDNum = :id").arg(codes[i]), byId);
        hospital.exec(QStringLiteral("UPDATE Build_File.tb%1 SET Description = :d WHERE Code = :c").arg(codes[i]),
                      {{QStringLiteral(":d"), typedDescriptions[i]}, {QStringLiteral(":c"), code}});
    }
    QVERIFY(modPublic::objPatientSearch->ValidateAdmission(admission));
    const AdmissionObject& found = modPublic::objPatientSearch->Admission();
    // Expected vitals come from the first valid reading by TransNum.
    const QString diagnosis = hospital.scalar(
        QStringLiteral("SELECT AdmDiagnosis FROM Patient_Data.tbPatientHistory WHERE IDNum = :id"), byId);
    const QString bloodPressure = hospital.scalar(
        QStringLiteral("SELECT BP FROM Station.tbNurseVitalSigns WHERE IDNum = :id AND (Marker = 0 OR Marker IS NULL)"
                       " ORDER BY TransNum"),
        byId);
    const QString temperature = hospital.scalar(
        QStringLiteral("SELECT Temperature FROM Station.tbNurseVitalSigns WHERE IDNum = :id"
                       " AND (Marker = 0 OR Marker IS NULL) ORDER BY TransNum"),
        byId);

    // The admission record, printed as the preview prints it.
    QStringList texts;
    // The preview's own print path writes the PDF, so the text is exactly what the preview prints.
    ScriptedModals modals([&texts](QDialog& window) {
        auto& preview = dynamic_cast<reports::frmReportViewer&>(window);
        preview.rptViewer1().PrintReport();
        texts << PdfText(PrintService::writtenFiles().constLast());
        return 0;
    });
    // The admission number is passed with blanks around it, as a user may type it.
    reports::PrepareReport(reports::ReportPath(reports::kAdmissionRecordFile), {admission}, QStringLiteral(" %1 ").arg(admission));
    reports::ShowReport(false, QStringLiteral("Admission Record"), false);
    QCOMPARE(texts.size(), 1);
    const QString record = texts.first();
    for (const QString& expected :
         {QStringLiteral("ADMISSION RECORD"), QStringLiteral("Test General Hospital"), admission,
          found.Patient().lastname(), found.Patient().FirstName(), diagnosis.left(20), bloodPressure, temperature,
          QStringLiteral("Warm, no rashes"), QStringLiteral("Page 1 of 1")})
        QVERIFY2(record.contains(expected), qPrintable(QStringLiteral("%1 missing from:\n%2").arg(expected, record)));

    // The discharge summary with its six parameters.
    QStringList parameters;
    // Parameters are read while the preview is open, before objReport is emptied.
    ScriptedModals summaryModals([&](QDialog& window) {
        parameters = parameterState(*reports::objReport());
        dynamic_cast<reports::frmReportViewer&>(window).rptViewer1().PrintReport();
        texts << PdfText(PrintService::writtenFiles().constLast());
        return 0;
    });
    // Leading blanks again check that the summary trims the number.
    reports::PrintDischargeSummary(QStringLiteral("  %1").arg(admission));
    const PatientObject& patient = found.Patient();
    // Civil status stays as typed, while nationality and religion are trimmed and proper-cased: "
    // iglesia NI CRISTO" becomes Iglesia ni cristo.
    QCOMPARE(parameters, (QStringList{QStringLiteral(" SEPARATED "), QStringLiteral("Chinese"),
                                      QStringLiteral("Iglesia ni cristo"), patient.Address().CompleteAddress(),
                                      QStringLiteral("Nurse Test"), admission}));
    QCOMPARE(texts.size(), 2);
    const QString summary = texts.last();
    for (const QString& expected :
         {QStringLiteral("DISCHARGE SUMMARY"), admission, patient.lastname(), QStringLiteral("SEPARATED"),
          QStringLiteral("Chinese"), QStringLiteral("Iglesia ni cristo"), parameters[3].left(12), QStringLiteral("Nurse Test"), QStringLiteral("Final diagnosis as charted"),
          QStringLiteral("Improved; afebrile for 48 hours"), QStringLiteral("IV fluid resuscitation"),
          QStringLiteral("Cefuroxime 500 mg tablet"), QStringLiteral("1 tablet twice a day for 7 days"),
          QStringLiteral("Page 1 of 1")})
        QVERIFY2(summary.contains(expected), qPrintable(QStringLiteral("%1 missing from:\n%2").arg(expected, summary)));
    QVERIFY(boxes.texts().isEmpty());
}

// Both backends, each with and without a patient history row.
void tst_Reports::admissionRecordAsTheWindowShowsIt_data() {
    QTest::addColumn<Backend>("backend");
    QTest::addColumn<bool>("historyRow");
    for (auto [name, backend] : {std::pair{"sqlite", Backend::SQLite}, std::pair{"postgresql", Backend::PostgreSQL}}) {
        QTest::addRow("%s: patient history", name) << backend << true;
        QTest::addRow("%s: no patient history yet", name) << backend << false;
    }
}

// The window shows the ward's patient history, or the admitting clerk's diagnosis and complaint
// when the admission has none yet; both printouts show the same.
void tst_Reports::admissionRecordAsTheWindowShowsIt() {
    WARD_FETCH_BACKEND(backend);
    QFETCH(bool, historyRow);
    TestHospital hospital(backend, true);
    TestSession session(hospital);
    WireReportLogons(hospital);
    ScriptedMessageBoxes boxes;
    const QString admission = fullyChartedDemoAdmission(hospital);
    QVERIFY(!admission.isEmpty());
    const QVariantHash byId{{QStringLiteral(":id"), admission}};
    hospital.exec(QStringLiteral("UPDATE Patient_Data.tbPatient SET AdmDiagnosis = 'Dengue fever per admitting clerk',"
                                 " ChiefComplaint = 'High fever for three days' WHERE IDNum = :id"), byId);
    hospital.exec(QStringLiteral("UPDATE Patient_Data.tbPatientHistory SET AdmDiagnosis = 'Dengue hemorrhagic fever per ward',"
                                 " ChiefComplaint = 'Fever and petechiae' WHERE IDNum = :id"), byId);
    // Without a history row, loading falls back to the admitting clerk's diagnosis on tbPatient.
    if (!historyRow) hospital.exec(QStringLiteral("DELETE FROM Patient_Data.tbPatientHistory WHERE IDNum = :id"), byId);
    QVERIFY(modPublic::objPatientSearch->ValidateAdmission(admission));
    const HistoryObject& shown = modPublic::objPatientSearch->Admission().History(); // what loading puts in the window
    const QString diagnosis = shown.AdmittingDiagnosis();
    const QString complaint = shown.ChiefComplaint();
    QCOMPARE(diagnosis, historyRow ? QStringLiteral("Dengue hemorrhagic fever per ward")
                                   : QStringLiteral("Dengue fever per admitting clerk"));

    QStringList texts;
    ScriptedModals modals([&texts](QDialog& window) {
        dynamic_cast<reports::frmReportViewer&>(window).rptViewer1().PrintReport();
        texts << PdfText(PrintService::writtenFiles().constLast());
        return 0;
    });
    // The summary is printed first, so texts.first() is the summary and texts.last() the record.
    reports::PrintDischargeSummary(admission);
    reports::PrepareReport(reports::ReportPath(reports::kAdmissionRecordFile), {admission}, admission);
    reports::ShowReport(false, QStringLiteral("Admission Record"), false);
    QCOMPARE(texts.size(), 2);
    // simplified collapses the layout's runs of blanks and line breaks to single spaces, so
    // multi-word values can be matched.
    const QString summary = texts.first().simplified();
    const QString record = texts.last().simplified();
    QVERIFY2(summary.contains(QStringLiteral("ADMITTING DIAGNOSIS ") + diagnosis), qPrintable(summary));
    QVERIFY2(record.contains(diagnosis) && record.contains(complaint), qPrintable(record));
    QVERIFY(boxes.texts().isEmpty());
}

void tst_Reports::longAdmissionRecordRunsOverSeveralPages() {
    TestHospital hospital(Backend::SQLite, true);
    TestSession session(hospital);
    WireReportLogons(hospital);
    const QString admission = fullyChartedDemoAdmission(hospital);
    QVERIFY(!admission.isEmpty());
    QStringList course;
    // Ninety CRLF-separated lines make the course long enough to need more than one page.
    for (int day = 1; day <= 90; ++day) course << QStringLiteral("Day %1: afebrile, tolerating diet, ambulatory.").arg(day);
    hospital.exec(QStringLiteral("UPDATE Station.tbNurseProfile SET CourseWard = :course WHERE IDNum = :id"),
                  {{QStringLiteral(":course"), course.join(QStringLiteral("\r\n"))}, {QStringLiteral(":id"), admission}});

    reports::PrepareReport(reports::ReportPath(reports::kAdmissionRecordFile), {admission}, admission);
    // Direct print writes the PDF without a preview.
    reports::ShowReport(false, QStringLiteral("Admission Record"), true);
    const QString text = PdfText(PrintService::writtenFiles().constLast());
    // Two or three pages are accepted; the first and last course lines below show nothing was cut
    // off.
    QVERIFY2(text.contains(QStringLiteral("Page 1 of 3")) || text.contains(QStringLiteral("Page 1 of 2")), qPrintable(text));
    QVERIFY(text.contains(course.first()));
    QVERIFY(text.contains(course.last()));
    QVERIFY(text.contains(QStringLiteral("Last edit:")));
}

void tst_Reports::longValuesPrintWhole_data() {
    QTest::addColumn<bool>("dischargeSummary");
    QTest::newRow("admission record") << false;
    QTest::newRow("discharge summary") << true;
}

// Values as long as registration and the wards file them: each is printed whole, with nothing of
// a neighbouring field printed over it.
void tst_Reports::longValuesPrintWhole() {
    QFETCH(bool, dischargeSummary);
    TestHospital hospital(Backend::SQLite, true);
    TestSession session(hospital);
    WireReportLogons(hospital);
    ScriptedMessageBoxes boxes;
    const QString admission = fullyChartedDemoAdmission(hospital);
    QVERIFY(!admission.isEmpty());
    const QVariantHash byId{{QStringLiteral(":id"), admission}};
    const QString lastName = QStringLiteral("Villanueva-Dela Cruz y Macapagal-Arroyo");
    const QString firstName = QStringLiteral("Maria Concepcion Esperanza");
    const QString middleName = QStringLiteral("Bartolome-Evangelista");
    const QString room = QStringLiteral("ICU-Bed 12A, Intensive Care Annex");
    const QString religion = QStringLiteral("SEVENTH-DAY ADVENTIST");
    // Long values that must still print whole in their fields.
    const QString street = QStringLiteral("Unit 1203 Tower B Residences at Greenbelt, 5001 Esperanza Street corner Makati Avenue");
    // Names and street are stored on the master record, reached through the admission's HospNum.
    hospital.exec(QStringLiteral("UPDATE Patient_Data.tbMaster SET LastName = :last, FirstName = :first, MiddleName = :middle,"
                                 " HouseStreet = :street WHERE HospNum = (SELECT HospNum FROM Patient_Data.tbPatient WHERE IDNum = :id)"),
                  {{QStringLiteral(":last"), lastName}, {QStringLiteral(":first"), firstName},
                   {QStringLiteral(":middle"), middleName}, {QStringLiteral(":street"), street}, {QStringLiteral(":id"), admission}});
    hospital.exec(QStringLiteral("UPDATE Patient_Data.tbPatient SET RoomID = :room WHERE IDNum = :id"),
                  {{QStringLiteral(":room"), room}, {QStringLiteral(":id"), admission}});
    hospital.exec(QStringLiteral("UPDATE Build_File.tbReligion SET Description = :religion WHERE Code ="
                                 " (SELECT ReligionCode FROM Patient_Data.tbPatient WHERE IDNum = :id)"),
                  {{QStringLiteral(":religion"), religion}, {QStringLiteral(":id"), admission}});
    QVERIFY(modPublic::objPatientSearch->ValidateAdmission(admission));

    QString printed;
    ScriptedModals modals([&printed](QDialog& window) {
        dynamic_cast<reports::frmReportViewer&>(window).rptViewer1().PrintReport();
        printed = PrintService::writtenFiles().constLast();
        return 0;
    });
    if (dischargeSummary) {
        reports::PrintDischargeSummary(admission);
    } else {
        reports::PrepareReport(reports::ReportPath(reports::kAdmissionRecordFile), {admission}, admission);
        reports::ShowReport(false, QStringLiteral("Admission Record"), false);
    }
    QVERIFY(!printed.isEmpty());

    // The words of the patient block in reading order: each value whole, in one piece.
    const QList<PdfWord> words = PdfPage::Words(printed);
    const auto unspaced = [](QString text) { return text.remove(u' '); }; // a line may end at a hyphen
    const QString text = unspaced(PdfPage::ReadingOrder(words));
    // The discharge summary proper-cases religion, while the admission record prints it as stored.
    const QString religionShown = dischargeSummary ? QStringLiteral("Seventh-day adventist") : religion;
    // Each value is looked for with its label, with spaces removed on both sides, so line breaks
    // inside it do not matter.
    for (const QString& value : {QStringLiteral("Patient: ") + lastName + QStringLiteral(", ") + firstName + u' ' + middleName,
                                 QStringLiteral("Room: ") + room, QStringLiteral("Religion: ") + religionShown,
                                 QStringLiteral("Address: ") + street})
        QVERIFY2(text.contains(unspaced(value)), qPrintable(QStringLiteral("%1 missing from:\n%2").arg(value, text)));
    // No two words overlap: nothing runs into a neighbouring field or label.
    for (qsizetype i = 0; i < words.size(); ++i)
        for (qsizetype j = i + 1; j < words.size() && words[j].page == words[i].page; ++j)
            QVERIFY2(!words[i].box.adjusted(0.5, 0.5, -0.5, -0.5).intersects(words[j].box),
                     qPrintable(words[i].text + QStringLiteral(" / ") + words[j].text));
}

// Creates the application object the widget tests need and runs every private slot as a test.
QTEST_MAIN(tst_Reports)
#include "tst_reports.moc"
