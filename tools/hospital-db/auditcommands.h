#pragma once

#include <QStringList>

namespace ward {
class DbConnection;
}

namespace ward::hospital {

// hospital-db audit [--admission N] [--user CODE] [--since DATE] [--until DATE] [--csv]
// hospital-db audit verify [--checkpoint FILE...] [--public-key KEY.pub]
// hospital-db audit checkpoint --out FILE [--key KEY]
// Returns the exit code (3: the trail is broken or misses a checkpoint); throws ward::Error, or
// UsageError for arguments that make no sense.
int RunAuditCommand(QStringList arguments, DbConnection& connection);

// hospital-db audit keygen --out KEY: needs no database.
bool IsAuditKeygen(const QStringList& arguments);
int RunAuditKeygen(QStringList arguments);

} // namespace ward::hospital
