// Opens the windows that the AT-SPI walk reads, each in a state worth reading: the admission record
// with a patient loaded and the vital-signs history shown, the sign-in window, the anatomical
// diagram, the report preview and the vital-signs chart. Prints "ready" once they are all shown
// and runs until it is ended (at most ten minutes).
#include "../../admission/admissiontestkit.h"
#include "admission/frmadmissionrecord.h"
#include "charts/frmvitalsignschart.h"
#include "diagram/frmanatomicaldiagram.h"
#include "hospital/frmsignin.h"
#include "reports/frmreportviewer.h"
#include "testhospital.h"
#include "testsession.h"

#include <QApplication>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

using namespace ward;
using namespace ward::test;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ward-atspi-windows"));
    // HOME points at a temporary folder, and test mode redirects the standard paths, so nothing
    // the windows write lands in the real home.
    QTemporaryDir home;
    if (!home.isValid()) return 1;
    qputenv("HOME", home.path().toUtf8());
    QStandardPaths::setTestModeEnabled(true);

    TestHospital hospital(Backend::SQLite);
    const AdmissionFixture patient;
    AddAdmission(hospital, patient);
    // Two readings for the same patient; the second pair is one that the history grid describes as
    // out of range.
    const QPair<QString, QString> readings[] = {{QStringLiteral("120/80"), QStringLiteral("36.8")},
                                                {QStringLiteral("210/80"), QStringLiteral("41.5")}};
    // Each pair is bound as :bp and :t; the timestamp goes through the connection's dialect so it
    // is stored in the form the backend expects.
    for (const auto& [bp, temperature] : readings)
        hospital.exec(QStringLiteral("INSERT INTO Station.tbNurseVitalSigns (IDNum, TransDate, BP, Temperature, "
                                     "Ninitial, Marker) VALUES (:id, :when, :bp, :t, 'N1001', 0)"),
                      {{QStringLiteral(":id"), patient.idNumber},
                       {QStringLiteral(":when"), hospital.connection().dialect().dateTimeValue(
                                                     QDateTime(QDate(2026, 12, 1), QTime(8, 0)))},
                       {QStringLiteral(":bp"), bp},
                       {QStringLiteral(":t"), temperature}});
    TestSession session(hospital);
    // Collects the texts of message boxes raised while the windows open; it is checked once they
    // are all shown.
    ScriptedMessageBoxes boxes;

    admission::frmAdmissionRecord record;
    record.show();
    EnterAdmissionNumber(record, patient.idNumber);
    // The click brings up the vital-signs history for the patient just entered, so the walk can
    // read its grid.
    record.findChild<QPushButton*>(QStringLiteral("cmdVitalsHist"))->click();

    // The sign-in check refuses every code and password.
    hospital::frmSignIn signIn([](const QString&, const QString&) { return false; }, QStringLiteral("NS"));
    signIn.show();

    diagram::frmAnatomicalDiagram diagram;
    // The diagram is given the same patient's identity and hospital numbers as the record.
    diagram.strIDNum = patient.idNumber;
    diagram.HospNum = patient.hospitalNumber;
    diagram.show();

    reports::frmReportViewer preview;
    preview.setWindowTitle(QStringLiteral("Admission Record"));
    preview.show();

    // The chart takes its readings directly; the second one repeats the out-of-range pair stored
    // above.
    charts::frmVitalSignsChart chart(
        {{QDateTime(QDate(2026, 12, 1), QTime(8, 0)), QStringLiteral("120/80"), QStringLiteral("36.8"),
          QStringLiteral("72"), QStringLiteral("18"), QStringLiteral("98"), QStringLiteral("N1001"), false},
         {QDateTime(QDate(2026, 12, 1), QTime(12, 0)), QStringLiteral("210/80"), QStringLiteral("41.5"),
          QStringLiteral("80"), QStringLiteral("20"), QStringLiteral("97"), QStringLiteral("N1001"), false}},
        QStringLiteral("Vital Signs Chart"), patient.idNumber);
    chart.show();

    // Any message means a window opened in an error state, so the program exits with 1 before
    // announcing it is ready.
    if (!boxes.texts().isEmpty()) {
        std::fprintf(stderr, "unexpected message: %s\n", qPrintable(boxes.texts().join(u'\n')));
        return 1;
    }
    // Queued with zero delay, this runs only once the event loop has started; the flush sends
    // "ready" at once even when stdout is buffered.
    QTimer::singleShot(0, [] {
        std::puts("ready");
        std::fflush(stdout);
    });
    // 600000 ms is 10 × 60 × 1000, so the program ends on its own if nothing stops it sooner.
    QTimer::singleShot(600000, &app, &QCoreApplication::quit);
    return QApplication::exec();
}
