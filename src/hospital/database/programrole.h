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

} // namespace ward::hospital
