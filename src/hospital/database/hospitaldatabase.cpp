#include "hospital/database/hospitaldatabase.h"

#include "base/error.h"
#include "base/privatefiles.h"
#include "db/statement.h"
#include "hospital/database/postgresdialect.h"
#include "hospital/database/schema.h"
#include "hospital/database/sqlitedialect.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimeZone>
#include <QUrl>
#include <QUuid>

namespace ward::hospital {

namespace {

enum class OpenMode { ExistingOnly, CreateMissing };

// Waits this long for another workstation's write lock before a statement fails; the session's
// command time-out replaces it once signed in.
constexpr int SqliteBusyTimeoutMs = 5000;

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

void checkDatabaseFile(const QString& file) {
    QFileInfo info(file);
    if (!info.exists())
        fail(QStringLiteral("The hospital database file %1 is missing. Create the database with \"hospital-db init\".")
                 .arg(QDir::toNativeSeparators(file)));
    if (!info.isFile() || !info.isReadable() || !info.isWritable())
        fail(QStringLiteral("The hospital database file %1 cannot be read and written.").arg(QDir::toNativeSeparators(file)));
}

void runPragma(QSqlDatabase& db, const QString& sql, const QString& file) {
    QSqlQuery query(db);
    if (!query.exec(sql))
        fail(QStringLiteral("The hospital database file %1 cannot be used: %2")
                 .arg(QDir::toNativeSeparators(file), DatabaseErrorText(query.lastError())));
}

// Reads the file's first page: a damaged or foreign file fails here, before anything is written.
void checkReadable(QSqlDatabase& db, const QString& schema, const QString& file) {
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT count(*) FROM %1.sqlite_master").arg(schema)) || !query.next())
        fail(QStringLiteral("The hospital database file %1 cannot be read: %2")
                 .arg(QDir::toNativeSeparators(file), DatabaseErrorText(query.lastError())));
}

// A commit spans several files; SQLite keeps it atomic only with a rollback journal (not WAL) and
// a main database that is a file of its own.
void configureJournal(QSqlDatabase& db, const QString& schema, const QString& file) {
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA %1.journal_mode = DELETE").arg(schema)) || !query.next() ||
        query.value(0).toString().compare(QStringLiteral("delete"), Qt::CaseInsensitive) != 0)
        fail(QStringLiteral("The hospital database file %1 cannot use a rollback journal: %2")
                 .arg(QDir::toNativeSeparators(file), DatabaseErrorText(query.lastError())));
    query.finish();
    runPragma(db, QStringLiteral("PRAGMA %1.synchronous = FULL").arg(schema), file);
}

std::unique_ptr<DbConnection> openSqlite(const DatabaseSettings& settings, const QString& name, OpenMode mode) {
    const QString folder = settings.dataFolder;
    checkDataFolder(folder, mode);
    if (mode == OpenMode::ExistingOnly) {
        checkDatabaseFile(mainFile(folder));
        for (const QString& database : HospitalDatabases()) checkDatabaseFile(databaseFile(folder, database));
    } else {
        // Patient data is the owner's alone; SQLite gives its journals the database file's mode.
        QStringList files{mainFile(folder)};
        for (const QString& database : HospitalDatabases()) files << databaseFile(folder, database);
        for (const QString& file : std::as_const(files))
            if (!CreatePrivateFile(file))
                fail(QStringLiteral("The hospital database file %1 cannot be created.").arg(QDir::toNativeSeparators(file)));
    }

    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(sqliteUri(mainFile(folder), mode));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(SqliteBusyTimeoutMs));
    }
    auto connection = std::make_unique<DbConnection>(name, std::make_shared<SqliteDialect>(),
                                                     QStringLiteral("Provider=SQLite;Data Source=%1")
                                                         .arg(QDir::toNativeSeparators(folder)));
    QSqlDatabase db = connection->database();
    if (!db.open())
        fail(QStringLiteral("The hospital database file %1 cannot be opened: %2")
                 .arg(QDir::toNativeSeparators(mainFile(folder)), DatabaseErrorText(db.lastError())));
    checkReadable(db, QStringLiteral("main"), mainFile(folder));

    for (const QString& database : HospitalDatabases()) {
        const QString file = databaseFile(folder, database);
        QSqlQuery attach(db);
        attach.prepare(QStringLiteral("ATTACH DATABASE :file AS ") + database);
        attach.bindValue(QStringLiteral(":file"), sqliteUri(file, mode));
        if (!attach.exec())
            fail(QStringLiteral("The hospital database file %1 cannot be opened: %2")
                     .arg(QDir::toNativeSeparators(file), DatabaseErrorText(attach.lastError())));
        checkReadable(db, database, file);
    }
    configureJournal(db, QStringLiteral("main"), mainFile(folder));
    for (const QString& database : HospitalDatabases())
        configureJournal(db, database, databaseFile(folder, database));
    return connection;
}

QString describeServer(const DatabaseSettings& settings) {
    return QStringLiteral("\"%1\" on %2:%3 as user \"%4\"")
        .arg(settings.databaseName, settings.host)
        .arg(settings.port)
        .arg(settings.user);
}

// Server messages never carry the password; this keeps it so even if one ever echoed it.
QString withoutPassword(QString text, const QString& password) {
    if (!password.isEmpty()) text.replace(password, QStringLiteral("********"));
    return text;
}

void addPostgres(const DatabaseSettings& settings, const QString& name, const QString& databaseName) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    db.setHostName(settings.host);
    db.setPort(settings.port);
    db.setDatabaseName(databaseName);
    db.setUserName(settings.user);
    db.setPassword(settings.password);
    db.setConnectOptions(QStringLiteral("connect_timeout=10"));
}

