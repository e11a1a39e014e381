// The statement rules every window relies on: free text cleaned before it is stored, NULL read as
// the empty text, a save that is all or nothing, and rows that another workstation changed never
// silently overwritten.

#include "base/error.h"
#include "db/recordset.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "startup/text.h"
#include "testhospital.h"

#include <QRegularExpression>
#include <QTest>

using ward::test::Backend;
using ward::test::TestHospital;

namespace {

// Asks the connection's dialect for the history table's name inside the Patient_Data database, so
// each test can build one SQL text that runs on both SQLite and PostgreSQL.
QString historyTable(TestHospital& hospital) {
    return hospital.connection().dialect().table(u"Patient_Data"_qs, u"tbPatientHistory"_qs);
}

// Same as historyTable, for the nurse profile table in the Station database.
QString nurseProfileTable(TestHospital& hospital) {
    return hospital.connection().dialect().table(u"Station"_qs, u"tbNurseProfile"_qs);
}

// Same as historyTable, for the vital signs table in the Station database.
QString vitalsTable(TestHospital& hospital) {
    return hospital.connection().dialect().table(u"Station"_qs, u"tbNurseVitalSigns"_qs);
}

// Turns each named scenario into one row per backend, SQLite first, named like "sqlite row
// deleted". Five scenarios give ten rows. The backend is streamed before the scenario's own
// values, so the caller must declare the backend column first and the fill callback must stream
// the remaining columns in the order they were declared.
void addBackendColumns(const QList<QPair<QByteArray, std::function<void(QTestData&)>>>& scenarios) {
    for (const auto& [backendName, backend] : {std::pair{"sqlite", Backend::SQLite}, std::pair{"postgresql", Backend::PostgreSQL}}) {
        for (const auto& [name, fill] : scenarios) {
            QTestData& row = QTest::newRow(QByteArray(backendName) + ' ' + name) << backend;
            fill(row);
        }
    }
}

} // namespace

// Qt Test runs each private slot as a test. A slot with a matching _data slot runs once per data
// row, and QFETCH reads that row's columns.
class TestDbCore : public QObject {
    Q_OBJECT

private slots:
    void cleanSqlText_data();
    void cleanSqlText();

    void nullReadsAsEmptyText_data() { ward::test::AddBackendRows(); }
    void nullReadsAsEmptyText();

    void optimisticUpdate_data();
    void optimisticUpdate();
    void updateOfNullAndDateOriginals_data() { ward::test::AddBackendRows(); }
    void updateOfNullAndDateOriginals();
    void datesKeepTheWorkstationsClock_data() { ward::test::AddBackendRows(); }
    void datesKeepTheWorkstationsClock();
    void addNewInsertsAndCanBeUpdatedAgain_data() { ward::test::AddBackendRows(); }
    void addNewInsertsAndCanBeUpdatedAgain();
    void rowWithAssignedKeyMustBeReadAgain_data() { ward::test::AddBackendRows(); }
    void rowWithAssignedKeyMustBeReadAgain();
    void readWithoutKeyIsRefused_data() { ward::test::AddBackendRows(); }
    void readWithoutKeyIsRefused();

    void transactionRollsBackWhenDestroyed_data();
    void transactionRollsBackWhenDestroyed();
    // These two tests have no data slot. They run once, on PostgreSQL only, and skip when no
    // PostgreSQL test server is available.
    void commitAfterServerAbortIsAnError();
    void plansAreReusedUnlessEachRunIsAsked();
};

// The rows pin down the cleaning rules. Carriage returns and line feeds are removed, not replaced
// by a blank. Each ASCII apostrophe becomes a backtick. Everything else passes through unchanged.
void TestDbCore::cleanSqlText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("cleaned");
    QTest::newRow("empty") << u""_qs << u""_qs;
    // The break is dropped without a blank, so the two words run together.
    QTest::newRow("two lines") << u"Fever\r\ncough"_qs << u"Fevercough"_qs;
    QTest::newRow("line feed alone") << u"Fever\ncough"_qs << u"Fevercough"_qs;
    QTest::newRow("carriage return alone") << u"Fever\rcough"_qs << u"Fevercough"_qs;
    QTest::newRow("apostrophe") << u"patient's"_qs << u"patient`s"_qs;
    // Each apostrophe is replaced one for one: a doubled pair becomes two backticks, not one.
    QTest::newRow("doubled apostrophes") << u"''a''"_qs << u"``a``"_qs;
    QTest::newRow("only line breaks") << u"\r\n\r\n"_qs << u""_qs;
    QTest::newRow("blanks and tabs kept") << u"  a\tb  "_qs << u"  a\tb  "_qs;
    // Double quotes, backticks and typographic quotes are not touched. Only the ASCII apostrophe
    // is replaced.
    QTest::newRow("other quotes kept") << u"\"BP\" `x` ‘y’"_qs << u"\"BP\" `x` ‘y’"_qs;
    // Worked example: "It's" CR LF "the patient's" LF "chart" loses both breaks and both
    // apostrophes, giving "It`sthe patient`schart".
    QTest::newRow("everything at once") << u"It's\r\nthe patient's\nchart"_qs << u"It`sthe patient`schart"_qs;
}

