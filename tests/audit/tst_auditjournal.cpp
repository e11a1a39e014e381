// Many workstations on one database server: an audited action is journaled inside its own
// transaction and linked into the chain after it, so a workstation that stops before its COMMIT
// (or an administrator's checkpoint holding the chain) delays nobody else's save; and whatever the
// interleaving of appends, commits, rollbacks and linkings, every committed row is linked exactly
// once, in one unbroken chain, and no rolled-back row appears. WARD_TEST_SEED replays a failing run.

#include "admission/admissionwriter.h"
#include "admissiontestkit.h"
#include "audit/auditquery.h"
#include "audit/audittrail.h"
#include "audit/auditverifier.h"
#include "base/error.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "testseed.h"

#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTest>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

using ward::audit::Action;
using ward::test::Backend;
using ward::test::TestHospital;

namespace {

constexpr int kCourseNurse = 16;

// Where the stalled workstation stops: the test thread lets it go on.
class Gate {
public:
    // Waits there for open() unless told not to (a workstation that failed on its way).
    void arrive(bool wait = true) {
        std::unique_lock lock(m_mutex);
        m_arrived = true;
        m_changed.notify_all();
        if (wait) m_changed.wait(lock, [this] { return m_open; });
    }
    void waitForArrival() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_arrived; });
    }
    void open() {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_arrived = false;
    bool m_open = false;
};

ward::admission::SaveRequest courseSave(const ward::test::AdmissionFixture& admission, const QString& course) {
    ward::admission::SaveRequest request;
    request.admissionNumber = admission.idNumber;
    request.employeeCode = u"N1001"_qs;
    request.hospitalNumber = admission.hospitalNumber;
    request.fields[kCourseNurse].mine = course;
    request.fields[kCourseNurse].changed = true;
    return request;
}

int linkedSaves(TestHospital& hospital, const QString& admission) {
    return hospital.count(u"SELECT count(*) FROM Audit.tbAuditTrail WHERE IDNum = :i AND Action = 'admission saved'"_qs,
                          {{u":i"_qs, admission}});
}

int journaled(TestHospital& hospital) { return hospital.count(u"SELECT count(*) FROM Audit.tbAuditJournal"_qs); }

} // namespace

class TestAuditJournal : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup() { ward::admission::AdmissionWriter::observeSteps({}); }
    void stalledWorkstationDelaysNoSave_data();
    void stalledWorkstationDelaysNoSave();
    void workstationsInterleavedKeepOneChain();
    void linkingReadsNoLinkedRows();
};

void TestAuditJournal::init() {
    if (!TestHospital::postgresAvailable()) QSKIP("No PostgreSQL test server (run through test.sh)");
}

void TestAuditJournal::stalledWorkstationDelaysNoSave_data() {
    QTest::addColumn<bool>("holdingTheChain");
    QTest::newRow("save stopped before its commit") << false;
    QTest::newRow("checkpoint stopped holding the chain") << true;
}

