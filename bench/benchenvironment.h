#pragma once

#include "hospital/database/hospitalsettings.h"

#include <QString>

namespace ward::bench {

// The value of an environment variable; empty when unset.
QString Environment(const char* name);
// The first line of a file, trimmed (a password kept beside a generated database). Throws ward::Error.
QString FirstLineOf(const QString& file);
// The generated PostgreSQL database the benchmark scripts started: WARD_BENCH_PG_HOST, _PORT,
// _USER, _DATABASE and _PASSWORD_FILE.
hospital::DatabaseSettings PostgresFromEnvironment();

} // namespace ward::bench
