#pragma once

#include <QString>
#include <QStringList>

namespace ward::audit {

// Statements that make the audit table refuse UPDATE, DELETE (and on PostgreSQL TRUNCATE) for
// everyone, its owner included. On PostgreSQL they also create the one door through which rows
// are added (AppendFunction), which only the roles granted it may call. Safe to run again over an
// existing database.
QStringList AppendOnlyRules(bool sqlite);

// PostgreSQL: the function, owned by the audit table's owner and run with its rights (SECURITY
// DEFINER), that appends a row: it takes the server's clock, the session's database role and the
// client's address itself and computes the chain link (RowHash) on the server, so a role that may
// only call it cannot write a row with another time, role or address, nor one outside the chain.
// Its signature, for GRANT EXECUTE.
QString AppendFunction();

} // namespace ward::audit
