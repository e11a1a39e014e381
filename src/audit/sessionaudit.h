#pragma once

#include "audit/auditentry.h"

namespace ward {
class DbConnection;
}

namespace ward::audit {

// Records, for the employee signed in to the ward program, an action that changes nothing (a view,
// a printout, a kept out-of-range value) in a transaction of its own. Patient care comes first:
// when the row cannot be written the user is told and the action goes on. Nothing is recorded
// while no session exists (before sign-in, after the main window closed).
void RecordForSession(Action action, const QString& admission, const QString& details = QString());

// Appends the signed-in employee's row inside the open transaction of the change it records.
// Throws ward::Error, which fails the change.
void AppendForSession(const DbConnection& connection, Action action, const QString& admission,
                      const QString& details);

// Makes every printout of the program leave an audit row (which printout, which admission).
void RecordPrintouts();

} // namespace ward::audit