void TestDbCore::cleanSqlText() {
    QFETCH(QString, text);
    QFETCH(QString, cleaned);
    // A copy is taken before the call, so the check after it would catch a change made through a
    // reference parameter.
    const QString before = text;
    QCOMPARE(ward::CleanSqlText(text), cleaned);
    QCOMPARE(text, before); // the argument is left as it was
}

// Only IDNum, BP and Marker are written. TransDate and TransNum are left to the table, and the
// test expects TransNum to come back filled.
void TestDbCore::nullReadsAsEmptyText() {
    WARD_FETCH_BACKEND(backend);
    TestHospital hospital(backend);
    const QString vitals = vitalsTable(hospital);
    // BP is text and Marker is a number. Both are set to NULL explicitly so the reads cover both
    // kinds of column.
    hospital.exec(QStringLiteral("INSERT INTO %1 (IDNum, BP, Marker) VALUES ('A1', NULL, NULL)").arg(vitals));

    ward::Statement statement(hospital.connection(), QStringLiteral("SELECT BP, Marker, TransDate, TransNum FROM %1").arg(vitals));
    statement.exec();
    QVERIFY(statement.next());
    QCOMPARE(statement.text(u"BP"_qs), u""_qs);
    QCOMPARE(statement.text(u"Marker"_qs), u""_qs); // a NULL number is empty, never "0"
    // Index 2 is TransDate, which the insert leaves out. Read by position rather than by name, it
    // must also come back empty.
    QCOMPARE(statement.text(2), u""_qs);
    QVERIFY(!statement.text(u"TransNum"_qs).isEmpty());

    // The record set is told its table and its key column. TransNum is the key here, and SELECT *
    // brings it along.
    ward::RecordSet rows(hospital.connection(), vitals, {u"TransNum"_qs});
    rows.open(QStringLiteral("SELECT * FROM %1").arg(vitals));
    // The lower-case "marker" must find the column written as Marker. PostgreSQL folds unquoted
    // names to lower case, so a name lookup that depended on case would fail on one backend.
    QCOMPARE(rows.text(u"marker"_qs), u""_qs);
    QCOMPARE(rows.text(u"BP"_qs), u""_qs);
    // An unknown column name throws rather than returning empty text, so a misspelt column cannot
    // pass for a NULL.
    QVERIFY_THROWS_EXCEPTION(ward::Error, rows.text(u"NoSuchColumn"_qs));
}

// What the other workstation does between our read and our update, and whether ours must fail.
void TestDbCore::optimisticUpdate_data() {
    // The backend column comes first, because addBackendColumns streams the backend ahead of each
    // scenario's values.
    QTest::addColumn<Backend>("backend");
    QTest::addColumn<QString>("otherChange");
    QTest::addColumn<bool>("mustFail");
    QTest::addColumn<QString>("courseAfter");
    QTest::addColumn<QString>("diagnosisAfter");
    addBackendColumns({
        {"nobody else", [](QTestData& r) { r << u""_qs << false << u"mine"_qs << u"dx"_qs; }},
        {"same column changed", [](QTestData& r) {
             r << u"UPDATE %1 SET CourseWard = 'theirs' WHERE IDNum = 'A1'"_qs << true << u"theirs"_qs << u"dx"_qs;
         }},
        {"same value written again", [](QTestData& r) {
             // The other connection writes the value that is already stored. Nothing actually
             // changes, so our update must still go through: the conflict check compares values,
             // not who wrote last.
             r << u"UPDATE %1 SET CourseWard = 'old' WHERE IDNum = 'A1'"_qs << false << u"mine"_qs << u"dx"_qs;
         }},
        {"other column changed", [](QTestData& r) {
             // A change to a column this record set never set neither blocks our update nor is
             // overwritten by it. The other user's diagnosis survives next to our course.
             r << u"UPDATE %1 SET AdmDiagnosis = 'their dx' WHERE IDNum = 'A1'"_qs << false << u"mine"_qs << u"their dx"_qs;
         }},
        {"row deleted", [](QTestData& r) { r << u"DELETE FROM %1 WHERE IDNum = 'A1'"_qs << true << u""_qs << u""_qs; }},
    });
}

