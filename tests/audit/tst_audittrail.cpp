// The audit trail itself: an unbroken hash chain that names the first row changed or removed by
// hand, rows that cannot be updated or deleted, appends from several workstations at once that
// never fork the chain, the program's PostgreSQL role that may only add rows, and an admission's
// history read through its index.

#include "audit/auditquery.h"
#include "audit/audittrail.h"
#include "audit/auditverifier.h"
#include "hospital/database/hospitaldatabase.h"
#include "hospital/database/programrole.h"
#include "db/statement.h"
#include "base/error.h"
#include "testhospital.h"

#include <QSqlError>
#include <QTest>
#include <QUuid>

#include <thread>

using ward::audit::Action;
using ward::test::Backend;
using ward::test::TestHospital;

namespace {

// Definitions and role changes cannot be prepared; they run as plain text.
void runPlain(ward::DbConnection& connection, const QString& sql) {
    try {
        connection.execute(sql);
    } catch (const ward::Error& error) {
        QFAIL(qPrintable(sql + u": "_qs + error.description()));
    }
}

bool refused(TestHospital& hospital, const QString& sql) {
    try {
        hospital.exec(sql);
    } catch (const ward::Error&) {
        return true;
    }
    return false;
}

void appendRows(ward::DbConnection& connection, int count, const QString& employee) {
    for (int i = 0; i < count; ++i)
        ward::audit::AppendOnItsOwn(connection, {employee, Action::AdmissionViewed, u"A%1"_qs.arg(i % 7), QString()});
}

// Removes the protection a person with the database owner's rights could remove.
void dropProtection(TestHospital& hospital) {
    if (hospital.backend() == Backend::SQLite) {
        runPlain(hospital.connection(), u"DROP TRIGGER Audit.tr_audittrail_no_update"_qs);
        runPlain(hospital.connection(), u"DROP TRIGGER Audit.tr_audittrail_no_delete"_qs);
    } else {
        runPlain(hospital.connection(), u"ALTER TABLE Audit.tbAuditTrail DISABLE TRIGGER USER"_qs);
    }
}

} // namespace

class TestAuditTrail : public QObject {
    Q_OBJECT
private slots:
    void chainNamesTheFirstTamperedRow_data();
    void chainNamesTheFirstTamperedRow();
    void updateAndDeleteAreRefused_data() { ward::test::AddBackendRows(); }
    void updateAndDeleteAreRefused();
    void concurrentWritersKeepOneChain_data() { ward::test::AddBackendRows(); }
    void concurrentWritersKeepOneChain();
    void filtersSelectRows_data() { ward::test::AddBackendRows(); }
    void filtersSelectRows();
    void programRoleMayOnlyAddRows();
    void admissionHistoryUsesItsIndex();
};

void TestAuditTrail::chainNamesTheFirstTamperedRow_data() {
    QTest::addColumn<Backend>("backend");
    QTest::addColumn<QString>("tamper");
    QTest::addColumn<qint64>("broken");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<qint64>("intactBefore");
    for (const auto& [name, backend] : {std::pair{"sqlite", Backend::SQLite}, std::pair{"postgresql", Backend::PostgreSQL}}) {
        const QByteArray prefix = QByteArray(name) + ' ';
        QTest::newRow(prefix + "untouched") << backend << QString() << qint64(0) << QString() << qint64(8);
        QTest::newRow(prefix + "details changed")
            << backend << u"UPDATE Audit.tbAuditTrail SET Details = 'nothing' WHERE Seq = 3"_qs << qint64(3) << u"content"_qs << qint64(2);
        QTest::newRow(prefix + "employee changed")
            << backend << u"UPDATE Audit.tbAuditTrail SET EmployeeCode = 'N9' WHERE Seq = 5"_qs << qint64(5) << u"content"_qs << qint64(4);
        QTest::newRow(prefix + "row removed")
            << backend << u"DELETE FROM Audit.tbAuditTrail WHERE Seq = 4"_qs << qint64(5) << u"missing"_qs << qint64(3);
        QTest::newRow(prefix + "hash replaced")
            << backend << u"UPDATE Audit.tbAuditTrail SET RowHash = PrevHash WHERE Seq = 2"_qs << qint64(2) << u"content"_qs << qint64(1);
    }
}

