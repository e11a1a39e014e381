#include "hospital/database/hospitaldatabase.h"

#include "base/error.h"
#include "base/privatefiles.h"
#include "db/pglink.h"
#include "db/qtsqllink.h"
#include "hospital/database/postgresdialect.h"
#include "hospital/database/schema.h"
#include "hospital/database/schemaversion.h"
#include "hospital/database/sqlitedialect.h"

#include <QAtomicInt>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTimeZone>
#include <QUrl>
#include <QUuid>

namespace ward::hospital {

namespace {

enum class OpenMode { ExistingOnly, CreateMissing };

// Waits this long for another workstation's write lock before a statement fails; the session's
// command time-out replaces it once signed in.
constexpr int SqliteBusyTimeoutMs = 5000;
constexpr int PictureCacheKiB = 256; // a few of the pictures' table and index pages

[[noreturn]] void fail(const QString& description) { throw Error(ErrorNumber::ConnectionFailed, description); }

QString mainFile(const QString& folder) { return QDir(folder).filePath(QStringLiteral("hospital.db")); }
QString databaseFile(const QString& folder, const QString& database) {
    return QDir(folder).filePath(database + QStringLiteral(".db"));
}

// An SQLite URI, so that a missing file is an error instead of a new empty database.
QString sqliteUri(const QString& file, OpenMode mode) {
    return QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()).toString(QUrl::FullyEncoded) +
           (mode == OpenMode::CreateMissing ? QStringLiteral("?mode=rwc") : QStringLiteral("?mode=rw"));
}

void checkDataFolder(const QString& folder, OpenMode mode) {
    if (folder.trimmed().isEmpty()) fail(QStringLiteral("No hospital data folder is configured."));
    QFileInfo info(folder);
    if (!info.exists()) {
        if (mode == OpenMode::ExistingOnly)
            fail(QStringLiteral("The hospital data folder %1 does not exist. Create the database with \"hospital-db init\".")
                     .arg(QDir::toNativeSeparators(folder)));
        if (!MakePrivateFolder(folder))
            fail(QStringLiteral("The hospital data folder %1 cannot be created.").arg(QDir::toNativeSeparators(folder)));
        info.refresh();
    }
    if (!info.isDir())
        fail(QStringLiteral("The hospital data folder %1 is not a folder.").arg(QDir::toNativeSeparators(folder)));
    if (!info.isReadable() || !info.isExecutable() || (mode == OpenMode::CreateMissing && !info.isWritable()))
        fail(QStringLiteral("The hospital data folder %1 cannot be read.").arg(QDir::toNativeSeparators(folder)));
}

// The audit trail's file came after the first schema: without it the folder is an older database.
bool addedAfterTheFirstSchema(const QString& database) { return database == u"Audit"; }

void checkDatabaseFile(const QString& file) {
    QFileInfo info(file);
    if (!info.exists())
        fail(QStringLiteral("The hospital database file %1 is missing. Create the database with \"hospital-db init\".")
                 .arg(QDir::toNativeSeparators(file)));
    if (!info.isFile() || !info.isReadable() || !info.isWritable())
        fail(QStringLiteral("The hospital database file %1 cannot be read and written.").arg(QDir::toNativeSeparators(file)));
}

// Runs one of the checks or settings made while the files are attached; a failure names the file.
QueryResult runOn(const DbConnection& connection, const QString& sql, const QString& file, const QString& failure,
                  const Bindings& bindings = {}) {
    try {
        return connection.run(sql, bindings);
    } catch (const Error& error) {
        fail(failure.arg(QDir::toNativeSeparators(file), error.description()));
    }
}

// Reads the file's first page: a damaged or foreign file fails here, before anything is written.
void checkReadable(const DbConnection& connection, const QString& schema, const QString& file) {
    runOn(connection, QStringLiteral("SELECT count(*) FROM %1.sqlite_master").arg(schema), file,
          QStringLiteral("The hospital database file %1 cannot be read: %2"));
}

// A commit spans several files; SQLite keeps it atomic only with a rollback journal (not WAL) and
// a main database that is a file of its own.
void configureJournal(const DbConnection& connection, const QString& schema, const QString& file) {
    const QString failure = QStringLiteral("The hospital database file %1 cannot use a rollback journal: %2");
    const QueryResult mode = runOn(connection, QStringLiteral("PRAGMA %1.journal_mode = DELETE").arg(schema), file, failure);
    if (mode.rows.isEmpty() || mode.rows.first().value(0).toString().compare(QStringLiteral("delete"), Qt::CaseInsensitive) != 0)
        fail(failure.arg(QDir::toNativeSeparators(file), QStringLiteral("the journal mode cannot be changed")));
    runOn(connection, QStringLiteral("PRAGMA %1.synchronous = FULL").arg(schema), file,
          QStringLiteral("The hospital database file %1 cannot be used: %2"));
}

std::unique_ptr<DbConnection> openSqlite(const DatabaseSettings& settings, const QString& name, OpenMode mode) {
    const QString folder = settings.dataFolder;
    checkDataFolder(folder, mode);
    if (mode == OpenMode::ExistingOnly) {
        checkDatabaseFile(mainFile(folder));
        for (const QString& database : HospitalDatabases())
            if (!addedAfterTheFirstSchema(database)) checkDatabaseFile(databaseFile(folder, database));
        for (const QString& database : HospitalDatabases()) {
            if (!addedAfterTheFirstSchema(database)) continue;
            if (!QFileInfo::exists(databaseFile(folder, database))) throw OlderSchemaError();
            checkDatabaseFile(databaseFile(folder, database));
        }
    } else {
        // Patient data is the owner's alone; SQLite gives its journals the database file's mode.
        QStringList files{mainFile(folder)};
        for (const QString& database : HospitalDatabases()) files << databaseFile(folder, database);
        for (const QString& file : std::as_const(files))
            if (!CreatePrivateFile(file))
                fail(QStringLiteral("The hospital database file %1 cannot be created.").arg(QDir::toNativeSeparators(file)));
    }

    auto link = std::make_unique<QtSqlLink>(QStringLiteral("QSQLITE"), name);
    QSqlDatabase db = link->database();
    db.setDatabaseName(sqliteUri(mainFile(folder), mode));
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(SqliteBusyTimeoutMs));
    if (!db.open())
        fail(QStringLiteral("The hospital database file %1 cannot be opened: %2")
                 .arg(QDir::toNativeSeparators(mainFile(folder)), DatabaseErrorText(db.lastError())));
    auto connection = std::make_unique<DbConnection>(std::move(link), std::make_shared<SqliteDialect>(),
                                                     QStringLiteral("Provider=SQLite;Data Source=%1")
                                                         .arg(QDir::toNativeSeparators(folder)));
    checkReadable(*connection, QStringLiteral("main"), mainFile(folder));

