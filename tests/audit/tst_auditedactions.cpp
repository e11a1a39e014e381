// Every access to patient data through the real windows leaves its audit row, on SQLite and
// PostgreSQL: loading, a kept out-of-range vital sign, saving (which tables and columns, never the
// text), the patient-history update, printouts, and storing and deleting diagram views. A save and
// its row commit or roll back together; a view whose row cannot be written is still shown.

#include "admission/frmadmissionrecord.h"
#include "admissiontestkit.h"
#include "audit/auditquery.h"
#include "audit/auditverifier.h"
#include "diagram/drawingsurface.h"
#include "diagramfixture.h"
#include "diagramtestkit.h"
#include "startup/printservice.h"
#include "testsession.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlError>
#include <QtTest>

using namespace ward;
using ward::test::Backend;
using ward::test::Control;
using ward::test::TestHospital;

namespace {
// One audit row cut down to the three fields these tests compare: the action name, the admission
// number and the details text.
struct Recorded {
    QString action;
    QString admission;
    QString details;
};

// Reads every row through audit::ReadRows with a default-constructed second argument and keeps the
// order it returns, because the tests compare whole sequences by position.
QList<Recorded> recorded(DbConnection& connection) {
    QList<Recorded> rows;
    for (const audit::Row& row : audit::ReadRows(connection, {})) rows << Recorded{row.action, row.admission, row.details};
    return rows;
}

// Keeps only the action names, in row order, so that one QCOMPARE checks both which actions were
// audited and the order they came in.
QStringList actions(const QList<Recorded>& rows) {
    QStringList names;
    for (const Recorded& row : rows) names << row.action;
    return names;
}

// A trigger that makes every write of `table` (database.table) fail, as a full disk or a broken
// server would.
void makeWritesFail(TestHospital& hospital, const QString& database, const QString& table) {
    // Each backend needs its own trigger syntax, so the statements are collected first and run
    // together at the end.
    QStringList sql;
    // SQLite gets one trigger per event. The event goes into the name, fail_INSERT and
    // fail_UPDATE, so the two names do not clash. The trigger lives in the attached database named
    // by `database`, and RAISE(ABORT) fails the statement that fired it.
    if (hospital.backend() == Backend::SQLite) {
        for (const char* event : {"INSERT", "UPDATE"})
            sql << u"CREATE TRIGGER %1.fail_%2 BEFORE %2 ON %3 BEGIN SELECT RAISE(ABORT, 'Injected failure'); END"_qs
                       .arg(database, QLatin1String(event), table);
    } else {
        // PostgreSQL gets a trigger function in the `database` schema and then one row-level
        // trigger covering both INSERT and UPDATE. The trigger refers to that function, so it must
        // be created after it.
        sql << u"CREATE FUNCTION %1.fail_write() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'Injected failure'; END $$"
               " LANGUAGE plpgsql"_qs.arg(database)
            << u"CREATE TRIGGER fail_write BEFORE INSERT OR UPDATE ON %1.%2 FOR EACH ROW EXECUTE FUNCTION %1.fail_write()"_qs
                   .arg(database, table);
    }
    // The statements run in list order on the hospital's own connection.
    for (const QString& statement : sql) hospital.connection().execute(statement);
}

// Sets up a window ready for saving, on top of a fresh hospital database with one admission.
// Members are built in declaration order, so hospital exists before session takes it and before
// the constructor body adds the admission. They are destroyed in reverse, so the window goes
// first.
class AdmissionWindow {
public:
    explicit AdmissionWindow(Backend backend) : hospital(backend), session(hospital) {
        ward::test::AddAdmission(hospital, admission);
        window = std::make_unique<admission::frmAdmissionRecord>();
        ward::test::ShowForSaving(*window);
    }
    void load() { ward::test::EnterAdmissionNumber(*window, admission.idNumber); }
    void type(const char* name, const QString& value) {
        Control<QPlainTextEdit>(*window, QLatin1String(name))->setPlainText(value);
    }
    void click(const char* name) { Control<QPushButton>(*window, QLatin1String(name))->click(); }
    // The table name is pasted into the SQL text as given, so callers pass qualified names such as
    // Station.tbNurseProfile.
    int rows(const QString& table) { return hospital.count(u"SELECT count(*) FROM "_qs + table); }

    TestHospital hospital;
    ward::test::TestSession session;
    ward::test::ScriptedMessageBoxes boxes;
    ward::test::AdmissionFixture admission;
    std::unique_ptr<admission::frmAdmissionRecord> window;
};
} // namespace

