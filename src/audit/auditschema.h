#pragma once

#include <QStringList>

namespace ward::audit {

// Statements that make the audit table refuse UPDATE, DELETE (and on PostgreSQL TRUNCATE) for
// everyone, its owner included. Safe to run again over an existing database.
QStringList AppendOnlyRules(bool sqlite);

} // namespace ward::audit