// The first workstation stops inside its transaction; the second one's save must complete
// meanwhile. A save that waited for the first would run into the statement timeout and fail.
void TestAuditJournal::stalledWorkstationDelaysNoSave() {
    QFETCH(bool, holdingTheChain);
    TestHospital hospital(Backend::PostgreSQL);
    ward::test::AdmissionFixture stalledOne;
    ward::test::AdmissionFixture other;
    other.idNumber = u"A1002"_qs;
    other.hospitalNumber = u"H5002"_qs;
    ward::test::AddAdmission(hospital, stalledOne);
    ward::test::AddAdmission(hospital, other);

    Gate gate;
    std::atomic<std::thread::id> stalled;
    ward::admission::AdmissionWriter::observeSteps([&](const char* step) {
        if (std::this_thread::get_id() == stalled.load() && QByteArray(step) == "commit") gate.arrive();
    });
    QString stalledError;
    std::thread first([&] {
        stalled = std::this_thread::get_id();
        try {
            auto connection = hospital.openSecondConnection();
            if (holdingTheChain) {
                // What hospital-db audit checkpoint does: its row linked within its transaction.
                ward::Transaction transaction(*connection);
                ward::audit::Append(*connection, {QString(), Action::CheckpointWritten, QString(), u"to a file"_qs});
                ward::audit::LinkAllNow(*connection);
                gate.arrive();
                transaction.commit();
            } else {
                ward::admission::AdmissionWriter(*connection, courseSave(stalledOne, u"first"_qs)).write();
            }
        } catch (const ward::Error& error) {
            stalledError = error.description();
            gate.arrive(false);
        }
    });
    auto release = qScopeGuard([&] {
        gate.open();
        first.join();
    });
    gate.waitForArrival();
    QVERIFY2(stalledError.isEmpty(), qPrintable(stalledError));

    auto second = hospital.openSecondConnection();
    second->configureSession(u"SET statement_timeout = '20s'"_qs);
    try {
        ward::admission::AdmissionWriter(*second, courseSave(other, u"second"_qs)).write();
    } catch (const ward::Error& error) {
        QFAIL(qPrintable(u"The save waited for the stalled workstation: "_qs + error.description()));
    }
    QCOMPARE(hospital.count(u"SELECT count(*) FROM Station.tbNurseProfile WHERE IDNum = :i"_qs, {{u":i"_qs, other.idNumber}}), 1);
    if (holdingTheChain) {
        // Its row waits, committed, for the holder of the chain, who links it when it is done.
        QCOMPARE(linkedSaves(hospital, other.idNumber), 0);
        QCOMPARE(journaled(hospital), 1);
        // A verification meanwhile says what it could not check yet.
        const ward::audit::Verification meanwhile = ward::audit::Verify(hospital.connection());
        QCOMPARE(meanwhile.unlinkedRows, qint64(1));
        QVERIFY(!meanwhile.oldestUnlinked.isEmpty());
    } else {
        QCOMPARE(linkedSaves(hospital, other.idNumber), 1);
        QCOMPARE(journaled(hospital), 0); // the stalled row is not committed, so not seen
    }

    release.dismiss();
    gate.open();
    first.join();
    QVERIFY2(stalledError.isEmpty(), qPrintable(stalledError));
    QCOMPARE(journaled(hospital), 0);
    QCOMPARE(linkedSaves(hospital, other.idNumber), 1);
    if (!holdingTheChain) QCOMPARE(linkedSaves(hospital, stalledOne.idNumber), 1);
    const ward::audit::Verification result = ward::audit::Verify(hospital.connection());
    QVERIFY2(result.intact(), qPrintable(result.reason));
    QCOMPARE(result.rowsChecked, qint64(2));
}

