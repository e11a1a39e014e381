#pragma once

#include <QStringList>

namespace ward {
class DbConnection;
}

namespace ward::hospital {

// hospital-db audit [--admission N] [--user CODE] [--since DATE] [--until DATE] [--csv]
// hospital-db audit verify
// Returns the exit code; throws ward::Error, or UsageError for arguments that make no sense.
int RunAuditCommand(QStringList arguments, DbConnection& connection);

} // namespace ward::hospital