void TestDbCore::optimisticUpdate() {
    WARD_FETCH_BACKEND(backend);
    QFETCH(QString, otherChange);
    QFETCH(bool, mustFail);
    QFETCH(QString, courseAfter);
    QFETCH(QString, diagnosisAfter);
    TestHospital hospital(backend);
    const QString table = historyTable(hospital);
    // A2 has the same values as A1, so an update whose WHERE clause matched on values alone would
    // also hit it. The check at the end catches that.
    hospital.exec(QStringLiteral("INSERT INTO %1 (IDNum, CourseWard, AdmDiagnosis) VALUES ('A1', 'old', 'dx'), ('A2', 'old', 'dx')").arg(table));

    ward::RecordSet rows(hospital.connection(), table, {u"IDNum"_qs});
    // The :id placeholder is bound from the map given to open, not spliced into the SQL.
    rows.open(QStringLiteral("SELECT * FROM %1 WHERE IDNum = :id").arg(table), {{u":id"_qs, u"A1"_qs}});
    QCOMPARE(rows.rowCount(), 1);
    if (!otherChange.isEmpty()) {
        // A separate connection stands in for another workstation. It goes out of scope at the end
        // of the block, after its change has run.
        auto other = hospital.openSecondConnection();
        ward::Statement(*other, otherChange.arg(table)).exec();
    }
    // setValue only changes the buffered row. Nothing reaches the database until update.
    rows.setValue(u"CourseWard"_qs, u"mine"_qs);
    if (mustFail) {
        try {
            rows.update();
            QFAIL("The update overwrote a row another user had changed");
        } catch (const ward::Error& error) {
            // The check covers both the error number and the wording the user sees.
            QCOMPARE(error.number(), ward::ErrorNumber::RowChanged);
            QVERIFY2(error.description().contains(u"changed by another user"_qs), qPrintable(error.description()));
        }
    } else {
        rows.update();
    }
    // When the row was deleted, there is no row left to read, and scalar is expected to return
    // empty text for both columns.
    QCOMPARE(hospital.scalar(QStringLiteral("SELECT CourseWard FROM %1 WHERE IDNum = 'A1'").arg(table)), courseAfter);
    QCOMPARE(hospital.scalar(QStringLiteral("SELECT AdmDiagnosis FROM %1 WHERE IDNum = 'A1'").arg(table)), diagnosisAfter);
    // The neighbouring row is never touched.
    QCOMPARE(hospital.scalar(QStringLiteral("SELECT CourseWard FROM %1 WHERE IDNum = 'A2'").arg(table)), u"old"_qs);
}

