// The hospital's database server fails over while a nurse has typed an admission record: a
// primary and a streaming standby on loopback, each commit on both (synchronous replication), the
// workstation's settings naming both hosts. The primary dies at once and the standby is promoted;
// Save then stores the typed entries once on the new primary, where every save committed before
// is found too, without signing in again.
//
// Before that, the saving session is cut off in seeded random rounds: during its COMMIT (the
// standby stopped, so the commit waits for it; the primary has it and the workstation never hears)
// or at a random step before the COMMIT. The nurse is told whether the save landed, and each
// admission holds the typed entries exactly once.

#include "admission/admissionwriter.h"
#include "admission/frmadmissionrecord.h"
#include "admissiontestkit.h"
#include "db/statement.h"
#include "privatepgserver.h"
#include "testseed.h"
#include "testsession.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QtTest>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

using ward::test::AdmissionFixture;
using ward::test::Backend;
using ward::test::Control;
using ward::test::PrivatePgServer;
using ward::test::ScriptedMessageBoxes;
using ward::test::TestHospital;
using ward::test::TestSession;

class TestFailover : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void saveCutOffIsStoredOnceAndTheNurseToldWhetherItLanded();
    void saveAfterFailoverStoresTheEntriesOnceOnTheNewPrimary();

private:
    // Types an admission record into the window and leaves it unsaved.
    void typeRecord(ward::admission::frmAdmissionRecord& window, const AdmissionFixture& admission, const QString& complaint);

    std::unique_ptr<PrivatePgServer> m_primary;
    std::unique_ptr<PrivatePgServer> m_standby;
};

void TestFailover::initTestCase() {
    m_primary = std::make_unique<PrivatePgServer>();
    if (!m_primary->isReady()) QSKIP(qPrintable(u"No PostgreSQL server of the test's own: "_qs + m_primary->failure()));
    m_standby = std::make_unique<PrivatePgServer>(PrivatePgServer::StandbyOf{*m_primary});
    QVERIFY2(m_standby->isReady(), qPrintable(m_standby->failure()));
    // From now on a commit returns only once the standby has it.
    QVERIFY(m_primary->configure({u"synchronous_standby_names = '*'"_qs}));
    QVERIFY(m_primary->stop() && m_primary->start());

    const QString hosts = m_primary->settings().host + u',' + m_standby->settings().host;
    const QString ports = m_primary->settings().port + u',' + m_standby->settings().port;
    qputenv("WARD_TEST_PG_HOST", hosts.toUtf8());
    qputenv("WARD_TEST_PG_PORT", ports.toUtf8());
    qputenv("WARD_TEST_PG_USER", m_primary->settings().user.toUtf8());
    qputenv("WARD_TEST_PG_PASSWORD", m_primary->settings().password.toUtf8());
}

void TestFailover::cleanupTestCase() { ward::admission::AdmissionWriter::observeSteps({}); }

void TestFailover::typeRecord(ward::admission::frmAdmissionRecord& window, const AdmissionFixture& admission,
                              const QString& complaint) {
    QLineEdit* id = ward::test::EnterAdmissionNumber(window, admission.idNumber);
    QVERIFY(id->isReadOnly());
    Control<QPlainTextEdit>(window, u"txtADMDiagnosis"_qs)->setPlainText(u"Pneumonia, right lower lobe"_qs);
    Control<QPlainTextEdit>(window, u"txtChiefComplaints"_qs)->setPlainText(complaint);
    Control<QLineEdit>(window, u"txtPulserate"_qs)->setText(u"88"_qs);
    Control<QPlainTextEdit>(window, u"txtBriefHistory"_qs)->setPlainText(u"Fever for three days"_qs);
}

void TestFailover::saveAfterFailoverStoresTheEntriesOnceOnTheNewPrimary() {
    TestHospital hospital(Backend::PostgreSQL);
    QCOMPARE(hospital.scalar(u"SELECT sync_state FROM pg_stat_replication"_qs), u"sync"_qs);
    TestSession session(hospital);
    ScriptedMessageBoxes boxes;
    AdmissionFixture before;
    AdmissionFixture after;
    after.idNumber = u"A1002"_qs;
    after.hospitalNumber = u"H5002"_qs;
    after.room = u"R205"_qs;
    ward::test::AddAdmission(hospital, before);
    ward::test::AddAdmission(hospital, after);
    ward::admission::frmAdmissionRecord window;
    QVERIFY(ward::test::ShowForSaving(window));
    auto save = [&window] { Control<QPushButton>(window, u"cmdOption(0)"_qs)->click(); };

    typeRecord(window, before, u"Saved before the failover"_qs);
    save();
    QVERIFY2(boxes.texts().isEmpty(), qPrintable(boxes.texts().join(u'\n')));
    typeRecord(window, after, u"Typed before the failover, saved after it"_qs);

    QVERIFY2(m_primary->stopImmediately(), qPrintable(m_primary->failure()));
    QVERIFY2(m_standby->promote(), qPrintable(m_standby->failure()));
    save();

    QVERIFY2(boxes.texts().isEmpty(), qPrintable(boxes.texts().join(u'\n')));
    QCOMPARE(hospital.scalar(u"SELECT inet_server_port()"_qs), m_standby->settings().port);
    QCOMPARE(hospital.scalar(u"SELECT pg_is_in_recovery()::text"_qs), u"false"_qs);
    for (const auto& [admission, complaint] : {std::pair{before, u"Saved before the failover"_qs},
                                               std::pair{after, u"Typed before the failover, saved after it"_qs}}) {
        const QVariantHash key{{u":i"_qs, admission.idNumber}};
        QCOMPARE(hospital.scalar(u"SELECT ChiefComplaint FROM Patient_Data.tbPatientHistory WHERE IDNum = :i"_qs, key), complaint);
        QCOMPARE(hospital.count(u"SELECT count(*) FROM Station.tbNurseVitalSigns WHERE IDnum = :i"_qs, key), 1);
        QCOMPARE(hospital.count(u"SELECT count(*) FROM Station.tbNurseProfile WHERE IDNum = :i"_qs, key), 1);
    }
}

