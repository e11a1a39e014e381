// Work on a connection called off from another thread: the statement running stops, the work's
// later statements fail at once, both as ErrorNumber::Cancelled, and the connection goes on working
// as before (same server session, transactions as usual). WARD_TEST_SEED replays the race rounds.

#include "base/error.h"
#include "db/busywait.h"
#include "db/cancellation.h"
#include "db/transaction.h"
#include "testhospital.h"
#include "testseed.h"

#include <QRandomGenerator>
#include <QTest>
#include <atomic>
#include <chrono>
#include <thread>

using namespace ward;
using namespace ward::test;
using namespace std::chrono_literals;

namespace {

// Runs for minutes unless stopped.
QString slowStatement(Backend backend) {
    return backend == Backend::SQLite
               ? u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000000000) SELECT count(*) FROM n"_qs
               : u"SELECT pg_sleep(120)"_qs;
}

// A few milliseconds of work on the server.
QString briefStatement(Backend backend) {
    return backend == Backend::SQLite
               ? u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) SELECT count(*) FROM n"_qs
               : u"SELECT pg_sleep(0.005)"_qs;
}

QString sessionOf(DbConnection& connection, Backend backend) {
    if (backend == Backend::SQLite) return {};
    return connection.run(u"SELECT pg_backend_pid()"_qs, {}).rows.value(0).value(0).toString();
}

// The number of the error `statement` fails with; 0 when it succeeds.
long failureOf(const std::function<void()>& statement) {
    try {
        statement();
    } catch (const Error& error) {
        return error.number();
    }
    return 0;
}

// Calls `cancellation` off from another thread once `started` is set and `delay` has passed.
class Stopper {
public:
    Stopper(std::shared_ptr<Cancellation> cancellation, std::chrono::microseconds delay)
        : m_thread([this, cancellation, delay] {
              while (!started.load()) std::this_thread::yield();
              std::this_thread::sleep_for(delay);
              cancellation->cancel();
          }) {}
    ~Stopper() {
        started = true;
        m_thread.join();
    }
    std::atomic<bool> started{false};

private:
    std::thread m_thread;
};

} // namespace

class tst_CancelStatement : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { BusyWait::setWaiter(nullptr); }
    void runningStatementStops_data();
    void runningStatementStops();
    void calledOffWorkRunsNothingMore_data() { AddBackendRows(); }
    void calledOffWorkRunsNothingMore();
    void cancellingSparesLaterStatements_data() { AddBackendRows(); }
    void cancellingSparesLaterStatements();
    void waitForAWriterEndsWhenCalledOff();
};

void tst_CancelStatement::runningStatementStops_data() {
    QTest::addColumn<Backend>("backend");
    QTest::addColumn<bool>("inTransaction");
    for (const auto& [name, backend] : {std::pair{"sqlite", Backend::SQLite}, std::pair{"postgresql", Backend::PostgreSQL}}) {
        QTest::addRow("%s, on its own", name) << backend << false;
        QTest::addRow("%s, in a transaction", name) << backend << true;
    }
}

void tst_CancelStatement::runningStatementStops() {
    WARD_FETCH_BACKEND(backend);
    QFETCH(bool, inTransaction);
    TestHospital hospital(backend);
    DbConnection& connection = hospital.connection();
    const QString session = sessionOf(connection, backend);
    auto cancellation = std::make_shared<Cancellation>();

    long failure = 0;
    {
        const CancellableWork work(connection, cancellation);
        // Long enough after the start that the statement runs when the cancel comes.
        Stopper stopper(cancellation, 300ms);
        std::optional<Transaction> transaction;
        if (inTransaction) transaction.emplace(connection);
        stopper.started = true;
        failure = failureOf([&] { connection.run(slowStatement(backend), {}); });
    }

    QCOMPARE(failure, ErrorNumber::Cancelled);
    QVERIFY(cancellation->isCancelled());
    QVERIFY(!connection.inTransaction());
    // The same session, with no transaction left over: a write commits as usual.
    QCOMPARE(sessionOf(connection, backend), session);
    QCOMPARE(connection.run(u"SELECT 1"_qs, {}).rows.value(0).value(0).toInt(), 1);
    {
        Transaction transaction(connection);
        connection.run(u"INSERT INTO Patient_Data.tbMaster (HospNum, LastName) VALUES ('H1', 'Santos')"_qs, {});
        transaction.commit();
    }
    QCOMPARE(hospital.count(u"SELECT count(*) FROM Patient_Data.tbMaster"_qs), 1);
}