// NULL originals compare with IS NULL; dates read back compare equal to what is stored.
void TestDbCore::updateOfNullAndDateOriginals() {
    WARD_FETCH_BACKEND(backend);
    TestHospital hospital(backend);
    const QString table = nurseProfileTable(hospital);
    // The dialect turns a QDateTime into the value each backend expects for a bound date. Both
    // rows get the same stamp.
    const QVariant stamp = hospital.connection().dialect().dateTimeValue(QDateTime(QDate(2024, 3, 9), QTime(14, 5, 7)));
    // Both rows start with a NULL Others, so their originals contain both a NULL and a date.
    hospital.exec(QStringLiteral("INSERT INTO %1 (IDNum, Others, ChangeDate) VALUES ('A1', NULL, :d), ('A2', NULL, :d)").arg(table),
                  {{u":d"_qs, stamp}});

    ward::RecordSet first(hospital.connection(), table, {u"IDNum"_qs});
    first.open(QStringLiteral("SELECT * FROM %1 WHERE IDNum = 'A1'").arg(table));
    first.setValue(u"Others"_qs, u"none"_qs);
    // ChangeDate changes as well, so the update has to find the row by a NULL original and by a
    // date original together. If either comparison failed to match, the update would match no row
    // and be refused.
    first.setValue(u"ChangeDate"_qs, hospital.connection().dialect().dateTimeValue(QDateTime(QDate(2024, 3, 10), QTime(8, 0))));
    first.update();
    QCOMPARE(hospital.scalar(QStringLiteral("SELECT Others FROM %1 WHERE IDNum = 'A1'").arg(table)), u"none"_qs);

    // A NULL the other user filled in meanwhile is a change like any other.
    ward::RecordSet second(hospital.connection(), table, {u"IDNum"_qs});
    second.open(QStringLiteral("SELECT * FROM %1 WHERE IDNum = 'A2'").arg(table));
    // This change goes through the same connection. The refusal therefore comes from the compared
    // originals, not from which connection wrote.
    hospital.exec(QStringLiteral("UPDATE %1 SET Others = 'theirs' WHERE IDNum = 'A2'").arg(table));
    second.setValue(u"Others"_qs, u"mine"_qs);
    // The original NULL of Others no longer matches the stored 'theirs', so no row matches and the
    // update throws.
    QVERIFY_THROWS_EXCEPTION(ward::Error, second.update());
    QCOMPARE(hospital.scalar(QStringLiteral("SELECT Others FROM %1 WHERE IDNum = 'A2'").arg(table)), u"theirs"_qs);
}

// The database server may run in another time zone than the ward's workstations: a date reads
// back as the wall-clock time written, an optimistic update keyed by a date it read finds its row,
// and the server's clock is given as the workstation's clock.
void TestDbCore::datesKeepTheWorkstationsClock() {
    WARD_FETCH_BACKEND(backend);
    // The server session starts at least ten hours away from the workstation's zone.
    qputenv("PGTZ", QDateTime::currentDateTime().offsetFromUtc() <= 0 ? "Pacific/Kiritimati" : "Pacific/Pago_Pago");
    // libpq reads PGTZ when a connection is opened and uses it as the session time zone. The
    // variable must therefore be set before TestHospital connects. SQLite ignores it.
    TestHospital hospital(backend);
    // The variable is removed right away, so connections opened later in the process use their
    // normal time zone.
    qunsetenv("PGTZ");
    const ward::SqlDialect& dialect = hospital.connection().dialect();
    const QString table = nurseProfileTable(hospital);
    // Casting to text shows the stored wall-clock value as the server itself writes it, without
    // any conversion by the driver.
    const QString storedText = QStringLiteral("SELECT CAST(ChangeDate AS TEXT) FROM %1 WHERE IDNum = 'A1'").arg(table);
    const QDateTime written(QDate(2024, 3, 9), QTime(14, 5, 7));
    hospital.exec(QStringLiteral("INSERT INTO %1 (IDNum, ChangeDate) VALUES ('A1', :d)").arg(table),
                  {{u":d"_qs, dialect.dateTimeValue(written)}});
    // The server is at least ten hours away, so any shift by its offset would show up in the hour
    // or the date of this text.
    QCOMPARE(hospital.scalar(storedText), u"2024-03-09 14:05:07"_qs);

    ward::RecordSet rows(hospital.connection(), table, {u"IDNum"_qs});
    rows.open(QStringLiteral("SELECT * FROM %1 WHERE IDNum = 'A1'").arg(table));
    // The row was read as 9 March 14:05:07 and is written back one day later. The update must find
    // the row by the date it read; if that date had been shifted, the update would be refused as
    // changed.
    rows.setValue(u"ChangeDate"_qs, dialect.dateTimeValue(written.addDays(1)));
    rows.update();
    QCOMPARE(hospital.scalar(storedText), u"2024-03-10 14:05:07"_qs);

    // serverNow supplies the SQL expression for the server's current time. It is spliced into the
    // statement text, not bound as a value.
    hospital.exec(QStringLiteral("UPDATE %1 SET ChangeDate = %2").arg(table, dialect.serverNow()));
    const QDateTime stamped = QDateTime::fromString(hospital.scalar(storedText), u"yyyy-MM-dd HH:mm:ss"_qs);
    // The allowed difference is two minutes. A result in the server's own zone would be off by ten
    // hours or more.
    QVERIFY2(qAbs(stamped.secsTo(QDateTime::currentDateTime())) < 120, qPrintable(stamped.toString(Qt::ISODate)));
}

