// A PostgreSQL session the server ended: one that sat idle is opened again before the next
// statement without a word, with the same logon and session settings; inside a transaction the
// statement that finds out says so in plain words, nothing of the broken transaction is kept or
// sent again, and the next statement after it runs on a new session.

#include "base/error.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "testhospital.h"

#include <QTest>
#include <optional>

using ward::test::Backend;
using ward::test::TestHospital;

class TestLostConnection : public QObject {
    Q_OBJECT

private slots:
    void endedSessionIsReopened_data();
    void endedSessionIsReopened();
};

void TestLostConnection::endedSessionIsReopened_data() {
    QTest::addColumn<bool>("insideTransaction");
    QTest::newRow("between statements") << false;
    QTest::newRow("inside a transaction") << true;
}

void TestLostConnection::endedSessionIsReopened() {
    QFETCH(bool, insideTransaction);
    if (!TestHospital::postgresAvailable()) QSKIP("No PostgreSQL test server (run through test.sh)");
    TestHospital hospital(Backend::PostgreSQL);
    ward::DbConnection& connection = hospital.connection();
    connection.setCommandTimeout(120);
    const QString history = connection.dialect().table(u"Patient_Data"_qs, u"tbPatientHistory"_qs);
    hospital.exec(QStringLiteral("INSERT INTO %1 (IDNum, CourseWard) VALUES ('A0', 'before')").arg(history));
    const QString zone = hospital.scalar(u"SHOW TimeZone"_qs);
    const int ended = hospital.count(u"SELECT pg_backend_pid()"_qs);

    std::optional<ward::Transaction> transaction;
    if (insideTransaction) {
        transaction.emplace(connection);
        hospital.exec(QStringLiteral("INSERT INTO %1 (IDNum) VALUES ('A1')").arg(history));
    }
    auto other = hospital.openSecondConnection();
    ward::Statement(*other, u"SELECT pg_terminate_backend(:pid, 5000)"_qs).bind(u":pid"_qs, ended).exec();

    const QString update = QStringLiteral("UPDATE %1 SET CourseWard = 'after' WHERE IDNum = 'A0'").arg(history);
    if (!insideTransaction) {
        // The nurse's next action simply works, on a new session with the old one's settings.
        hospital.exec(update);
        QCOMPARE(hospital.scalar(QStringLiteral("SELECT CourseWard FROM %1 WHERE IDNum = 'A0'").arg(history)), u"after"_qs);
        QVERIFY(hospital.count(u"SELECT pg_backend_pid()"_qs) != ended);
        QCOMPARE(hospital.scalar(u"SHOW statement_timeout"_qs), u"2min"_qs);
        QCOMPARE(hospital.scalar(u"SHOW TimeZone"_qs), zone);
        return;
    }
    try {
        hospital.exec(update);
        QFAIL("a statement on an ended session went through");
    } catch (const ward::Error& error) {
        QCOMPARE(error.number(), ward::ErrorNumber::ConnectionLost);
        QVERIFY2(error.description().startsWith(u"The connection to the hospital database was lost."_qs) &&
                     error.description().contains(u"entries are kept"_qs),
                 qPrintable(error.description()));
    }
    // The rest of the broken transaction is refused, never run on a new session.
    QVERIFY_THROWS_EXCEPTION(ward::Error, hospital.exec(update));
    QVERIFY_THROWS_EXCEPTION(ward::Error, transaction->commit());
    transaction.reset();

    // The next statement runs on a new session that has the old one's settings.
    QVERIFY(hospital.count(u"SELECT pg_backend_pid()"_qs) != ended);
    QCOMPARE(hospital.scalar(u"SHOW statement_timeout"_qs), u"2min"_qs);
    QCOMPARE(hospital.scalar(u"SHOW TimeZone"_qs), zone);
    QCOMPARE(hospital.count(QStringLiteral("SELECT count(*) FROM %1 WHERE IDNum = 'A1'").arg(history)), 0);
    QCOMPARE(hospital.scalar(QStringLiteral("SELECT CourseWard FROM %1 WHERE IDNum = 'A0'").arg(history)), u"before"_qs);
    hospital.exec(update);
    QCOMPARE(hospital.scalar(QStringLiteral("SELECT CourseWard FROM %1 WHERE IDNum = 'A0'").arg(history)), u"after"_qs);
}

QTEST_GUILESS_MAIN(TestLostConnection)
#include "tst_lostconnection.moc"
