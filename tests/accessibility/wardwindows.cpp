/*
 * Lists each window the accessibility tests open, each paired with a row name and a factory that
 * builds it from a TestHospital. The make template serves windows whose constructor arguments are
 * known in advance; the sign-in and patient-search entries use their own lambdas because they need
 * a callback or the hospital's connection. Row names come from the name member, so each entry's
 * string becomes its test row's name.
 */
#include "wardwindows.h"

#include "admission/frmadmissionrecord.h"
#include "charts/frmvitalsignschart.h"
#include "diagram/frmanatomicaldiagram.h"
#include "hospital/frmpatientsearch.h"
#include "hospital/frmsignin.h"
#include "reports/frmchecklist.h"
#include "reports/frmreportviewer.h"
#include "startup/frmlog.h"

namespace ward::test {

namespace {
// Args are taken by value and the lambda copies them, so every call of the returned factory builds
// a new window from the same arguments. The hospital argument is ignored.
template <class Window, class... Args> std::function<std::unique_ptr<QWidget>(TestHospital&)> make(Args... args) {
    return [=](TestHospital&) -> std::unique_ptr<QWidget> { return std::make_unique<Window>(args...); };
}
} // namespace

QVector<WardWindow> WardWindows() {
    return {
        {"admission record", make<admission::frmAdmissionRecord>()},
        {"sign-in",
         [](TestHospital&) -> std::unique_ptr<QWidget> {
             // The sign-in window gets a callback that returns false for every pair of strings it
             // is given.
             return std::make_unique<hospital::frmSignIn>([](const QString&, const QString&) { return false; },
                                                          QStringLiteral("NS"));
         }},
        {"patient search",
         [](TestHospital& hospital) -> std::unique_ptr<QWidget> {
             // Only this entry uses its argument: the search window is built over the test
             // hospital's connection.
             return std::make_unique<hospital::frmPatientSearch>(hospital.connection());
         }},
        {"log", [](TestHospital&) { return std::unique_ptr<QWidget>(&frmLog::instance()); }},
        {"anatomical diagram", make<diagram::frmAnatomicalDiagram>()},
        {"report viewer", make<reports::frmReportViewer>()},
        {"discharge checklist", make<reports::frmCheckList>(QStringLiteral("A1001"))},
        {"vital-signs chart",
         make<charts::frmVitalSignsChart>(
             QVector<charts::VitalSignsReading>{{QDateTime(QDate(2026, 12, 1), QTime(8, 0)), QStringLiteral("120/80"),
                                                 QStringLiteral("36.8"), QStringLiteral("72"), QStringLiteral("18"),
                                                 QStringLiteral("98"), QStringLiteral("N1001"), false}},
             QStringLiteral("Vital Signs Chart"), QStringLiteral("A1001"))},
    };
}

} // namespace ward::test
