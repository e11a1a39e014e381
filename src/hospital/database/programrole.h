#pragma once

#include <QString>

namespace ward {
class DbConnection;
}

namespace ward::hospital {

// PostgreSQL: gives the ward program's existing login role what it needs: reading and writing the
// clinical tables (only reading them when `readOnly`), counting sign-in failures, reading the audit
// trail and adding rows to it through the owner's append function only: no INSERT, UPDATE, DELETE,
// TRUNCATE or ALTER on the trail. The grant itself is audited. Throws ward::Error.
void GrantProgramRole(DbConnection& connection, const QString& role, bool readOnly);

// A warning for IT when the connection's role may do more than the ward program needs: a
// superuser, or the owner of the audit trail (who can switch its protection off). Empty when
// the role is one given its rights by GrantProgramRole, and on SQLite.
QString ExcessRightsWarning(const DbConnection& connection);

} // namespace ward::hospital
