#pragma once

#include <QStringList>

namespace ward {
class DbConnection;
}

namespace ward::hospital {

// hospital-db export-fhir ADMISSION... [--out FILE] [--since DATE]
// One admission: one Bundle as indented JSON. Several: one Bundle per line (NDJSON). Every
// admission exported leaves an audit row with the outcome: the file written (or standard output),
// or the failure and its reason. Returns the exit code; throws ward::Error or UsageError.
int RunExportFhirCommand(QStringList arguments, DbConnection& connection);

} // namespace ward::hospital
