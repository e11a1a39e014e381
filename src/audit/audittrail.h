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

// Every recorded row, linked into the chain or still waiting in the journal, as a table of the
// columns EventTime, EmployeeCode, Host, OsUser, Action, IDNum and Details for a select's FROM:
// what a workstation asks when it must know whether an action was recorded.
QString RecordedRows(const DbConnection& connection);

// The columns of a row, in the order ReadRow reads them, for a select.
QString RowColumns();
Row ReadRow(const Statement& select);

// Appends the entry inside the caller's open write transaction, so that the row commits or rolls
// back with the change it records. On a database server the row goes to the journal, and is
// linked into the chain (LinkCommitted) once the transaction has committed: no workstation waits
// for another's open transaction. The file database's one writer appends to the chain itself.
// Throws ward::Error; returns the row (on a server without its number and hashes).
Row Append(const DbConnection& connection, const Entry& entry, const Workstation& from = Workstation::current());

// Appends the entry in a transaction of its own (a view, a printout, a sign-in). Throws ward::Error.
Row AppendOnItsOwn(const DbConnection& connection, const Entry& entry,
                   const Workstation& from = Workstation::current());

// Links committed journal rows into the chain, without waiting for another workstation's linking
// (that one then links them). Nothing to do on the file database. Throws ward::Error.
void LinkCommitted(const DbConnection& connection);

// Links committed journal rows once the caller's transaction is over (at once outside one): for a
// workstation that learns only later that its commit landed. A failure is only logged; the rows
// wait for the next linking.
void LinkAfterTransaction(const DbConnection& connection);

// For the trail's readers: waits for any linking under way and links every journal row the caller
// sees, so that what is read next is the whole chain. Throws ward::Error.
void LinkAllNow(const DbConnection& connection);

// Rows still in the journal (committed since the last linking, or not yet committed by the
// caller): how many and the time of the oldest.
struct Backlog {
    qint64 rows = 0;
    QString oldestTime;
};
Backlog Unlinked(const DbConnection& connection);

} // namespace ward::audit
