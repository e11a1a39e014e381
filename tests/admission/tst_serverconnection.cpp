// The hospital database server goes away while a nurse has typed an admission record. When the
// server ended the idle session (it was restarted, or an administrator ended it) Save simply
// stores the entries on a new session. When the server is still down, Save says in plain words
// that the connection was lost and that the entries are kept, and the next Save after the server
// is back stores them, without signing in again. When the server stops in the middle of a save,
// Save says it cannot yet be found out whether the save was stored, and the next Save, once the
// server is back, asks first and stores the entries once. The server is one of the test's own, so
// it can be stopped and started.

#include "admission/admissionwriter.h"
#include "admission/frmadmissionrecord.h"
#include "admissiontestkit.h"
#include "db/statement.h"
#include "privatepgserver.h"
#include "testsession.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>
#include <memory>

using ward::test::AdmissionFixture;
using ward::test::Backend;
using ward::test::Control;
using ward::test::ScriptedMessageBoxes;
using ward::test::TestHospital;
using ward::test::TestSession;

class TestServerConnection : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void entriesAreStoredOnceTheServerIsBack_data();
    void entriesAreStoredOnceTheServerIsBack();

private:
    std::unique_ptr<ward::test::PrivatePgServer> server;
};

void TestServerConnection::initTestCase() {
    server = std::make_unique<ward::test::PrivatePgServer>();
    if (!server->isReady()) QSKIP(qPrintable(u"No PostgreSQL server of the test's own: "_qs + server->failure()));
    // Every test hospital of this program lives on that server.
    qputenv("WARD_TEST_PG_HOST", server->settings().host.toUtf8());
    qputenv("WARD_TEST_PG_PORT", server->settings().port.toUtf8());
    qputenv("WARD_TEST_PG_USER", server->settings().user.toUtf8());
    qputenv("WARD_TEST_PG_PASSWORD", server->settings().password.toUtf8());
}

void TestServerConnection::entriesAreStoredOnceTheServerIsBack_data() {
    QTest::addColumn<QString>("outage");
    QTest::newRow("the program's session ended by the server") << u"terminated"_qs;
    QTest::newRow("server restarted") << u"restarted"_qs;
    QTest::newRow("server still down at the first save") << u"down"_qs;
    QTest::newRow("server stopped in the middle of the save") << u"stopped while saving"_qs;
}

void TestServerConnection::entriesAreStoredOnceTheServerIsBack() {
    QFETCH(QString, outage);
    TestHospital hospital(Backend::PostgreSQL);
    TestSession session(hospital);
    ScriptedMessageBoxes boxes;
    const AdmissionFixture admission;
    ward::test::AddAdmission(hospital, admission);
    ward::admission::frmAdmissionRecord window;
    QVERIFY(ward::test::ShowForSaving(window));
    QLineEdit* id = ward::test::EnterAdmissionNumber(window, admission.idNumber);
    QVERIFY(id->isReadOnly());
    Control<QPlainTextEdit>(window, u"txtADMDiagnosis"_qs)->setPlainText(u"Pneumonia, right lower lobe"_qs);
    Control<QPlainTextEdit>(window, u"txtChiefComplaints"_qs)->setPlainText(u"Cough for three days"_qs);
    Control<QPlainTextEdit>(window, u"txtSkin"_qs)->setPlainText(u"warm, dry"_qs);
    Control<QLineEdit>(window, u"txtPulserate"_qs)->setText(u"88"_qs);
    const int program = hospital.count(u"SELECT pg_backend_pid()"_qs);
    boxes.clear();

    if (outage == u"terminated") {
        auto other = hospital.openSecondConnection();
        ward::Statement(*other, u"SELECT pg_terminate_backend(:pid, 5000)"_qs).bind(u":pid"_qs, program).exec();
    } else if (outage != u"stopped while saving") {
        QVERIFY2(server->stop(), qPrintable(server->failure()));
        if (outage == u"restarted") QVERIFY2(server->start(), qPrintable(server->failure()));
    }
    auto save = [&window] { Control<QPushButton>(window, u"cmdOption(0)"_qs)->click(); };

    if (outage == u"stopped while saving") {
        bool stopped = false;
        ward::admission::AdmissionWriter::observeSteps([&](const char* step) {
            if (!stopped && QLatin1String(step) == u"nurse profile")
                stopped = server->stop();
        });
        save();
        ward::admission::AdmissionWriter::observeSteps({});
        QVERIFY(stopped);
        QCOMPARE(boxes.texts().size(), 1);
        QVERIFY2(boxes.texts().first().startsWith(u"The connection to the hospital database was lost while saving, "
                                                  u"and whether the save reached the database cannot be found out "
                                                  u"yet"_qs),
                 qPrintable(boxes.texts().first()));
        QVERIFY(id->isReadOnly());
        QCOMPARE(Control<QPlainTextEdit>(window, u"txtChiefComplaints"_qs)->toPlainText(), u"Cough for three days"_qs);
        QVERIFY2(server->start(), qPrintable(server->failure()));
    }
    if (outage == u"down") {
        for (int attempt = 0; attempt < 2; ++attempt) {
            boxes.clear();
            save();
            QCOMPARE(boxes.texts().size(), 1);
            QVERIFY2(boxes.texts().first().startsWith(u"The connection to the hospital database was lost"_qs) &&
                         boxes.texts().first().contains(u"cannot be opened again yet"_qs) &&
                         boxes.texts().first().contains(u"entries are kept"_qs),
                     qPrintable(boxes.texts().first()));
        }
        // Nothing was stored and the entries are still on screen.
        QVERIFY(id->isReadOnly());
        QCOMPARE(Control<QPlainTextEdit>(window, u"txtChiefComplaints"_qs)->toPlainText(), u"Cough for three days"_qs);
        QCOMPARE(Control<QLineEdit>(window, u"txtPulserate"_qs)->text(), u"88"_qs);
        QVERIFY2(server->start(), qPrintable(server->failure()));
    }

    boxes.clear();
    save();
    QVERIFY2(boxes.texts().isEmpty(), qPrintable(boxes.texts().join(u'\n')));
    QVERIFY(!id->isReadOnly()); // saved, and the window is ready for the next patient
    const QVariantHash key{{u":i"_qs, admission.idNumber}};
    QCOMPARE(hospital.scalar(u"SELECT AdmDiagnosis || '|' || ChiefComplaint FROM Patient_Data.tbPatientHistory WHERE IDNum = :i"_qs, key),
             u"Pneumonia, right lower lobe|Cough for three days"_qs);
    QCOMPARE(hospital.scalar(u"SELECT PESkin FROM Station.tbNurseProfile WHERE IDNum = :i"_qs, key), u"warm, dry"_qs);
    QCOMPARE(hospital.scalar(u"SELECT PulseRate FROM Station.tbNurseVitalSigns WHERE IDnum = :i"_qs, key), u"88"_qs);
    QCOMPARE(hospital.count(u"SELECT count(*) FROM Station.tbNurseVitalSigns WHERE IDnum = :i"_qs, key), 1);
    QCOMPARE(hospital.count(u"SELECT count(*) FROM Audit.tbAuditTrail WHERE IDNum = :i AND Action = 'admission saved'"_qs, key), 1);
    QVERIFY(hospital.count(u"SELECT pg_backend_pid()"_qs) != program);
}

QTEST_MAIN(TestServerConnection)
#include "tst_serverconnection.moc"
