#pragma once

#include "testhospital.h"

#include <QString>
#include <QStringList>

namespace ward::test {

// Report logons of the tests reach the TestHospital: the logon's server is its data folder
// (SQLite) or host (PostgreSQL), and the logon user is the test server's own user.
void WireReportLogons(TestHospital& hospital);
void UnwireReportLogons();

// The report files of the source tree, as the program finds them in its folder.
QString SourceReportFolder();

// The text of a PDF file (pdftotext -layout), or an empty text when it cannot be read.
QString PdfText(const QString& path);

} // namespace ward::test