// A cancel that comes between two statements still stops the work: the next one never runs.
void tst_CancelStatement::calledOffWorkRunsNothingMore() {
    WARD_FETCH_BACKEND(backend);
    TestHospital hospital(backend);
    DbConnection& connection = hospital.connection();
    auto cancellation = std::make_shared<Cancellation>();
    {
        const CancellableWork work(connection, cancellation);
        QCOMPARE(connection.run(u"SELECT 1"_qs, {}).rows.size(), 1);
        cancellation->cancel();
        QCOMPARE(failureOf([&] {
                     connection.run(u"INSERT INTO Patient_Data.tbMaster (HospNum, LastName) VALUES ('H1', 'Santos')"_qs, {});
                 }),
                 ErrorNumber::Cancelled);
        QCOMPARE(failureOf([&] { connection.execute(u"SELECT 1"_qs); }), ErrorNumber::Cancelled);
    }
    QCOMPARE(hospital.count(u"SELECT count(*) FROM Patient_Data.tbMaster"_qs), 0);
    // Other work on the connection is its own.
    const CancellableWork next(connection, std::make_shared<Cancellation>());
    QCOMPARE(connection.run(u"SELECT 1"_qs, {}).rows.size(), 1);
}

// Cancels that land anywhere around the end of a statement: the work's statement either ends or
// is called off, and the statement after the work is never hit by a cancel still on its way.
void tst_CancelStatement::cancellingSparesLaterStatements() {
    WARD_FETCH_BACKEND(backend);
    TestHospital hospital(backend);
    DbConnection& connection = hospital.connection();
    const QString session = sessionOf(connection, backend);
    const quint32 seed = TestSeed();
    QRandomGenerator random(seed);
    const QByteArray replay = "WARD_TEST_SEED=" + QByteArray::number(seed);
    int calledOff = 0;
    constexpr int kRounds = 60;
    for (int round = 0; round < kRounds; ++round) {
        auto cancellation = std::make_shared<Cancellation>();
        long failure = 0;
        {
            const CancellableWork work(connection, cancellation);
            Stopper stopper(cancellation, std::chrono::microseconds(random.bounded(12000)));
            stopper.started = true;
            failure = failureOf([&] { connection.run(briefStatement(backend), {}); });
        }
        QVERIFY2(failure == 0 || failure == ErrorNumber::Cancelled, replay.constData());
        if (failure == ErrorNumber::Cancelled) ++calledOff;
        std::this_thread::sleep_for(std::chrono::microseconds(random.bounded(1000)));
        const long after = failureOf([&] { connection.run(briefStatement(backend), {}); });
        QVERIFY2(after == 0, (replay + " round " + QByteArray::number(round) + " failed with " + QByteArray::number(after)).constData());
    }
    QCOMPARE(sessionOf(connection, backend), session);
    // Both ends of the race happened.
    QVERIFY2(calledOff > 0 && calledOff < kRounds, (replay + " called off " + QByteArray::number(calledOff)).constData());
}

// On SQLite a reader waits while another workstation commits; work called off stops waiting.
void tst_CancelStatement::waitForAWriterEndsWhenCalledOff() {
    TestHospital hospital(Backend::SQLite);
    DbConnection& connection = hospital.connection();
    connection.setCommandTimeout(120);
    const std::unique_ptr<DbConnection> writer = hospital.openSecondConnection();
    writer->execute(u"BEGIN EXCLUSIVE"_qs);
    int turns = 0;
    BusyWait::setWaiter([&turns](std::chrono::milliseconds) {
        ++turns;
        std::this_thread::sleep_for(5ms);
        return true;
    });
    auto cancellation = std::make_shared<Cancellation>();

    long failure = 0;
    {
        const CancellableWork work(connection, cancellation);
        Stopper stopper(cancellation, 300ms);
        stopper.started = true;
        failure = failureOf([&] { connection.run(u"SELECT count(*) FROM Patient_Data.tbMaster"_qs, {}); });
    }

    QCOMPARE(failure, ErrorNumber::Cancelled);
    QVERIFY(turns > 0); // it did wait for the writer
    writer->execute(u"ROLLBACK"_qs);
    QCOMPARE(connection.run(u"SELECT count(*) FROM Patient_Data.tbMaster"_qs, {}).rows.value(0).value(0).toInt(), 0);
}

QTEST_MAIN(tst_CancelStatement)
#include "tst_cancelstatement.moc"