class TestAuditedActions : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void admissionWindowActions_data() { ward::test::AddBackendRows(); }
    void admissionWindowActions();
    void saveAndItsRowRollBackTogether_data();
    void saveAndItsRowRollBackTogether();
    void diagramViews_data() { ward::test::AddBackendRows(); }
    void diagramViews();

private:
    // Lives as long as the test object, so the folder set in XDG_RUNTIME_DIR stays valid through
    // every test.
    QTemporaryDir m_runtime;
};

void TestAuditedActions::initTestCase() {
    // Set before any diagram window opens.
    qputenv("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit()); // the diagram's private picture folder
    diagram::test::UseProgramFonts();
}

void TestAuditedActions::admissionWindowActions() {
    WARD_FETCH_BACKEND(backend);
    AdmissionWindow w(backend);
    w.load();
    // A temperature outside the usual range, kept after the question.
    QLineEdit* temperature = Control<QLineEdit>(*w.window, u"txtTemperature"_qs);
    temperature->setFocus();
    QTest::keyClicks(temperature, u"42"_qs);
    QTest::keyClick(temperature, Qt::Key_Return);
    // Exactly one question has been asked so far: the range check raised by 42 followed by Return.
    QCOMPARE(w.boxes.texts(), QStringList{u"Is this Entry Correct ?"_qs});
    w.type("txtSkin", u"Secret skin finding"_qs);
    w.type("txtImpression", u"CAP-MR"_qs);
    w.type("txtCourseNurse", u"afebrile"_qs);
    // cmdOption(0) saves. One nurse-profile row afterwards shows the save reached the database.
    w.click("cmdOption(0)");
    QCOMPARE(w.rows(u"Station.tbNurseProfile"_qs), 1);

    w.load();
    // The Yes is queued before the click, so the question cmdUpdatePatientHistory asks is answered
    // Yes.
    w.boxes.answerNext(MsgAnswer::Yes);
    w.click("cmdUpdatePatientHistory");
    w.click("cmdVitalsHist");
    // One written file means the vitals history was printed once.
    QCOMPARE(PrintService::writtenFiles().size(), 1);

    const QList<Recorded> rows = recorded(w.hospital.connection());
    // The sequence is load, kept value, save, load, history update, a view recorded after that
    // update, and the printout.
    QCOMPARE(actions(rows), (QStringList{u"admission viewed"_qs, u"out-of-range value kept"_qs, u"admission saved"_qs,
                                          u"admission viewed"_qs, u"patient history updated"_qs, u"admission viewed"_qs,
                                          u"printed"_qs}));
    // Only the first six rows are checked for the admission number; the printed row carries it in
    // its details instead, as checked below.
    for (const Recorded& row : rows.first(6)) QCOMPARE(row.admission, w.admission.idNumber);
    QVERIFY2(rows.at(1).details.startsWith(u"Temperature = 42"_qs), qPrintable(rows.at(1).details));
    const QString saved = rows.at(2).details;
    // The save's details name the tables and the columns written, compared without regard to case.
    for (const QString& part : {u"tbNurseVitalSigns(new reading)"_qs, u"tbNurseProfile("_qs, u"peskin"_qs,
                                u"tbPatientHistory("_qs, u"admimpression"_qs})
        QVERIFY2(saved.contains(part, Qt::CaseInsensitive), qPrintable(saved));
    // The typed words themselves must never reach the audit details.
    QVERIFY2(!saved.contains(u"Secret"_qs) && !saved.contains(u"CAP-MR"_qs), qPrintable(saved));
    QVERIFY2(rows.at(4).details.contains(u"courseward"_qs, Qt::CaseInsensitive), qPrintable(rows.at(4).details));
    QVERIFY2(rows.at(6).details.contains(w.admission.idNumber) && rows.at(6).details.contains(u"PDF"_qs),
             qPrintable(rows.at(6).details));

    // The first row also records who acted and from which host and operating-system user.
    const audit::Row first = audit::ReadRows(w.hospital.connection(), {}).first();
    QCOMPARE(first.employeeCode, u"N1001"_qs);
    QVERIFY(!first.host.isEmpty() && !first.osUser.isEmpty());
    // Verify walks the chain over all rows, and intact() must hold after this mix of actions.
    QVERIFY(audit::Verify(w.hospital.connection()).intact());
}

void TestAuditedActions::saveAndItsRowRollBackTogether_data() {
    QTest::addColumn<Backend>("backend");
    QTest::addColumn<QString>("failingDatabase");
    QTest::addColumn<QString>("failingTable");
    // Gives four rows: each backend with either its audit table or the patient-history table
    // refusing writes.
    for (const auto& [name, backend] : {std::pair{"sqlite", Backend::SQLite}, std::pair{"postgresql", Backend::PostgreSQL}}) {
        // A server takes the row into its journal within the save's transaction.
        QTest::addRow("%s audit row refused", name)
            << backend << u"Audit"_qs << (backend == Backend::SQLite ? u"tbAuditTrail"_qs : u"tbAuditJournal"_qs);
        QTest::addRow("%s patient history refused", name) << backend << u"Patient_Data"_qs << u"tbPatientHistory"_qs;
    }
}

void TestAuditedActions::saveAndItsRowRollBackTogether() {
    WARD_FETCH_BACKEND(backend);
    QFETCH(QString, failingDatabase);
    QFETCH(QString, failingTable);
    AdmissionWindow w(backend);
    makeWritesFail(w.hospital, failingDatabase, failingTable);
    // Tells the two failure kinds apart. Refusing the audit table also refuses the row written
    // when the admission is loaded.
    const bool auditFails = failingDatabase == u"Audit";

    w.load();
    // The view is shown whether or not its row could be written; the nurse is told when it was not.
    QVERIFY(Control<QLineEdit>(*w.window, u"txtID"_qs)->isReadOnly());
    QCOMPARE(Control<QLabel>(*w.window, u"lblPatient(13)"_qs)->text(), w.admission.hospitalNumber);
    // A load with a failing audit table shows exactly one message; a load with a failing
    // patient-history table shows none.
    QCOMPARE(w.boxes.texts().size(), auditFails ? 1 : 0);
    if (auditFails) QVERIFY2(w.boxes.texts().first().contains(u"audit trail"_qs), qPrintable(w.boxes.texts().first()));

    w.type("txtSkin", u"warm"_qs);
    w.type("txtImpression", u"CAP-MR"_qs);
    // Cleared so the check below sees only the messages raised by the save.
    w.boxes.clear();
    w.click("cmdOption(0)");
    QVERIFY2(w.boxes.texts().join(u'|').contains(u"Injected failure"_qs), qPrintable(w.boxes.texts().join(u'|')));
    // None of the three tables has a row, including those written before the refusing one, so the
    // whole save rolled back.
    QCOMPARE(w.rows(u"Station.tbNurseVitalSigns"_qs), 0);
    QCOMPARE(w.rows(u"Station.tbNurseProfile"_qs), 0);
    QCOMPARE(w.rows(u"Patient_Data.tbPatientHistory"_qs), 0);
    // No "admission saved" row survives. When the audit table fails, even the load's view row is
    // missing.
    QCOMPARE(actions(recorded(w.hospital.connection())),
             auditFails ? QStringList() : QStringList{u"admission viewed"_qs});
    // The typed text stays in the window after the failed save.
    QCOMPARE(Control<QPlainTextEdit>(*w.window, u"txtSkin"_qs)->toPlainText(), u"warm"_qs);
}

void TestAuditedActions::diagramViews() {
    WARD_FETCH_BACKEND(backend);
    diagram::test::DiagramFixture fixture(backend);
    fixture.addPatientRecord();
    fixture.addVitalSigns(QDateTime(QDate(2026, 12, 1), QTime(9, 0)), u"120/80"_qs, u"80"_qs, u"18"_qs, 0);
    {
        // Each window sits in its own block, so it is closed before the next one opens on the
        // stored view.
        auto window = fixture.open();
        // After a stroke, the expected rows show the print storing the view before its "printed"
        // row.
        diagram::test::Stroke(window->Picture1(), QPointF(440, 300), QPointF(560, 300));
        QTest::mouseClick(&window->button(u"cmdPrintFrontBack"_qs), Qt::LeftButton);
    }
    {
        auto window = fixture.open();
        // Clearing and then saving removes the stored view, which is audited as "diagram view
        // deleted".
        QTest::mouseClick(&window->button(u"cmdClear"_qs), Qt::LeftButton);
        QTest::mouseClick(&window->button(u"cmdSave"_qs), Qt::LeftButton);
    }
    const QList<Recorded> rows = recorded(fixture.hospital.connection());
    QCOMPARE(actions(rows).join(u'|'), u"diagram view stored|printed|diagram view deleted"_qs);
    for (const Recorded& row : rows) QCOMPARE(row.admission, diagram::test::kAdmission);
    // Storing and deleting both name the same view in their details.
    QCOMPARE(rows.at(0).details, u"ER_frontback"_qs);
    QVERIFY2(rows.at(1).details.startsWith(u"Medical Examination Report"_qs), qPrintable(rows.at(1).details));
    QCOMPARE(rows.at(2).details, u"ER_frontback"_qs);
    // The chain stays intact after a store, a print and a delete.
    QVERIFY(audit::Verify(fixture.hospital.connection()).intact());
}

QTEST_MAIN(TestAuditedActions)
#include "tst_auditedactions.moc"