void TestDbCore::addNewInsertsAndCanBeUpdatedAgain() {
    WARD_FETCH_BACKEND(backend);
    TestHospital hospital(backend);
    const QString table = historyTable(hospital);
    ward::RecordSet rows(hospital.connection(), table, {u"IDNum"_qs});
    rows.open(QStringLiteral("SELECT * FROM %1 WHERE IDNum = :id").arg(table), {{u":id"_qs, u"A1"_qs}});
    // No row A1 exists yet, so the record set opens empty and addNew starts a fresh row.
    QVERIFY(rows.eof());
    rows.addNew();
    rows.setValue(u"IDNum"_qs, u"A1"_qs);
    rows.setValue(u"CourseWard"_qs, u"first"_qs);
    // On a row started by addNew, update inserts it.
    rows.update();
    QCOMPARE(hospital.count(QStringLiteral("SELECT count(*) FROM %1").arg(table)), 1);
    // AdmDiagnosis was never set, so it is stored as NULL and reads back as empty text.
    QCOMPARE(hospital.scalar(QStringLiteral("SELECT AdmDiagnosis FROM %1").arg(table)), u""_qs);

    // The inserted values become the row's originals for the next update.
    rows.setValue(u"CourseWard"_qs, u"second"_qs);
    // The row now exists, so this second update changes it in place. The table still holds a
    // single row.
    rows.update();
    QCOMPARE(hospital.scalar(QStringLiteral("SELECT CourseWard FROM %1").arg(table)), u"second"_qs);

    // A second new row with the same admission number is refused by the key, not merged.
    ward::RecordSet duplicate(hospital.connection(), table, {u"IDNum"_qs});
    // The 'none' key matches nothing, which gives an empty record set to add a row to.
    duplicate.open(QStringLiteral("SELECT * FROM %1 WHERE IDNum = 'none'").arg(table));
    duplicate.addNew();
    duplicate.setValue(u"IDNum"_qs, u"A1"_qs);
    duplicate.setValue(u"CourseWard"_qs, u"clash"_qs);
    // The key violation reaches the caller as a ward::Error. The value check that follows shows
    // the existing row was left as it was.
    QVERIFY_THROWS_EXCEPTION(ward::Error, duplicate.update());
    QCOMPARE(hospital.scalar(QStringLiteral("SELECT CourseWard FROM %1").arg(table)), u"second"_qs);
}

// A reading inserted through a record set gets its TransNum from the database; changing it
// again without reading it back could not name the row, so it is refused instead of failing as
// "changed by another user" or touching another row.
void TestDbCore::rowWithAssignedKeyMustBeReadAgain() {
    WARD_FETCH_BACKEND(backend);
    TestHospital hospital(backend);
    const QString vitals = vitalsTable(hospital);
    // The key is TransNum, which the caller never sets. Only the database gives it a value.
    ward::RecordSet rows(hospital.connection(), vitals, {u"TransNum"_qs});
    rows.open(QStringLiteral("SELECT * FROM %1 WHERE IDNum = 'A1'").arg(vitals));
    rows.addNew();
    rows.setValue(u"IDNum"_qs, u"A1"_qs);
    rows.setValue(u"BP"_qs, u"120/80"_qs);
    // The reading is inserted, but this record set still holds no TransNum for it.
    rows.update();
    rows.setValue(u"BP"_qs, u"130/90"_qs);
    try {
        rows.update();
        QFAIL("an update without the row's key went through");
    } catch (const ward::Error& error) {
        // The error must tell the user to read the row again, rather than say it was changed by
        // another user.
        QVERIFY2(error.description().contains(u"read it again"_qs), qPrintable(error.description()));
    }
    // The first reading is unchanged, so the refused update wrote nothing.
    QCOMPARE(hospital.scalar(QStringLiteral("SELECT BP FROM %1").arg(vitals)), u"120/80"_qs);

    // Opening again reads the stored row together with its TransNum. After that, an update can
    // name the row.
    rows.open(QStringLiteral("SELECT * FROM %1 WHERE IDNum = 'A1'").arg(vitals));
    rows.setValue(u"BP"_qs, u"130/90"_qs);
    rows.update();
    QCOMPARE(hospital.scalar(QStringLiteral("SELECT BP FROM %1").arg(vitals)), u"130/90"_qs);
}

