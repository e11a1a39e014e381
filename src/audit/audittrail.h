#pragma once

#include "audit/auditentry.h"
#include "audit/auditrow.h"

namespace ward {
class DbConnection;
class Statement;
}

namespace ward::audit {

// The audit table's full name on the connection.
QString TrailTable(const DbConnection& connection);

// The columns of a row, in the order ReadRow reads them, for a select.
QString RowColumns();
Row ReadRow(const Statement& select);

// Appends the entry to the chain inside the caller's open write transaction, so that the row
// commits or rolls back with the change it records. Writers of the chain wait for each other, so
// two workstations never append to the same previous row. Throws ward::Error; returns the row.
Row Append(const DbConnection& connection, const Entry& entry, const Workstation& from = Workstation::current());

// Appends the entry in a transaction of its own (a view, a printout, a sign-in). Throws ward::Error.
Row AppendOnItsOwn(const DbConnection& connection, const Entry& entry,
                   const Workstation& from = Workstation::current());

} // namespace ward::audit
