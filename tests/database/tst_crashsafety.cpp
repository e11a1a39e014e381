// A save writes into two database files. When the workstation's process dies in the middle of
// saves (power cut, killed program), each save must be found wholly or not at all afterwards.
//
// The test runs itself a second time as a writer ("--writer FOLDER FIRST"), which saves one
// vital-signs row into Station and one patient-history row into Patient_Data per transaction
// and reports each commit; the test kills it with SIGKILL at varying points.

#include "db/statement.h"
#include "db/transaction.h"
#include "hospital/database/hospitaldatabase.h"
#include "testhospital.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <csignal>
#include <cstdio>

using ward::test::Backend;
using ward::test::TestHospital;

namespace {

int runWriter(const QString& folder, int first) {
    ward::hospital::DatabaseSettings settings;
    settings.backend = u"sqlite"_qs;
    settings.dataFolder = folder;
    auto connection = ward::hospital::OpenHospitalConnection(settings, u"writer"_qs);
    const QString vitals = connection->dialect().table(u"Station"_qs, u"tbNurseVitalSigns"_qs);
    const QString history = connection->dialect().table(u"Patient_Data"_qs, u"tbPatientHistory"_qs);
    const QString filler(400, u'x'); // rows big enough that a commit touches several pages
    for (int n = first;; ++n) {
        const QString idnum = QString::number(n);
        ward::Transaction transaction(*connection);
        ward::Statement(*connection, QStringLiteral("INSERT INTO %1 (IDNum, Remarks, Marker) VALUES (:id, :r, 0)").arg(vitals))
            .bind(u":id"_qs, idnum)
            .bind(u":r"_qs, filler)
            .exec();
        ward::Statement(*connection, QStringLiteral("INSERT INTO %1 (IDNum, CourseWard) VALUES (:id, :c)").arg(history))
            .bind(u":id"_qs, idnum)
            .bind(u":c"_qs, filler)
            .exec();
        transaction.commit();
        std::printf("%d\n", n);
        std::fflush(stdout);
    }
}

} // namespace

class TestCrashSafety : public QObject {
    Q_OBJECT

private slots:
    void killedWriterLeavesWholeSaves();
};

void TestCrashSafety::killedWriterLeavesWholeSaves() {
    TestHospital hospital(Backend::SQLite);
    const QString folder = hospital.settings().dataFolder;
    QRandomGenerator random(7);
    int lastReported = 0;

    for (int round = 0; round < 6; ++round) {
        QProcess writer;
        writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        writer.start(QCoreApplication::applicationFilePath(),
                     {u"--writer"_qs, folder, QString::number(lastReported + 1)});
        QVERIFY(writer.waitForStarted());
        QByteArray output;
        const int target = lastReported + 10 + static_cast<int>(random.bounded(60));
        const auto reported = [&] {
            output += writer.readAllStandardOutput();
            const QList<QByteArray> lines = output.split('\n');
            // The last piece may be a half-written line; the one before it is complete.
            return lines.size() >= 2 ? lines.at(lines.size() - 2).toInt() : 0;
        };
        QTRY_VERIFY_WITH_TIMEOUT(reported() >= target || writer.state() == QProcess::NotRunning, 60000);
        QVERIFY2(writer.state() == QProcess::Running, "the writer stopped on its own");
        ::kill(static_cast<pid_t>(writer.processId()), SIGKILL);
        QVERIFY(writer.waitForFinished(10000));
        QCOMPARE(writer.exitStatus(), QProcess::CrashExit);
        const int confirmed = reported();
        QVERIFY(confirmed >= lastReported);

        // Every confirmed save is there in both files; the one in flight is wholly there or absent.
        const QString vitals = hospital.connection().dialect().table(u"Station"_qs, u"tbNurseVitalSigns"_qs);
        const QString history = hospital.connection().dialect().table(u"Patient_Data"_qs, u"tbPatientHistory"_qs);
        const int inVitals = hospital.count(u"SELECT count(*) FROM "_qs + vitals);
        const int inHistory = hospital.count(u"SELECT count(*) FROM "_qs + history);
        QCOMPARE(inVitals, inHistory);
        QVERIFY2(inVitals == confirmed || inVitals == confirmed + 1,
                 qPrintable(QStringLiteral("%1 rows after %2 confirmed saves").arg(inVitals).arg(confirmed)));
        QCOMPARE(hospital.count(QStringLiteral("SELECT count(*) FROM %1 v LEFT JOIN %2 h ON h.IDNum = v.IDNum WHERE h.IDNum IS NULL")
                                    .arg(vitals, history)),
                 0);
        QCOMPARE(hospital.count(QStringLiteral("SELECT max(CAST(IDNum AS INTEGER)) FROM %1").arg(vitals)), inVitals);
        lastReported = inVitals;
    }
    for (const char* database : {"main", "Station", "Patient_Data"})
        QCOMPARE(hospital.scalar(QStringLiteral("PRAGMA %1.integrity_check").arg(database)), u"ok"_qs);
}

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], "--writer") == 0) return runWriter(QString::fromLocal8Bit(argv[2]), atoi(argv[3]));
    TestCrashSafety test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_crashsafety.moc"