    for (const QString& database : HospitalDatabases()) {
        const QString file = databaseFile(folder, database);
        runOn(*connection, QStringLiteral("ATTACH DATABASE :file AS ") + database, file,
              QStringLiteral("The hospital database file %1 cannot be opened: %2"),
              {{QStringLiteral(":file"), sqliteUri(file, mode)}});
        checkReadable(*connection, database, file);
    }
    configureJournal(*connection, QStringLiteral("main"), mainFile(folder));
    for (const QString& database : HospitalDatabases())
        configureJournal(*connection, database, databaseFile(folder, database));
    // The pictures are megabytes each and read once per opening of the diagram; kept in SQLite's
    // cache they would only hold memory for the rest of the session.
    runOn(*connection, QStringLiteral("PRAGMA patient_files.cache_size = -%1").arg(PictureCacheKiB),
          databaseFile(folder, QStringLiteral("patient_files")), QStringLiteral("The hospital database file %1 cannot be used: %2"));
    return connection;
}

QString describeServer(const DatabaseSettings& settings) {
    QStringList where;
    if (!settings.databaseName.isEmpty()) where << QStringLiteral("\"%1\"").arg(settings.databaseName);
    if (!settings.host.isEmpty())
        where << QStringLiteral("on %1").arg(settings.port.isEmpty() ? settings.host : settings.host + u':' + settings.port);
    if (settings.libpqOptions.contains(QStringLiteral("service")))
        where << QStringLiteral("of service \"%1\"").arg(settings.libpqOptions.value(QStringLiteral("service")));
    if (!settings.user.isEmpty()) where << QStringLiteral("as user \"%1\"").arg(settings.user);
    return where.join(u' ');
}