namespace {

const QString kLanded = u"The save reached the database before the connection was lost."_qs;
const QString kNotLanded = u"The save did not reach the database; your entries are still here \u2014 press Save again."_qs;

// Ends the server session `pid` from a connection of its own and waits until it is gone.
void Terminate(ward::DbConnection& killer, const QString& pid) {
    ward::Statement(killer, u"SELECT pg_terminate_backend(:pid, 10000)"_qs).bind(u":pid"_qs, pid.toInt()).exec();
}

// On a thread with a connection of its own: cuts the session `pid` off once its COMMIT waits for
// the (stopped) standby.
class CommitCutter {
public:
    using Cut = std::function<void(ward::DbConnection& other)>;
    CommitCutter(TestHospital& hospital, const QString& pid, Cut cut)
        : m_other(hospital.openSecondConnection()), m_thread([this, pid, cut] { run(pid, cut); }) {}
    ~CommitCutter() { finish(); }
    // Whether the session was cut off; waits for the thread first.
    bool finish() {
        if (m_thread.joinable())
            m_thread.join();
        return m_cut;
    }

private:
    void run(const QString& pid, const Cut& cut) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < giveUp) {
            ward::Statement waiting(*m_other, u"SELECT count(*) FROM pg_stat_activity WHERE pid = :pid AND "
                                               u"wait_event = 'SyncRep'"_qs);
            waiting.bind(u":pid"_qs, pid.toInt()).exec();
            if (waiting.next() && waiting.value(0).toInt() == 1) {
                cut(*m_other);
                m_cut = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    std::unique_ptr<ward::DbConnection> m_other;
    bool m_cut = false;
    std::thread m_thread;
};

} // namespace

void TestFailover::saveCutOffIsStoredOnceAndTheNurseToldWhetherItLanded() {
    const quint32 seed = ward::test::TestSeed();
    qInfo("seed %u (replay with WARD_TEST_SEED=%u)", seed, seed);
    QRandomGenerator random(seed);
    const QStringList stepsBeforeCommit{u"locked"_qs, u"compared"_qs, u"vital signs"_qs, u"nurse profile"_qs,
                                        u"patient history"_qs, u"commit"_qs};

    TestHospital hospital(Backend::PostgreSQL);
    TestSession session(hospital);
    ScriptedMessageBoxes boxes;
    std::unique_ptr<ward::DbConnection> killer = hospital.openSecondConnection();
    ward::admission::frmAdmissionRecord window;
    QVERIFY(ward::test::ShowForSaving(window));
    auto save = [&window] { Control<QPushButton>(window, u"cmdOption(0)"_qs)->click(); };
    QString cutAtStep;
    QString pid;
    ward::admission::AdmissionWriter::observeSteps([&](const char* step) {
        if (QLatin1String(step) != cutAtStep)
            return;
        cutAtStep.clear(); // the nurse's next Save goes through
        Terminate(*killer, pid);
    });

    // How the save is cut off: its session ended during the COMMIT, at a step before it, or the
    // whole server stopped during the COMMIT so that the outcome cannot be asked until it is back.
    enum class Cut { DuringCommit, BeforeCommit, ServerDownDuringCommit };
    constexpr int kRounds = 8;
    for (int round = 0; round < kRounds; ++round) {
        const auto cut = static_cast<Cut>(random.bounded(3));
        cutAtStep = cut == Cut::BeforeCommit ? stepsBeforeCommit.at(random.bounded(stepsBeforeCommit.size())) : QString();
        const bool editedSince = cut == Cut::ServerDownDuringCommit && random.bounded(2) == 0;
        const QString where = u"seed %1, round %2, cut %3"_qs.arg(seed).arg(round).arg(
            cut == Cut::DuringCommit     ? u"during COMMIT"_qs
            : cut == Cut::BeforeCommit ? u"at step "_qs + cutAtStep
                                       : u"by the server stopping during COMMIT"_qs + (editedSince ? u", edited since"_qs : u""_qs));
        qInfo("%s", qPrintable(where));
        AdmissionFixture admission;
        admission.idNumber = u"B%1"_qs.arg(3000 + round);
        admission.hospitalNumber = u"H%1"_qs.arg(7000 + round);
        ward::test::AddAdmission(hospital, admission);
        const QString complaint = u"Cut off in round %1"_qs.arg(round);
        typeRecord(window, admission, complaint);
        pid = hospital.scalar(u"SELECT pg_backend_pid()::text"_qs);
        boxes.clear();

        if (cut == Cut::BeforeCommit) {
            save();
            QCOMPARE(boxes.texts(), QStringList{kNotLanded});
            QVERIFY2(Control<QLineEdit>(window, u"txtID"_qs)->isReadOnly(), qPrintable(where));
            QCOMPARE(Control<QPlainTextEdit>(window, u"txtChiefComplaints"_qs)->toPlainText(), complaint);
            QCOMPARE(hospital.count(u"SELECT count(*) FROM Patient_Data.tbPatientHistory WHERE IDNum = :i"_qs,
                                    {{u":i"_qs, admission.idNumber}}),
                     0);
            boxes.clear();
            save();
            QVERIFY2(boxes.texts().isEmpty(), qPrintable(where + u": "_qs + boxes.texts().join(u'\n')));
        } else {
            QVERIFY2(m_standby->stop(), qPrintable(m_standby->failure()));
            {
                // Every later commit waits for the standby, the test's own clean-up too.
                auto restartServers = qScopeGuard([this] {
                    m_primary->start();
                    m_standby->start();
                });
                CommitCutter cutter(hospital, pid, [&](ward::DbConnection& other) {
                    if (cut == Cut::DuringCommit)
                        Terminate(other, pid);
                    else
                        m_primary->stop();
                });
                save();
                QVERIFY2(cutter.finish(), qPrintable(where));
                if (cut == Cut::ServerDownDuringCommit) {
                    // Not known yet: nothing is claimed, the entries stay, and Save asks again.
                    QCOMPARE(boxes.texts().size(), 1);
                    QVERIFY2(boxes.texts().first().startsWith(u"The connection to the hospital database was lost "
                                                              u"while saving, and whether the save reached the "
                                                              u"database cannot be found out yet"_qs),
                             qPrintable(boxes.texts().first()));
                    QVERIFY2(Control<QLineEdit>(window, u"txtID"_qs)->isReadOnly(), qPrintable(where));
                    QCOMPARE(Control<QPlainTextEdit>(window, u"txtChiefComplaints"_qs)->toPlainText(), complaint);
                    if (editedSince)
                        Control<QPlainTextEdit>(window, u"txtSkin"_qs)->setPlainText(u"warm, dry"_qs);
                }
            }
            if (cut == Cut::ServerDownDuringCommit) {
                boxes.clear();
                save();
            }
            QCOMPARE(boxes.texts(), QStringList{kLanded});
            // As after any save: the window is ready for the next admission.
            QVERIFY2(!Control<QLineEdit>(window, u"txtID"_qs)->isReadOnly(), qPrintable(where));
        }

        const QVariantHash key{{u":i"_qs, admission.idNumber}};
        QVERIFY2(hospital.scalar(u"SELECT ChiefComplaint FROM Patient_Data.tbPatientHistory WHERE IDNum = :i"_qs, key) ==
                     complaint,
                 qPrintable(where));
        QVERIFY2(hospital.count(u"SELECT count(*) FROM Station.tbNurseVitalSigns WHERE IDnum = :i AND PulseRate = '88'"_qs,
                                key) == 1,
                 qPrintable(where));
        QVERIFY2(hospital.count(u"SELECT count(*) FROM Station.tbNurseVitalSigns WHERE IDnum = :i"_qs, key) == 1,
                 qPrintable(where));
        QVERIFY2(hospital.scalar(u"SELECT HospNum || ' / ' || BriefHistory FROM Station.tbNurseProfile WHERE IDNum = :i"_qs,
                                 key) == admission.hospitalNumber + u" / Fever for three days"_qs,
                 qPrintable(where));
        QVERIFY2(hospital.count(u"SELECT count(*) FROM Station.tbNurseProfile WHERE IDNum = :i"_qs, key) == 1,
                 qPrintable(where));
        QVERIFY2(hospital.scalar(u"SELECT coalesce(PESkin, '') FROM Station.tbNurseProfile WHERE IDNum = :i"_qs, key) ==
                     (editedSince ? u"warm, dry"_qs : u""_qs),
                 qPrintable(where));
        // One save stored, and a second one only for what was typed after the first.
        QVERIFY2(hospital.count(u"SELECT count(*) FROM Audit.tbAuditTrail WHERE IDNum = :i AND Action = 'admission saved'"_qs,
                                key) == (editedSince ? 2 : 1),
                 qPrintable(where));
    }
    QCOMPARE(hospital.scalar(u"SELECT sync_state FROM pg_stat_replication"_qs), u"sync"_qs);
}

QTEST_MAIN(TestFailover)
#include "tst_failover.moc"