void TestAuditTrail::chainNamesTheFirstTamperedRow() {
    WARD_FETCH_BACKEND(backend);
    QFETCH(QString, tamper);
    QFETCH(qint64, broken);
    QFETCH(QString, reason);
    QFETCH(qint64, intactBefore);
    TestHospital hospital(backend);
    appendRows(hospital.connection(), 8, u"N1001"_qs);
    QVERIFY(ward::audit::Verify(hospital.connection()).intact());

    if (!tamper.isEmpty()) {
        dropProtection(hospital);
        hospital.exec(tamper);
    }
    const ward::audit::Verification result = ward::audit::Verify(hospital.connection());
    QCOMPARE(result.firstBrokenSeq, broken);
    QVERIFY2(result.reason.contains(reason), qPrintable(result.reason));
    QCOMPARE(result.rowsChecked, intactBefore);
}

void TestAuditTrail::updateAndDeleteAreRefused() {
    WARD_FETCH_BACKEND(backend);
    TestHospital hospital(backend);
    appendRows(hospital.connection(), 2, u"N1001"_qs);
    QVERIFY(refused(hospital, u"UPDATE Audit.tbAuditTrail SET Details = 'x'"_qs));
    QVERIFY(refused(hospital, u"DELETE FROM Audit.tbAuditTrail WHERE Seq = 2"_qs));
    if (backend == Backend::PostgreSQL) {
        bool truncated = true;
        try {
            hospital.connection().execute(u"TRUNCATE Audit.tbAuditTrail"_qs);
        } catch (const ward::Error&) {
            truncated = false;
        }
        QVERIFY(!truncated);
    }
    QCOMPARE(hospital.count(u"SELECT count(*) FROM Audit.tbAuditTrail"_qs), 2);
    // Running the schema again over the database keeps the rows and the protection.
    ward::hospital::CreateSchema(hospital.connection());
    QCOMPARE(hospital.count(u"SELECT count(*) FROM Audit.tbAuditTrail"_qs), 2);
    QVERIFY(refused(hospital, u"DELETE FROM Audit.tbAuditTrail"_qs));
    QVERIFY(ward::audit::Verify(hospital.connection()).intact());
}

void TestAuditTrail::concurrentWritersKeepOneChain() {
    WARD_FETCH_BACKEND(backend);
    TestHospital hospital(backend);
    constexpr int kWriters = 3;
    constexpr int kRowsEach = 25;
    std::vector<std::thread> writers;
    std::atomic<int> failures = 0;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            try {
                auto connection = ward::hospital::OpenHospitalConnection(
                    hospital.settings(), u"writer-%1-%2"_qs.arg(w).arg(QUuid::createUuid().toString()));
                connection->setCommandTimeout(60);
                appendRows(*connection, kRowsEach, u"N%1"_qs.arg(w));
            } catch (const ward::Error& error) {
                qWarning("%s", qPrintable(error.description()));
                ++failures;
            }
        });
    }
    for (std::thread& writer : writers) writer.join();
    QCOMPARE(failures.load(), 0);
    const ward::audit::Verification result = ward::audit::Verify(hospital.connection());
    QVERIFY2(result.intact(), qPrintable(result.reason));
    QCOMPARE(result.rowsChecked, qint64(kWriters * kRowsEach));
}

void TestAuditTrail::filtersSelectRows() {
    WARD_FETCH_BACKEND(backend);
    TestHospital hospital(backend);
    ward::DbConnection& c = hospital.connection();
    ward::audit::AppendOnItsOwn(c, {u"N1"_qs, Action::AdmissionViewed, u"A1"_qs, QString()});
    ward::audit::AppendOnItsOwn(c, {u"N2"_qs, Action::AdmissionSaved, u"A1"_qs, u"x(y)"_qs});
    ward::audit::AppendOnItsOwn(c, {u"N1"_qs, Action::Printed, u"A2"_qs, u"a, \"quoted\" name"_qs});

    const auto seqs = [&](const ward::audit::Filter& filter) {
        QList<qint64> found;
        for (const ward::audit::Row& row : ward::audit::ReadRows(c, filter)) found << row.seq;
        return found;
    };
    const QDate today = QDate::currentDate();
    QCOMPARE(seqs({}), (QList<qint64>{1, 2, 3}));
    QCOMPARE(seqs({u"A1"_qs, {}, {}, {}}), (QList<qint64>{1, 2}));
    QCOMPARE(seqs({{}, u"N1"_qs, {}, {}}), (QList<qint64>{1, 3}));
    QCOMPARE(seqs({u"A1"_qs, u"N1"_qs, {}, {}}), (QList<qint64>{1}));
    QCOMPARE(seqs({{}, {}, today, today}), (QList<qint64>{1, 2, 3}));
    QCOMPARE(seqs({{}, {}, today.addDays(1), {}}), QList<qint64>{});
    QCOMPARE(seqs({{}, {}, {}, today.addDays(-1)}), QList<qint64>{});

    const QStringList csv = ward::audit::FormatCsv(ward::audit::ReadRows(c, {})).split(u"\r\n"_qs);
    QCOMPARE(csv.first(), u"seq,time,employee,host,os_user,action,admission,details,prev_hash,row_hash"_qs);
    QVERIFY2(csv.at(3).contains(u",printed,A2,\"a, \"\"quoted\"\" name\","_qs), qPrintable(csv.at(3)));
    QVERIFY(ward::audit::FormatReadable(ward::audit::ReadRows(c, {})).contains(u"admission saved"_qs));
}

