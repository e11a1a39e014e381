// The hospital's database server fails over while a nurse has typed an admission record: a
// primary and a streaming standby on loopback, each commit on both (synchronous replication), the
// workstation's settings naming both hosts. The primary dies at once and the standby is promoted;
// Save then stores the typed entries once on the new primary, where every save committed before
// is found too, without signing in again.

#include "admission/frmadmissionrecord.h"
#include "admissiontestkit.h"
#include "privatepgserver.h"
#include "testsession.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>
#include <memory>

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

void TestFailover::typeRecord(ward::admission::frmAdmissionRecord& window, const AdmissionFixture& admission,
                              const QString& complaint) {
    QLineEdit* id = ward::test::EnterAdmissionNumber(window, admission.idNumber);
    QVERIFY(id->isReadOnly());
    Control<QPlainTextEdit>(window, u"txtADMDiagnosis"_qs)->setPlainText(u"Pneumonia, right lower lobe"_qs);
    Control<QPlainTextEdit>(window, u"txtChiefComplaints"_qs)->setPlainText(complaint);
    Control<QLineEdit>(window, u"txtPulserate"_qs)->setText(u"88"_qs);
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

QTEST_MAIN(TestFailover)
#include "tst_failover.moc"
