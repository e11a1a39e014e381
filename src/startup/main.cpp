#include "admission/frmadmissionrecord.h"
#include "audit/sessionaudit.h"
#include "hospital/database/hospitaldatabase.h"
#include "hospital/database/hospitalsettings.h"
#include "hospital/registercomponents.h"
#include "hospital/reportlogon.h"
#include "reportengine/reportdata.h"
#include "reports/reportrunner.h"
#include "security/draftkeys.h"
#include "security/draftstore.h"
#include "security/workstationlock.h"
#include "startup/commandline.h"
#include "startup/errorlog.h"
#include "startup/messagebox.h"
#include "startup/modpublic.h"
#include "startup/passwordaccepted.h"
#include "startup/printservice.h"
#include "startup/shortcutclicks.h"
#include "startup/toplevelerror.h"

#include <QCoreApplication>
#include <QFont>
#include <QWidget>
#include <algorithm>

namespace {

// The windows name the fonts of the hospital's workstations; these installed families measure
// alike, and naming them once here spares Qt a slow search for fonts that are not installed.
void mapFontFamilies() {
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitutions(QStringLiteral("Consolas"),
                               {QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans Mono")});
}

QWidget* createAdmissionRecordWindow() {
    auto* window = new ward::admission::frmAdmissionRecord;
    window->setAttribute(Qt::WA_DeleteOnClose);
    return window;
}

// Report tables log on with the session's server, database and password; the hospital's
// connection code opens them (the report engine makes them read-only).
void connectReportsToTheHospital() {
    using namespace ward;
    reportengine::ReportConnections::setOpener([](const reportengine::TableLogon& logon, const QString& name) {
        const hospital::DatabaseSettings settings = hospital::LogonSettings(
            hospital::HospitalSettings::database(), logon.server, logon.database, logon.userId, logon.password);
        return hospital::OpenHospitalConnection(settings, name);
    });
    reports::SetReportLogonUserSource([] { return hospital::HospitalSettings::reportLogonUser(); });
}

// The program has no command line of its own. --help and --version are answered without a display;
// any other argument is left to Qt, so the program starts as it always did.
std::optional<int> answerCommandLine(int argc, char* argv[]) {
    if (argc < 2) return std::nullopt;
    QCoreApplication console(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Ward program: the admission history, physical examination, vital signs and anatomical diagram\n"
        "of one hospital admission at a time. It opens the hospital system's sign-in window; the\n"
        "database and the other settings belong to the hospital system (see hospital-db where)."));
    return ward::AnswerHelpOrVersion(parser, QCoreApplication::arguments());
}

// Told once per start, before anyone signs in, so that IT hears of it from the ward (the box
// also goes into the error log).
void warnOfAnExposedPassword() {
    const QString warning = ward::hospital::HospitalSettings::exposedPasswordWarning();
    if (warning.isEmpty()) return;
    ward::MsgBox(warning, ward::MsgButtons::Ok, ward::MsgIcon::Exclamation);
}

// A draft opens only with its employee's password, so her key is made whenever her password is
// accepted; drafts left longer than the hospital allows go at each sign-in.
void keepDraftsPerEmployee() {
    ward::PasswordAccepted::setListener([](const QString& employeeCode, const QString& password) {
        const ward::security::DraftStore drafts;
        if (!ward::security::DraftKeys::derive(drafts.folder(), employeeCode, password))
            ward::ErrorLog::write(QStringLiteral("Unsaved entries cannot be kept: the drafts folder ") + drafts.folder() +
                                  QStringLiteral(" cannot be used."));
        drafts.removeOlderThan(ward::hospital::HospitalSettings::draftDays());
    });
}

bool anyWindowOpen() {
    const auto windows = QApplication::topLevelWidgets();
    return std::any_of(windows.cbegin(), windows.cend(), [](const QWidget* w) { return w->isVisible(); });
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication::setApplicationName(QStringLiteral("admission-record"));
    QCoreApplication::setApplicationVersion(ward::ProgramVersion());
    if (const std::optional<int> answered = answerCommandLine(argc, argv)) return *answered;

    ward::WardApplication app(argc, argv);
    // Launchers match the windows to the desktop entry by this name (Wayland) and by the window
    // class, the application name above (X11, the entry's StartupWMClass).
    QGuiApplication::setDesktopFileName(QStringLiteral("org.hospitalward.AdmissionRecord"));
    mapFontFamilies();
    ward::ShortcutClicks::install(app);

    using ward::hospital::HospitalSettings;
    ward::hospital::RegisterComponents();
    connectReportsToTheHospital();
    ward::PrintService::setForcePdf(HospitalSettings::printToPdf());
    warnOfAnExposedPassword();
    ward::audit::RecordPrintouts();
    keepDraftsPerEmployee();
    // Made before the main window, which keeps its drafts through the lock's take-over.
    ward::security::WorkstationLock lock;
    lock.setIdleTimeout(std::chrono::minutes(HospitalSettings::idleLockMinutes()));

    // A start-up that failed with an error has not run either.
    ward::modPublic::StartUpOutcome startUp{nullptr, 1};
    ward::RunGuarded(
        [&] { startUp = ward::modPublic::StartUp(&createAdmissionRecordWindow, HospitalSettings::departmentCode()); });
    lock.setMainWindow(startUp.mainWindow);
    int result = startUp.exitStatus;
    if (anyWindowOpen()) result = app.exec();

    ward::security::DraftStore::waitForPosted();
    ward::modPublic::ReleaseSession();
    ward::modPublic::objClasses.reset();
    ward::modPublic::ReleaseSingleCopyLock();
    return result;
}