void TestAuditTrail::programRoleMayOnlyAddRows() {
    if (!TestHospital::postgresAvailable()) QSKIP("No PostgreSQL test server (run through test.sh)");
    TestHospital hospital(Backend::PostgreSQL, true);
    const QString role = u"ward_ro_"_qs + QUuid::createUuid().toString(QUuid::Id128).left(10);
    const QString password = QUuid::createUuid().toString(QUuid::Id128);
    runPlain(hospital.connection(), u"CREATE ROLE %1 LOGIN PASSWORD '%2'"_qs.arg(role, password));
    ward::hospital::GrantProgramRole(hospital.connection(), role, true);

    ward::hospital::DatabaseSettings asProgram = hospital.settings();
    asProgram.user = role;
    asProgram.password = password;
    {
        auto program = ward::hospital::OpenHospitalConnection(asProgram, u"read-only-program"_qs);
        const QString admission = hospital.scalar(u"SELECT min(IDNum) FROM Patient_Data.tbPatient"_qs);
        // Reading is allowed and recorded.
        ward::Statement read(*program, u"SELECT ChiefComplaint FROM Patient_Data.tbPatientHistory WHERE IDNum = :id"_qs);
        read.bind(u":id"_qs, admission).exec();
        ward::audit::AppendOnItsOwn(*program, {u"N1001"_qs, Action::AdmissionViewed, admission, QString()});
        const auto refusedFor = [&](const QString& sql) {
            try {
                ward::Statement(*program, sql).exec();
            } catch (const ward::Error& error) {
                return error.description().contains(u"permission denied"_qs);
            }
            return false;
        };
        QVERIFY(refusedFor(u"UPDATE Patient_Data.tbPatientHistory SET CourseWard = 'x'"_qs));
        QVERIFY(refusedFor(u"UPDATE Audit.tbAuditTrail SET Details = 'x'"_qs));
        QVERIFY(refusedFor(u"DELETE FROM Audit.tbAuditTrail"_qs));
        // Even without the append-only trigger the role has no right to change a row.
        runPlain(hospital.connection(), u"ALTER TABLE Audit.tbAuditTrail DISABLE TRIGGER USER"_qs);
        QVERIFY(refusedFor(u"DELETE FROM Audit.tbAuditTrail"_qs));
    }
    QCOMPARE(hospital.scalar(u"SELECT Action FROM Audit.tbAuditTrail ORDER BY Seq DESC LIMIT 1"_qs), u"admission viewed"_qs);
    QVERIFY(ward::audit::Verify(hospital.connection()).intact());
    runPlain(hospital.connection(), u"REASSIGN OWNED BY %1 TO CURRENT_USER"_qs.arg(role));
    runPlain(hospital.connection(), u"DROP OWNED BY %1"_qs.arg(role));
    runPlain(hospital.connection(), u"DROP ROLE %1"_qs.arg(role));
}

// The history of one admission among many is read through its index, not by reading every row.
void TestAuditTrail::admissionHistoryUsesItsIndex() {
    TestHospital hospital(Backend::SQLite);
    ward::Statement plan(hospital.connection(),
                         u"EXPLAIN QUERY PLAN SELECT %1 FROM %2 WHERE IDNum = :idnum ORDER BY Seq"_qs
                             .arg(ward::audit::RowColumns(), ward::audit::TrailTable(hospital.connection())));
    plan.bind(u":idnum"_qs, u"A1"_qs).exec();
    QStringList steps;
    while (plan.next()) steps << plan.text(u"detail"_qs);
    QVERIFY2(steps.join(u'\n').contains(u"USING INDEX ix_tbaudittrail_idnum"_qs), qPrintable(steps.join(u'\n')));
    QVERIFY2(!steps.join(u'\n').contains(u"TEMP B-TREE"_qs), qPrintable(steps.join(u'\n')));
}

QTEST_GUILESS_MAIN(TestAuditTrail)
#include "tst_audittrail.moc"
