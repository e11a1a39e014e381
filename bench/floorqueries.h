#pragma once

#include "benchsession.h"

#include <QImage>
#include <QString>
#include <QStringList>

namespace ward::bench {

// The program's own statement for the floor: its named placeholders become $1, $2, ... in the
// order given, as the floor's C libraries number them.
QString FloorStatement(QString sql, const QStringList& placeholders);

// One line appended to an audit trail through the floor, committed durably, as the program appends
// it. On a database server: the row journaled by the server's function in a statement of its own,
// then linked into the chain by the server's linking function. On the file database: the chain's
// last line, the clock and the insert, on a table of the same shape and indexes in the same audit
// database, so that the hospital's own trail stays unbroken.
void AuditAppendThroughFloor(BenchDatabase& db, const QString& action, const QString& details);
// The same line inside the floor's open transaction, as a save appends it to its own; the
// transaction ends with CommitAuditedThroughFloor.
void AuditLineThroughFloor(BenchDatabase& db, const QString& action, const QString& details);
// Commits the floor's transaction and, on a server, links its line into the chain.
void CommitAuditedThroughFloor(BenchDatabase& db);

// The statements the program's LoadData issues for the long stay, through the floor, the audit
// line of the viewed admission included.
void LoadDataThroughFloor(BenchDatabase& db);

// The statements the program issues for the past admissions of `prefix`, through the floor: the
// count of matching patients, then the list taken patient first for a rare name or newest first
// otherwise.
QVector<FloorRow> PastAdmissionsThroughFloor(BenchDatabase& db, const QString& prefix);

// The vital-signs history of the long stay, through the floor.
QVector<FloorRow> VitalsHistoryThroughFloor(BenchDatabase& db);

// One stored diagram view of the long stay, read through the floor and decoded. Throws
// ward::Error when there is none.
QImage StoredViewThroughFloor(BenchDatabase& db, const QString& fileName);

// The patient search's statements for `text`, through the floor: the count of each kind of match,
// then the search on the routes those counts choose.
QVector<FloorRow> PatientSearchThroughFloor(BenchDatabase& db, const QString& text);

} // namespace ward::bench