// Workstations append in transactions that commit or roll back, alone or several at once, hold
// them open for a while, link, and link as the administrator's readers do, in random order.
void TestAuditJournal::workstationsInterleavedKeepOneChain() {
    constexpr int kWorkstations = 6;
    constexpr int kRounds = 50;
    const quint32 runSeed = ward::test::TestSeed();
    const QByteArray replay = "WARD_TEST_SEED=" + QByteArray::number(runSeed);
    TestHospital hospital(Backend::PostgreSQL);
    // Linking slowed down, so that rows commit while another workstation links, again and again.
    hospital.connection().execute(u"CREATE FUNCTION Audit.slow_link() RETURNS trigger LANGUAGE plpgsql AS"
                                  " $$ BEGIN PERFORM pg_sleep(0.001); RETURN NULL; END $$"_qs);
    hospital.connection().execute(u"CREATE TRIGGER slow_link AFTER INSERT ON Audit.tbAuditTrail FOR EACH ROW"
                                  " EXECUTE FUNCTION Audit.slow_link()"_qs);

    std::mutex mutex;
    std::set<QString> committed;
    std::set<QString> rolledBack;
    QStringList errors;
    std::atomic<int> started = 0;
    std::atomic<int> finished = 0;
    std::vector<std::thread> workstations;
    for (int w = 0; w < kWorkstations; ++w) {
        workstations.emplace_back([&, w] {
            QRandomGenerator random(runSeed + quint32(w));
            std::unique_ptr<ward::DbConnection> connection;
            {
                std::lock_guard lock(mutex);
                connection = hospital.openSecondConnection();
            }
            connection->setCommandTimeout(60);
            ++started;
            while (started.load() < kWorkstations) std::this_thread::yield();
            const auto pause = [&random] {
                if (random.bounded(2)) std::this_thread::sleep_for(std::chrono::microseconds(random.bounded(3000)));
            };
            for (int round = 0; round < kRounds; ++round) {
                QStringList tags;
                const auto append = [&] {
                    const QString tag = u"w%1 r%2 #%3"_qs.arg(w).arg(round).arg(tags.size());
                    ward::audit::Append(*connection, {u"N%1"_qs.arg(w), Action::AdmissionViewed, u"A%1"_qs.arg(round % 5), tag});
                    tags << tag;
                };
                bool commits = true;
                try {
                    const quint32 choice = random.bounded(10);
                    if (choice < 6 || choice == 9) {
                        ward::Transaction transaction(*connection);
                        for (quint32 n = 1 + random.bounded(3); n > 0; --n) {
                            append();
                            pause();
                        }
                        if (choice == 9) ward::audit::LinkAllNow(*connection); // a checkpoint's transaction
                        pause();
                        commits = random.bounded(4) != 0;
                        if (commits) transaction.commit();
                        else transaction.rollback();
                    } else if (choice < 8) {
                        ward::Transaction transaction(*connection);
                        append();
                        transaction.commit();
                    } else {
                        ward::audit::LinkAllNow(*connection);
                    }
                } catch (const ward::Error& error) {
                    std::lock_guard lock(mutex);
                    errors << error.description();
                    break;
                }
                std::lock_guard lock(mutex);
                for (const QString& tag : tags) (commits ? committed : rolledBack).insert(tag);
            }
            // The last rows all at once: no later action of anyone links what these leave behind.
            ++finished;
            while (finished.load() < kWorkstations) std::this_thread::yield();
            try {
                const QString tag = u"w%1 last"_qs.arg(w);
                ward::audit::AppendOnItsOwn(*connection, {u"N%1"_qs.arg(w), Action::SignIn, QString(), tag});
                std::lock_guard lock(mutex);
                committed.insert(tag);
            } catch (const ward::Error& error) {
                std::lock_guard lock(mutex);
                errors << error.description();
            }
        });
    }
    for (std::thread& workstation : workstations) workstation.join();
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'\n') + u' ' + QString::fromLatin1(replay)));

    // Nobody links now: the workstations' own linking left nothing behind.
    QVERIFY2(journaled(hospital) == 0, replay);
    const ward::audit::Verification result = ward::audit::Verify(hospital.connection());
    QVERIFY2(result.intact(), qPrintable(result.reason + u' ' + QString::fromLatin1(replay)));
    QVERIFY2(result.rowsChecked == qint64(committed.size()), replay);
    std::multiset<QString> linked;
    for (const ward::audit::Row& row : ward::audit::ReadRows(hospital.connection(), {})) linked.insert(row.details);
    QVERIFY2(linked == std::multiset<QString>(committed.begin(), committed.end()), replay);
    QVERIFY2(!rolledBack.empty() && committed.size() > size_t(kWorkstations * kRounds / 2), replay);
}

// Every linked row stays in the journal's pages, deleted, until the table is vacuumed: minutes of
// a busy hospital's rows. The linker finds the waiting rows through its index, never by reading
// the table, whether or not there are any.
void TestAuditJournal::linkingReadsNoLinkedRows() {
    TestHospital hospital(Backend::PostgreSQL);
    ward::DbConnection& connection = hospital.connection();
    for (int i = 0; i < 50; ++i) ward::audit::AppendOnItsOwn(connection, {u"N0001"_qs, Action::AdmissionViewed, u"A1001"_qs, QString()});
    QCOMPARE(ward::audit::Unlinked(connection).rows, 0);

    // The counts of this session not yet reported, which stay put inside a transaction.
    const auto scans = [&connection] {
        ward::Statement counts(connection, u"SELECT seq_scan, idx_scan FROM pg_stat_xact_user_tables"
                                           " WHERE relid = 'audit.tbauditjournal'::regclass"_qs);
        return counts.exec().next() ? std::pair{counts.value(0).toLongLong(), counts.value(1).toLongLong()}
                                    : std::pair{-1LL, -1LL};
    };
    ward::Transaction transaction(connection);
    const auto before = scans();
    ward::audit::Append(connection, {u"N0001"_qs, Action::AdmissionViewed, u"A1001"_qs, QString()});
    ward::Statement(connection, u"SELECT Audit.link_journal(false)"_qs).exec();
    ward::Statement(connection, u"SELECT Audit.link_journal(false)"_qs).exec(); // nothing left
    const auto after = scans();
    QCOMPARE(after.first, before.first);
    QVERIFY2(after.second >= before.second + 2, qPrintable(QStringLiteral("%1 -> %2").arg(before.second).arg(after.second)));
    transaction.commit();
    QCOMPARE(ward::audit::Unlinked(connection).rows, 0);
}

QTEST_GUILESS_MAIN(TestAuditJournal)
#include "tst_auditjournal.moc"