// Server messages never carry the password; this keeps it so even if one ever echoed it.
QString withoutPassword(QString text, const QString& password) {
    if (!password.isEmpty()) text.replace(password, QStringLiteral("********"));
    return text;
}

// The session's logon, kept by the link in memory only, so a broken session can be opened again.
// Settings left empty are not handed on, so that a service entry, a password file and the client
// library's own environment variables (PGSSLMODE, ...) can supply them.
PgLink::Parameters postgresParameters(const DatabaseSettings& settings, const QString& databaseName) {
    PgLink::Parameters parameters;
    const auto add = [&parameters](const QString& keyword, const QString& value) {
        if (!value.isEmpty()) parameters.append({keyword.toUtf8(), value.toUtf8()});
    };
    for (auto option = settings.libpqOptions.cbegin(); option != settings.libpqOptions.cend(); ++option)
        add(option.key(), option.value());
    // With a standby in the host list, statements must reach the server that takes writes.
    if (settings.host.contains(u',') && !settings.libpqOptions.contains(QStringLiteral("target_session_attrs")))
        add(QStringLiteral("target_session_attrs"), QStringLiteral("read-write"));
    add(QStringLiteral("host"), settings.host);
    add(QStringLiteral("port"), settings.port);
    add(QStringLiteral("dbname"), databaseName);
    add(QStringLiteral("user"), settings.user);
    add(QStringLiteral("password"), settings.password);
    parameters << PgLink::Parameters{{"connect_timeout", "10"},
                                     {"client_encoding", "UTF8"},
                                     {"application_name", "admission-record"},
                                     // Text results (statements without values) are read in these forms.
                                     {"options", "-c DateStyle=ISO,YMD -c bytea_output=hex -c extra_float_digits=3 "
                                                 "-c client_min_messages=warning"},
                                     // A server that vanished without closing the session is noticed within minutes.
                                     {"keepalives", "1"},
                                     {"keepalives_idle", "60"},
                                     {"keepalives_interval", "10"},
                                     {"keepalives_count", "3"}};
    return parameters;
}

QString quotedLiteral(QString text) { return u'\'' + text.replace(u'\'', QStringLiteral("''")) + u'\''; }

// The stored dates are the ward's wall-clock times (timestamps without a zone), written as the
// workstation's clock. The server's own clock (the vital-signs insert) must read the same zone.
void useWorkstationTimeZone(DbConnection& connection) {
    try {
        connection.configureSession(QStringLiteral("SET TIME ZONE ") +
                                    quotedLiteral(QString::fromUtf8(QTimeZone::systemTimeZoneId())));
        return;
    } catch (const Error&) {
        // A zone name the server does not know: its present offset below.
    }
    // The POSIX form the server reads (its offset counts west of Greenwich), e.g. "<+0800>-08:00"
    // for eight hours east.
    const int east = QDateTime::currentDateTime().offsetFromUtc() / 60;
    const QString hours = QStringLiteral("%1").arg(qAbs(east) / 60, 2, 10, QLatin1Char('0'));
    const QString minutes = QStringLiteral("%1").arg(qAbs(east) % 60, 2, 10, QLatin1Char('0'));
    const QString posix = QStringLiteral("<%1%2%3>%4%2:%3")
                              .arg(east < 0 ? u"-"_qs : u"+"_qs, hours, minutes, east < 0 ? u"+"_qs : u"-"_qs);
    try {
        connection.configureSession(QStringLiteral("SET TIME ZONE ") + quotedLiteral(posix));
    } catch (const Error&) {
        fail(QStringLiteral("The hospital database cannot use the workstation's time zone %1.").arg(posix));
    }
}

std::unique_ptr<DbConnection> connectPostgres(const DatabaseSettings& settings, const QString& databaseName,
                                              const QString& connectionString) {
    auto link = std::make_unique<PgLink>(postgresParameters(settings, databaseName));
    try {
        link->open();
    } catch (const Error& error) {
        DatabaseSettings described = settings;
        described.databaseName = databaseName;
        fail(QStringLiteral("Cannot connect to the hospital database %1: %2")
                 .arg(describeServer(described), withoutPassword(error.description(), settings.password)));
    }
    auto connection = std::make_unique<DbConnection>(std::move(link), std::make_shared<PostgresDialect>(), connectionString);
    useWorkstationTimeZone(*connection);
    // A workstation's statements each read a few pages. Parallel workers would only add processes
    // competing for the server's cores, which hundreds of workstations already keep busy.
    connection->configureSession(QStringLiteral("SET max_parallel_workers_per_gather = 0"));
    return connection;
}