bool setSessionTimeZone(QSqlDatabase& db, const QString& zone) {
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT set_config('TimeZone', :zone, false)"));
    query.bindValue(QStringLiteral(":zone"), zone);
    return query.exec();
}

// The stored dates are the ward's wall-clock times (timestamps without a zone). Qt hands dates to
// the server as UTC, which the server turns into its session's zone: the session must use the
// workstation's zone, or a date read back differs from the one written and an optimistic update
// keyed by it finds no row whenever the server runs in another zone.
void useWorkstationTimeZone(QSqlDatabase& db) {
    if (setSessionTimeZone(db, QString::fromUtf8(QTimeZone::systemTimeZoneId()))) return;
    // A zone name the server does not know: the present offset, in the POSIX form the server
    // reads (its offset counts west of Greenwich), e.g. "<+0800>-08:00" for eight hours east.
    const int east = QDateTime::currentDateTime().offsetFromUtc() / 60;
    const QString hours = QStringLiteral("%1").arg(qAbs(east) / 60, 2, 10, QLatin1Char('0'));
    const QString minutes = QStringLiteral("%1").arg(qAbs(east) % 60, 2, 10, QLatin1Char('0'));
    const QString posix = QStringLiteral("<%1%2%3>%4%2:%3")
                              .arg(east < 0 ? u"-"_qs : u"+"_qs, hours, minutes, east < 0 ? u"+"_qs : u"-"_qs);
    if (!setSessionTimeZone(db, posix))
        fail(QStringLiteral("The hospital database cannot use the workstation's time zone %1.").arg(posix));
}

void openPostgresOrFail(QSqlDatabase& db, const DatabaseSettings& settings, const QString& databaseName) {
    if (!db.open()) {
        DatabaseSettings described = settings;
        described.databaseName = databaseName;
        fail(QStringLiteral("Cannot connect to the hospital database %1: %2")
                 .arg(describeServer(described), withoutPassword(DatabaseErrorText(db.lastError()), settings.password)));
    }
    QSqlQuery quiet(db);
    quiet.exec(QStringLiteral("SET client_min_messages TO warning"));
    useWorkstationTimeZone(db);
}

QString quotedIdentifier(QString name) { return u'"' + name.replace(u'"', QStringLiteral("\"\"")) + u'"'; }

// CREATE DATABASE cannot run inside the target database: ask the server's maintenance database.
void createPostgresDatabaseIfMissing(const DatabaseSettings& settings) {
    const QString name = QStringLiteral("hospital-maintenance-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        addPostgres(settings, name, QStringLiteral("postgres"));
        QSqlDatabase db = QSqlDatabase::database(name, false);
        try {
            openPostgresOrFail(db, settings, QStringLiteral("postgres"));
            QSqlQuery query(db);
            query.prepare(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = :name"));
            query.bindValue(QStringLiteral(":name"), settings.databaseName);
            if (!query.exec()) fail(QStringLiteral("Cannot list the server's databases: ") + DatabaseErrorText(query.lastError()));
            if (!query.next()) {
                QSqlQuery create(db);
                if (!create.exec(QStringLiteral("CREATE DATABASE ") + quotedIdentifier(settings.databaseName)))
                    fail(QStringLiteral("Cannot create the hospital database %1: %2")
                             .arg(describeServer(settings), DatabaseErrorText(create.lastError())));
            }
        } catch (...) {
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            throw;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

std::unique_ptr<DbConnection> openPostgres(const DatabaseSettings& settings, const QString& name, OpenMode mode) {
    if (settings.databaseName.trimmed().isEmpty()) fail(QStringLiteral("No hospital database name is configured."));
    if (mode == OpenMode::CreateMissing) createPostgresDatabaseIfMissing(settings);
    addPostgres(settings, name, settings.databaseName);
    auto connection = std::make_unique<DbConnection>(
        name, std::make_shared<PostgresDialect>(),
        QStringLiteral("Provider=PostgreSQL;Server=%1;Port=%2;Database=%3;User ID=%4")
            .arg(settings.host)
            .arg(settings.port)
            .arg(settings.databaseName, settings.user));
    QSqlDatabase db = connection->database();
    openPostgresOrFail(db, settings, settings.databaseName);
    return connection;
}

std::unique_ptr<DbConnection> open(const DatabaseSettings& settings, const QString& name, OpenMode mode) {
    if (settings.backend == u"sqlite") return openSqlite(settings, name, mode);
    if (settings.backend == u"postgresql") return openPostgres(settings, name, mode);
    fail(QStringLiteral("Unknown hospital database backend \"%1\" (use sqlite or postgresql).").arg(settings.backend));
}

} // namespace

std::unique_ptr<DbConnection> OpenHospitalConnection(const DatabaseSettings& settings, const QString& connectionName) {
    return open(settings, connectionName, OpenMode::ExistingOnly);
}

std::unique_ptr<DbConnection> CreateHospitalDatabase(const DatabaseSettings& settings, const QString& connectionName) {
    auto connection = open(settings, connectionName, OpenMode::CreateMissing);
    CreateSchema(*connection);
    return connection;
}

bool HospitalDatabaseExists(const DatabaseSettings& settings) {
    try {
        auto connection = OpenHospitalConnection(
            settings, QStringLiteral("hospital-exists-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
        for (const TableDefinition& table : HospitalTables()) {
            if (TableColumns(*connection, table.database, table.name).isEmpty()) return false;
        }
        return true;
    } catch (const Error&) {
        return false;
    }
}

} // namespace ward::hospital
