#pragma once

#include <QString>
#include <QStringList>

namespace ward::audit {

// Statements that make the audit table refuse UPDATE, DELETE (and on PostgreSQL TRUNCATE) for
// everyone, its owner included. On PostgreSQL they also create the journal and the one door
// through which rows are added (AppendFunction, then LinkFunction), which only the roles granted
// them may call. Safe to run again over an existing database, one with rows in the trail included.
QStringList AppendOnlyRules(bool sqlite);

// PostgreSQL: the function, owned by the audit table's owner and run with its rights (SECURITY
// DEFINER), that records an audited action: it takes the server's clock, the session's database
// role and the client's address itself and writes the row to the journal (JournalTable) in the
// caller's transaction, so a role that may only call it cannot write a row with another time, role
// or address. Its signature, for GRANT EXECUTE.
QString AppendFunction();

// PostgreSQL: the owner's function that links committed journal rows into the chain (computing
// each row's link, RowHash, on the server), in a short transaction of its own, so a role that may
// only call it cannot put a row outside the chain. Its signature, for GRANT EXECUTE.
QString LinkFunction();

// PostgreSQL: where rows wait, committed, until they are linked.
QString JournalTable();

} // namespace ward::audit
