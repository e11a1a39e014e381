/*
 * Reads the benchmark's settings from environment variables and builds PostgreSQL settings from
 * them. The password comes from the first line of a file that one variable names, rather than from
 * a variable itself.
 */
#include "benchenvironment.h"

#include "base/error.h"

#include <QFile>

namespace ward::bench {

QString Environment(const char* name) { return QString::fromLocal8Bit(qgetenv(name)); }

QString FirstLineOf(const QString& file) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) throw Error(ErrorNumber::FileNotFound, QStringLiteral("Cannot read ") + file);
    return QString::fromUtf8(in.readLine()).trimmed();
}

hospital::DatabaseSettings PostgresFromEnvironment() {
    hospital::DatabaseSettings settings;
    settings.backend = QStringLiteral("postgresql");
    settings.host = Environment("WARD_BENCH_PG_HOST");
    settings.port = Environment("WARD_BENCH_PG_PORT");
    settings.user = Environment("WARD_BENCH_PG_USER");
    settings.databaseName = Environment("WARD_BENCH_PG_DATABASE");
    // An unset variable gives an empty path, which cannot be opened, so FirstLineOf throws
    // FileNotFound.
    settings.password = FirstLineOf(Environment("WARD_BENCH_PG_PASSWORD_FILE"));
    return settings;
}

} // namespace ward::bench
