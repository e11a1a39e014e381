#pragma once

#include <QString>
#include <QStringList>

namespace ward::reports {

// The folder of the running program, where the report files are installed.
QString ProgramFolder();
// A report file of the program's folder: ProgramFolder() + "/" + fileName.
QString ReportPath(const QString& fileName);

// Opens the report file into objReport, logs every table of it and of its subreports on with the
// session's database values, and gives its parameter fields the values by position.
void PrepareReport(const QString& reportPath, const QStringList& parameters);

// Prints objReport at once (directPrint), or shows it in a modal preview with the caption as
// its title and returns when the preview closes.
void ShowReport(bool showGroupTree, const QString& caption, bool directPrint);

} // namespace ward::reports
