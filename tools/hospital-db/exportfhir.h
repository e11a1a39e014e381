#pragma once

#include <QStringList>

namespace ward {
class DbConnection;
}

namespace ward::hospital {

// hospital-db export-fhir ADMISSION... [--out FILE] [--since DATE]
// One admission: one Bundle as indented JSON. Several: one Bundle per line (NDJSON). Every
// admission exported leaves an audit row before its data leaves the database. Returns the exit
// code; throws ward::Error or UsageError.
int RunExportFhirCommand(QStringList arguments, DbConnection& connection);

} // namespace ward::hospital
