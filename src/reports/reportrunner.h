#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace ward::reportengine {
class Report;
}

namespace ward::reports {

// The folder of the running program, where the report files are installed.
QString ProgramFolder();
// A report file of the program's folder: ProgramFolder() + "/" + fileName.
QString ReportPath(const QString& fileName);
// Tests run the report files of the source tree; an empty folder restores the program's folder.
void SetProgramFolderOverride(const QString& folder);

// The report files' names in the program's folder.
inline const QString kAdmissionRecordFile = QStringLiteral("NewClaimForm3_Front.rpt");
inline const QString kDischargeSummaryFile = QStringLiteral("Discharge Summary.rpt");

// Opens the report file into objReport, logs every table of it and of its subreports on with the
// session's database values, and gives its parameter fields the values by position. The first
// parameter field of each subreport gets the main window's admission number (the QLineEdit
// "txtID" of the open admission-record window), trimmed.
void PrepareReport(const QString& reportPath, const QStringList& parameters);
// The same, with the text of txtID handed in by the caller.
void PrepareReport(const QString& reportPath, const QStringList& parameters, const QString& admissionNumberText);

// Logs the subreport of objReport on and gives the first parameter fields (as many as the list
// holds values) the trimmed admission number. PrepareReport runs it for every subreport object.
void LogonReport(const QString& subreportName, const QStringList& parameters, const QString& admissionNumberText);

// Prints objReport at once (directPrint), or shows it in a modal preview with the caption as
// its title and returns when the preview closes.
void ShowReport(bool showGroupTree, const QString& caption, bool directPrint);

// objReport: the one current report. Using it while it is empty puts a new, empty report in it.
std::shared_ptr<reportengine::Report> objReport();
bool IsObjReportEmpty(); // true when the slot holds no report at all
void EmptyObjReport();

// Where the values come from that are not the session's own.
// The logon user id of report tables ("sa" unless start-up sets the hospital's setting).
void SetReportLogonUserSource(std::function<QString()> source);

// Makes the hospital's report queries and values known to the report engine. PrepareReport runs it
// before it opens a report file.
void RegisterReportQueries();

} // namespace ward::reports