void TestDbCore::readWithoutKeyIsRefused() {
    WARD_FETCH_BACKEND(backend);
    TestHospital hospital(backend);
    const QString table = historyTable(hospital);
    ward::RecordSet rows(hospital.connection(), table, {u"IDNum"_qs});
    // Without its key the update could not name the row it read.
    QVERIFY_THROWS_EXCEPTION(ward::Error, rows.open(QStringLiteral("SELECT CourseWard FROM %1").arg(table)));
}

// Three endings are covered: an explicit commit, leaving the scope without a commit, and a
// statement that throws inside the scope.
void TestDbCore::transactionRollsBackWhenDestroyed_data() {
    QTest::addColumn<Backend>("backend");
    QTest::addColumn<QString>("ending");
    addBackendColumns({
        {"committed", [](QTestData& r) { r << u"commit"_qs; }},
        {"left without commit", [](QTestData& r) { r << u"leave"_qs; }},
        {"failed statement", [](QTestData& r) { r << u"fail"_qs; }},
    });
}

// A save writes into two databases; they are saved together or not at all.
void TestDbCore::transactionRollsBackWhenDestroyed() {
    WARD_FETCH_BACKEND(backend);
    QFETCH(QString, ending);
    TestHospital hospital(backend);
    const QString vitals = vitalsTable(hospital);
    const QString history = historyTable(hospital);
    hospital.exec(QStringLiteral("INSERT INTO %1 (IDNum, CourseWard) VALUES ('A0', 'before')").arg(history));
    try {
        // The transaction lives only inside the try block. Leaving the block, whether normally or
        // by an exception, destroys it, and without a commit that must undo both writes.
        ward::Transaction transaction(hospital.connection());
        // The vitals table is in the Station database and the history table in Patient_Data, so
        // one transaction covers writes to both.
        hospital.exec(QStringLiteral("INSERT INTO %1 (IDNum, Marker) VALUES ('A1', 0)").arg(vitals));
        hospital.exec(QStringLiteral("UPDATE %1 SET CourseWard = 'during' WHERE IDNum = 'A0'").arg(history));
        // A second A0 breaks the history key, so this statement throws and the commit line is
        // never reached.
        if (ending == u"fail") hospital.exec(QStringLiteral("INSERT INTO %1 (IDNum) VALUES ('A0')").arg(history));
        if (ending == u"commit") transaction.commit();
    } catch (const ward::Error&) {
        // Only the failing ending may reach here. An exception in any other ending fails the test.
        QCOMPARE(ending, u"fail"_qs);
    }
    const bool kept = ending == u"commit";
    // The count is read through a second connection, which sees only committed rows, never changes
    // still pending on the first connection.
    auto other = hospital.openSecondConnection();
    ward::Statement count(*other, QStringLiteral("SELECT count(*) FROM %1").arg(vitals));
    count.exec();
    QVERIFY(count.next());
    QCOMPARE(count.value(0).toInt(), kept ? 1 : 0);
    // The history row must show the update only when the transaction was committed. Otherwise it
    // must still read 'before'.
    QCOMPARE(hospital.scalar(QStringLiteral("SELECT CourseWard FROM %1 WHERE IDNum = 'A0'").arg(history)),
             kept ? u"during"_qs : u"before"_qs);
    // The connection is usable again afterwards.
    hospital.exec(QStringLiteral("INSERT INTO %1 (IDNum, Marker) VALUES ('A9', 0)").arg(vitals));
}

