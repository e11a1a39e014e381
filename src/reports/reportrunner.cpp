/*
 * Opens report files through the report engine into one shared current report, logs every table of
 * it and of its subreports on with the signed-in session's server values, fills parameter fields
 * by position, then prints or previews it. All state sits in one function-local RunnerState, so
 * the current report, the program-folder override and the logon-user source are shared by every
 * caller. PrepareReport has to run before ShowReport. A direct print empties the slot afterwards,
 * while the preview leaves the report in it.
 */
#include "reports/reportrunner.h"

#include "base/error.h"
#include "reportengine/reportmodel.h"
#include "reports/frmreportviewer.h"
#include "startup/modalwindows.h"
#include "startup/modpublic.h"
#include "startup/text.h"

#include <QApplication>
#include <QLineEdit>

namespace ward::reports {

using reportengine::Report;
using reportengine::ReportApplication;

namespace {

// Process-wide settings and the current report, reached only through state() so that they are
// built on first use.
struct RunnerState {
    std::shared_ptr<Report> report;
    QString programFolderOverride;
    std::function<QString()> logonUser;
};

RunnerState& state() {
    static RunnerState s;
    return s;
}

// Throws when no session object exists, so a table logon fails with an error instead of
// dereferencing null.
UserSessionComponent& currentUser() {
    if (!modPublic::objCurrentUser)
        throw Error(ErrorNumber::ObjectVariableNotSet, QStringLiteral("Object variable or With block variable not set"));
    return *modPublic::objCurrentUser;
}

// Every table is logged on with the values read anew from the session.
void LogOnTables(Report& report) {
    for (reportengine::Table& table : report.Tables()) {
        // The session is looked up inside the loop, so a report with no tables never needs a
        // signed-in user.
        UserSessionComponent& user = currentUser();
        const QString server = user.ServerName();
        const QString database = user.Database();
        // Without a source set by SetReportLogonUserSource, the user id falls back to "sa".
        const QString userId = state().logonUser ? state().logonUser() : QStringLiteral("sa");
        const QString password = user.ServerPassword();
        table.ApplyLogOnInfo(server, database, userId, password);
    }
}

// The main window's admission-number box, when no source was set.
QString TextOfMainWindowTxtID() {
    // The first top-level window named frmAdmissionRecord that holds a txtID line edit supplies
    // the text.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() != QLatin1String("frmAdmissionRecord")) continue;
        if (const auto* box = window->findChild<QLineEdit*>(QStringLiteral("txtID"))) return box->text();
    }
    // Reached when no such window is open or none of them has the box.
    throw Error(ErrorNumber::ObjectVariableNotSet, QStringLiteral("The admission record window is not open."));
}

} // namespace

QString ProgramFolder() {
    const QString& folder = state().programFolderOverride;
    // An empty override means the executable's folder. For example,
    // SetProgramFolderOverride("/src/reports") makes ReportPath("a.rpt") give
    // "/src/reports/a.rpt".
    return folder.isEmpty() ? QCoreApplication::applicationDirPath() : folder;
}

QString ReportPath(const QString& fileName) { return ProgramFolder() + QLatin1Char('/') + fileName; }

void SetProgramFolderOverride(const QString& folder) { state().programFolderOverride = folder; }

void SetReportLogonUserSource(std::function<QString()> source) { state().logonUser = std::move(source); }

std::shared_ptr<Report> objReport() {
    // Creates an empty report on demand, so callers never get null; IsObjReportEmpty tests the
    // slot without filling it.
    if (!state().report) state().report = std::make_shared<Report>();
    return state().report;
}

bool IsObjReportEmpty() { return !state().report; }

void EmptyObjReport() { state().report.reset(); }

void PrepareReport(const QString& reportPath, const QStringList& parameters) {
    // The admission number is read as an argument before anything is opened, so a missing window
    // throws before the current report is replaced.
    PrepareReport(reportPath, parameters, TextOfMainWindowTxtID());
}

void PrepareReport(const QString& reportPath, const QStringList& parameters, const QString& admissionNumberText) {
    RegisterReportQueries();
    // An empty list gives -1, which skips the parameter loop; three values give 2 and fill fields
    // 0 to 2.
    const qsizetype upperBound = parameters.size() - 1;

    {
        // The application object lives only in this block; the opened report outlives it in
        // state().report.
        const ReportApplication application;
        state().report = application.OpenReport(reportPath, ReportApplication::OpenPrivateCopy);
    }
    Report& report = *state().report;
    report.setNoteText(QString());
    LogOnTables(report);

    // Fields beyond the list keep their values, and values beyond the fields are ignored.
    if (upperBound >= 0) {
        qsizetype counter = 0;
        for (reportengine::ParameterField& field : report.ParameterFields()) {
            if (counter > upperBound) break;
            field.setCurrentValue(parameters[counter]);
            ++counter;
        }
    }

    // Every subreport object of every section is logged on by name. The one-element list means
    // only its first parameter field is set.
    for (const reportengine::Section& section : report.Sections())
        for (const reportengine::ReportObject& object : section.ReportObjects())
            if (object.Kind() == static_cast<int>(reportengine::ObjectKind::Subreport))
                LogonReport(object.SubreportName(), QStringList{QString()}, admissionNumberText);
}

void LogonReport(const QString& subreportName, const QStringList& parameters, const QString& admissionNumberText) {
    const qsizetype upperBound = parameters.size() - 1;
    // objReport() is the report PrepareReport just stored, so the subreport is opened from it.
    Report& subreport = objReport()->OpenSubreport(subreportName);
    LogOnTables(subreport);
    // With an empty list the subreport is logged on and no parameter is touched.
    if (upperBound < 0) return;
    qsizetype counter = 0;
    for (reportengine::ParameterField& field : subreport.ParameterFields()) {
        if (counter > upperBound) break;
        // Only the list's size counts here: each field up to it gets the same trimmed admission
        // text.
        field.setCurrentValue(TrimSpaces(admissionNumberText));
        ++counter;
    }
}

void ShowReport(bool showGroupTree, const QString& caption, bool directPrint) {
    // Prints without a progress dialog and then empties the slot, so the next objReport() call
    // starts from a new, empty report.
    if (directPrint) {
        objReport()->setDisplayProgressDialog(false);
        objReport()->PrintOut(false);
        EmptyObjReport();
        return;
    }
    // The viewer is set up and shown modally; the call returns when it closes, and the report
    // stays in the slot.
    frmReportViewer viewer;
    viewer.setShowGroupTree(showGroupTree);
    viewer.setWindowTitle(caption);
    viewer.setDirectPrint(directPrint);
    viewer.Form_Load();
    ShowModal(viewer);
}

} // namespace ward::reports