QString quotedIdentifier(QString name) { return u'"' + name.replace(u'"', QStringLiteral("\"\"")) + u'"'; }

// CREATE DATABASE cannot run inside the target database: ask the server's maintenance database.
void createPostgresDatabaseIfMissing(const DatabaseSettings& settings) {
    auto maintenance = connectPostgres(settings, QStringLiteral("postgres"), QString());
    const QueryResult found = maintenance->run(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = :name"),
                                               {{QStringLiteral(":name"), settings.databaseName}});
    if (!found.rows.isEmpty()) return;
    try {
        maintenance->execute(QStringLiteral("CREATE DATABASE ") + quotedIdentifier(settings.databaseName));
    } catch (const Error& error) {
        fail(QStringLiteral("Cannot create the hospital database %1: %2").arg(describeServer(settings), error.description()));
    }
}

std::unique_ptr<DbConnection> openPostgres(const DatabaseSettings& settings, OpenMode mode) {
    const bool service = settings.libpqOptions.contains(QStringLiteral("service"));
    if (settings.databaseName.trimmed().isEmpty() && !service) fail(QStringLiteral("No hospital database name is configured."));
    const QString connectionString = QStringLiteral("Provider=PostgreSQL;Server=%1;Port=%2;Database=%3;User ID=%4")
                                         .arg(settings.host, settings.port, settings.databaseName, settings.user);
    // The server's maintenance database is asked only when the database cannot be reached: the
    // server's rules may let the owner into the hospital's database alone. A service entry that
    // names the database leaves nothing to create here.
    if (mode == OpenMode::CreateMissing && !settings.databaseName.trimmed().isEmpty()) {
        try {
            return connectPostgres(settings, settings.databaseName, connectionString);
        } catch (const Error&) {
            createPostgresDatabaseIfMissing(settings);
        }
    }
    return connectPostgres(settings, settings.databaseName, connectionString);
}

std::unique_ptr<DbConnection> open(const DatabaseSettings& settings, const QString& name, OpenMode mode) {
    if (settings.backend == u"sqlite") return openSqlite(settings, name, mode);
    if (settings.backend == u"postgresql") return openPostgres(settings, mode);
    fail(QStringLiteral("Unknown hospital database backend \"%1\" (use sqlite or postgresql).").arg(settings.backend));
}

// Another connection to the database just opened, with its logon: its schema needs no new check.
std::unique_ptr<DbConnection> withOpener(std::unique_ptr<DbConnection> connection, const DatabaseSettings& settings,
                                         const QString& connectionName) {
    connection->setOpener([settings, connectionName] {
        static QAtomicInt opened;
        return OpenHospitalConnection(settings, connectionName + QStringLiteral("-%1").arg(opened.fetchAndAddRelaxed(1) + 1),
                                      SchemaCheck::Skipped);
    });
    return connection;
}

} // namespace

std::unique_ptr<DbConnection> OpenHospitalConnection(const DatabaseSettings& settings, const QString& connectionName,
                                                     SchemaCheck check) {
    auto connection = open(settings, connectionName, OpenMode::ExistingOnly);
    if (check == SchemaCheck::Required) RequireKnownSchemaVersion(*connection);
    return withOpener(std::move(connection), settings, connectionName);
}

std::unique_ptr<DbConnection> CreateHospitalDatabase(const DatabaseSettings& settings, const QString& connectionName,
                                                     const std::function<void(const QString&)>& done) {
    auto connection = open(settings, connectionName, OpenMode::CreateMissing);
    UpgradeSchema(*connection, done);
    return withOpener(std::move(connection), settings, connectionName);
}

bool HospitalDatabaseExists(const DatabaseSettings& settings) {
    try {
        auto connection = OpenHospitalConnection(
            settings, QStringLiteral("hospital-exists-") + QUuid::createUuid().toString(QUuid::WithoutBraces),
            SchemaCheck::Skipped);
        for (const TableDefinition& table : HospitalTables()) {
            if (TableColumns(*connection, table.database, table.name).isEmpty()) return false;
        }
        return true;
    } catch (const Error&) {
        return false;
    }
}

} // namespace ward::hospital