// PostgreSQL aborts the whole transaction when one statement fails and then answers COMMIT with
// a rollback; a save that carried on must hear about it instead of reporting success.
void TestDbCore::commitAfterServerAbortIsAnError() {
    if (!TestHospital::postgresAvailable()) QSKIP("No PostgreSQL test server (run through test.sh)");
    TestHospital hospital(Backend::PostgreSQL);
    const QString history = historyTable(hospital);
    hospital.exec(QStringLiteral("INSERT INTO %1 (IDNum) VALUES ('A0')").arg(history));
    // A0 is committed before the transaction starts, so the duplicate insert below is certain to
    // fail.
    ward::Transaction transaction(hospital.connection());
    hospital.exec(QStringLiteral("INSERT INTO %1 (IDNum) VALUES ('A1')").arg(history));
    // This failing insert aborts the whole transaction on the server, including the insert of A1.
    QVERIFY_THROWS_EXCEPTION(ward::Error, hospital.exec(QStringLiteral("INSERT INTO %1 (IDNum) VALUES ('A0')").arg(history)));
    // The commit must throw rather than report success for a transaction the server has already
    // rolled back.
    QVERIFY_THROWS_EXCEPTION(ward::Error, transaction.commit());
    // Only A0 remains. A1 was rolled back with the rest of the transaction.
    QCOMPARE(hospital.count(QStringLiteral("SELECT count(*) FROM %1").arg(history)), 1);

    // Nothing is left open: the next transaction commits.
    ward::Transaction next(hospital.connection());
    // The connection accepts a new transaction right after the failed one.
    hospital.exec(QStringLiteral("INSERT INTO %1 (IDNum) VALUES ('A2')").arg(history));
    next.commit();
    // A0 plus A2 gives two rows, confirming that this commit really wrote.
    QCOMPARE(hospital.count(QStringLiteral("SELECT count(*) FROM %1").arg(history)), 2);
}

// A statement run again reuses the server's plan; one asked to plan each run is planned for its
// values every time (the unnamed statement), with the same results.
void TestDbCore::plansAreReusedUnlessEachRunIsAsked() {
    if (!TestHospital::postgresAvailable()) QSKIP("No PostgreSQL test server (run through test.sh)");
    TestHospital hospital(Backend::PostgreSQL);
    const QString history = historyTable(hospital);
    // Three rows: two start with A and one with B. This gives prefix counts of 2 and 1.
    for (const char* id : {"A1", "A2", "B1"}) hospital.exec(QStringLiteral("INSERT INTO %1 (IDNum) VALUES ('%2')").arg(history, QLatin1String(id)));
    const QString byKey = QStringLiteral("SELECT IDNum FROM %1 WHERE IDNum = :id").arg(history);
    const QString byPrefix = QStringLiteral("SELECT count(*) FROM %1 WHERE IDNum LIKE :prefix").arg(history);
    // Eight runs alternate between two values. A new Statement object is built each run from the
    // same SQL text on the same connection.
    for (int run = 0; run < 8; ++run) {
        ward::Statement one(hospital.connection(), byKey);
        // Odd runs look up A1 and even runs look up B1, so the reused plan must serve both values.
        QVERIFY(one.bind(u":id"_qs, run % 2 ? u"A1"_qs : u"B1"_qs).exec().next());
        QCOMPARE(one.text(0), run % 2 ? u"A1"_qs : u"B1"_qs);
        ward::Statement some(hospital.connection(), byPrefix);
        // planEachRun is set only on the prefix count. It counts 2 rows for A% and 1 for B%,
        // whichever way it is planned.
        QVERIFY(some.bind(u":prefix"_qs, run % 2 ? u"A%"_qs : u"B%"_qs).planEachRun().exec().next());
        QCOMPARE(some.value(0).toInt(), run % 2 ? 2 : 1);
    }
    // Looks up a prepared statement's generic and custom plan counts on the server, or returns -1,
    // -1 when there is none. The regular expression turns every :name into a literal $1. That
    // matches the server's text only because each statement looked up here has a single
    // placeholder.
    const auto plans = [&](const QString& sql) {
        ward::Statement prepared(hospital.connection(),
                                 u"SELECT generic_plans, custom_plans FROM pg_prepared_statements WHERE statement = :sql"_qs);
        prepared.bind(u":sql"_qs, QString(sql).replace(QRegularExpression(u":[a-z]+"_qs), u"$1"_qs)).exec();
        return prepared.next() ? std::pair{prepared.value(0).toInt(), prepared.value(1).toInt()} : std::pair{-1, -1};
    };
    // A generic plan count above zero means the server ran the statement by a plan it kept from
    // earlier runs.
    const auto [reusedGeneric, reusedCustom] = plans(byKey);
    QVERIFY2(reusedGeneric > 0, qPrintable(QStringLiteral("generic %1, custom %2").arg(reusedGeneric).arg(reusedCustom)));
    // Prepared once to learn its types, never run by its name.
    QCOMPARE(plans(byPrefix), (std::pair{0, 0}));
}

// Builds main with a QCoreApplication and no GUI. The .moc include is needed because the Q_OBJECT
// class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestDbCore)
#include "tst_dbcore.moc"
