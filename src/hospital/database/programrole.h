#pragma once

#include <QString>

namespace ward {
class DbConnection;
}

namespace ward::hospital {

// PostgreSQL: gives the ward program's existing login role what it needs: reading and writing the
// clinical tables (only reading them when `readOnly`), counting sign-in failures, reading the audit
// trail and adding rows to it, never changing or removing them. Throws ward::Error.
void GrantProgramRole(DbConnection& connection, const QString& role, bool readOnly);

} // namespace ward::hospital
