// The administration tool as hospital IT uses it: init creates or completes the database without
// touching a single existing row, demo data goes only into an empty hospital, accounts are kept
// as Argon2id hashes, and settings and data follow the XDG base directories.

#include "audit/auditquery.h"
#include "audit/audittrail.h"
#include "base/error.h"
#include "db/statement.h"
#include "hospital/database/accounts.h"
#include "hospital/database/hospitaldatabase.h"
#include "hospital/database/schema.h"
#include "hospital/database/schemaversion.h"
#include "hospital/database/signinguard.h"
#include "testhospital.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using ward::hospital::DatabaseSettings;
using ward::test::Backend;
using ward::test::TestHospital;

namespace {

// Returns only the permission bits of the path's mode, so a private file reads as 0600 (octal) and
// a private folder as 0700. When stat fails, for example because the path is missing, it returns
// -1, which no expected mode can equal.
int modeOf(const QString& path) {
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? static_cast<int>(status.st_mode & 0777) : -1;
}

// What one run of hospital-db left behind. An exitCode of -1 means the tool never started or did
// not exit normally; output and errors hold standard output and standard error, decoded as UTF-8.
struct ToolRun {
    int exitCode = -1;
    QString output;
    QString errors;
};

// One administrator's machine: its own XDG folders, optionally a PostgreSQL server.
class AdminMachine {
public:
    // Only m_backend is set in the initializer list. m_home is declared before m_settings, so the
    // temporary folder already exists when the body builds paths under it. The data folder is set
    // to home/data/hospital-system, which matches the XDG_DATA_HOME that run() passes to the tool.
    // This lets the test and the tool agree on where the SQLite files live without writing a
    // settings file.
    explicit AdminMachine(Backend backend) : m_backend(backend) {
        m_settings.backend = u"sqlite"_qs;
        m_settings.dataFolder = m_home.filePath(u"data/hospital-system"_qs);
        if (backend == Backend::PostgreSQL) {
            m_settings.backend = u"postgresql"_qs;
            m_settings.host = qEnvironmentVariable("WARD_TEST_PG_HOST");
            m_settings.port = qEnvironmentVariable("WARD_TEST_PG_PORT");
            m_settings.user = qEnvironmentVariable("WARD_TEST_PG_USER");
            m_settings.password = qEnvironmentVariable("WARD_TEST_PG_PASSWORD");
            // Each machine gets its own database on the shared server. A UUID in Id128 form is 32
            // lowercase hex digits without braces or dashes, so "ward_tool_" plus ten of them is
            // still a plain identifier. CREATE DATABASE and the drop in the destructor can use it
            // unquoted.
            m_settings.databaseName = u"ward_tool_"_qs + QUuid::createUuid().toString(QUuid::Id128).left(10);
            // The server password comes from the environment, never from the file.
            QSettings ini(settingsFile(), QSettings::IniFormat);
            // The settings go into the user's file under home/config, the file the tool reads
            // through XDG_CONFIG_HOME. The QSettings object writes them out when it goes out of
            // scope at the end of this block. On SQLite no file is written here at all.
            ini.setValue(u"database/backend"_qs, m_settings.backend);
            ini.setValue(u"database/host"_qs, m_settings.host);
            ini.setValue(u"database/port"_qs, m_settings.port);
            ini.setValue(u"database/user"_qs, m_settings.user);
            ini.setValue(u"database/name"_qs, m_settings.databaseName);
        }
    }
    // The PostgreSQL database lives on the server, outside the temporary folder, so it must be
    // dropped explicitly. This runs before the members are destroyed, so m_settings is still
    // valid. SQLite files go away with the QTemporaryDir.
    ~AdminMachine() {
        if (m_backend == Backend::PostgreSQL) ward::test::DropPostgresDatabase(m_settings);
    }

    // The user's own settings file, as the tool finds it under XDG_CONFIG_HOME = home/config.
    QString settingsFile() const { return m_home.filePath(u"config/hospital-system/hospital.ini"_qs); }
    // IT's file for every workstation, in the machine's one system folder.
    QString systemSettingsFile() const { return m_home.filePath(u"xdg/hospital-system/hospital.ini"_qs); }
    const DatabaseSettings& settings() const { return m_settings; }
    QString home() const { return m_home.path(); }

    // Starts the real tool from WARD_BIN_DIR with config, data and state redirected into this
    // machine's temporary home. XDG_CONFIG_DIRS points at home/xdg, so systemSettingsFile() is the
    // system-wide file. A non-empty dataHome replaces only XDG_DATA_HOME, which lets a test move
    // the data folder and leave the settings where they are.
    ToolRun run(const QStringList& arguments, const QByteArray& input = {}, const QString& dataHome = {}) const {
        QProcess tool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"XDG_CONFIG_HOME"_qs, m_home.filePath(u"config"_qs));
        environment.insert(u"XDG_DATA_HOME"_qs, dataHome.isEmpty() ? m_home.filePath(u"data"_qs) : dataHome);
        environment.insert(u"XDG_STATE_HOME"_qs, m_home.filePath(u"state"_qs));
        environment.insert(u"XDG_CONFIG_DIRS"_qs, m_home.filePath(u"xdg"_qs));
        // The password reaches the tool only through the environment. On SQLite any
        // HOSPITAL_DB_PASSWORD inherited from the test runner is removed, so it cannot show up as
        // a source of the password setting.
        if (m_backend == Backend::PostgreSQL) environment.insert(u"HOSPITAL_DB_PASSWORD"_qs, m_settings.password);
        else environment.remove(u"HOSPITAL_DB_PASSWORD"_qs);
        tool.setProcessEnvironment(environment);
        tool.start(qEnvironmentVariable("WARD_BIN_DIR") + u"/hospital-db"_qs, arguments);
        // Returning {} gives exitCode -1, so any check on the exit code fails when the binary
        // could not be started.
        if (!tool.waitForStarted()) return {};
        // Standard input is written and then closed. A command reading --password-stdin therefore
        // sees end of input after the given line, and a command that reads nothing does not wait
        // for more.
        tool.write(input);
        tool.closeWriteChannel();
        // Waits at most 120000 ms, which is two minutes.
        tool.waitForFinished(120000);
        // A crash is reported as -1 rather than the crashed process's exit code, so it can never
        // pass a check for exit 0.
        return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1,
                QString::fromUtf8(tool.readAllStandardOutput()), QString::fromUtf8(tool.readAllStandardError())};
    }

    // Opens the database as the program itself does, with a fresh connection name on every call so
    // that several connections in one test never share a name. With SchemaCheck::Required an older
    // or newer schema throws ward::Error, as the tests below show. SchemaCheck::Skipped lets a
    // test read such a database anyway.
    std::unique_ptr<ward::DbConnection> open(ward::hospital::SchemaCheck check = ward::hospital::SchemaCheck::Required) const {
        return ward::hospital::OpenHospitalConnection(m_settings, u"tool-check-"_qs + QUuid::createUuid().toString(), check);
    }

    // The oldest database this program ever made, with its rows, where the settings point.
    QString loadOldestDatabase() const {
        // The fixture file is chosen by backend from the source tree. The function returns an
        // empty string on success and a description of the failure otherwise, which the caller
        // passes straight to QVERIFY2.
        QFile fixture(qEnvironmentVariable("WARD_SOURCE_DIR") + u"/tests/database/fixtures/oldest-schema-%1.sql"_qs
                                                                  .arg(m_backend == Backend::SQLite ? u"sqlite"_qs : u"postgresql"_qs));
        if (!fixture.open(QIODevice::ReadOnly)) return u"no fixture "_qs + fixture.fileName();
        const QString sql = QString::fromUtf8(fixture.readAll());
        // On PostgreSQL the target database does not exist yet, so it is created from the server's
        // "postgres" database. That connection is a temporary and closes at the end of the
        // statement. The whole fixture then runs in a single execute, with the schema check
        // skipped because the schema is old on purpose.
        if (m_backend == Backend::PostgreSQL) {
            DatabaseSettings server = m_settings;
            server.databaseName = u"postgres"_qs;
            ward::hospital::OpenHospitalConnection(server, u"fixture-server"_qs, ward::hospital::SchemaCheck::Skipped)
                ->execute(u"CREATE DATABASE "_qs + m_settings.databaseName);
            open(ward::hospital::SchemaCheck::Skipped)->execute(sql);
            return {};
        }
        // The files of that time: hospital.db and one per database, attached under its name.
        QDir().mkpath(m_settings.dataFolder);
        const QString name = u"fixture-"_qs + QUuid::createUuid().toString();
        QString failure;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_qs, name);
            db.setDatabaseName(m_settings.dataFolder + u"/hospital.db"_qs);
            if (!db.open()) return db.lastError().text();
            QSqlQuery query(db);
            // Each database is attached as a schema under its own name, for example
            // Patient_Data.db as Patient_Data. This lets the fixture's qualified names such as
            // Patient_Data.tbPatient resolve, and ATTACH creates each file. Only the last error is
            // kept, but any error makes the result non-empty.
            for (const QString& database : {u"Patient_Data"_qs, u"Station"_qs, u"patient_files"_qs, u"Build_File"_qs, u"Medicare"_qs})
                if (!query.exec(u"ATTACH DATABASE '%1/%2.db' AS %2"_qs.arg(m_settings.dataFolder, database)))
                    failure = query.lastError().text();
            // Statements are separated by a semicolon at the end of a line. Comment lines are
            // removed within each piece, so "-- rows\nINSERT ..." still runs its INSERT, and a
            // piece that held only comments becomes empty and is skipped. Every statement is tried
            // even after a failure, and the last failure is reported together with its text.
            for (const QString& statement : sql.split(u";\n"_qs, Qt::SkipEmptyParts)) {
                QStringList lines = statement.split(u'\n');
                lines.removeIf([](const QString& line) { return line.startsWith(u"--"_qs); });
                const QString text = lines.join(u'\n').trimmed();
                if (!text.isEmpty() && !query.exec(text)) failure = query.lastError().text() + u": "_qs + text;
            }
        }
        QSqlDatabase::removeDatabase(name);
        return failure;
    }

private:
    Backend m_backend;
    // Owns the whole machine: settings, data and state folders. It is deleted, with everything in
    // it, when the machine is destroyed.
    QTemporaryDir m_home;
    // What open() connects with. It also records the data folder and database name the tool is
    // expected to arrive at on its own.
    DatabaseSettings m_settings;
};

// Counts the rows of every table HospitalTables() lists, keyed by its dialect-qualified name, or
// -1 when the count returns no row. Two snapshots compare equal only if no table lost, gained or
// changed its number of rows.
QMap<QString, int> rowCounts(ward::DbConnection& connection) {
    QMap<QString, int> counts;
    for (const ward::hospital::TableDefinition& table : ward::hospital::HospitalTables()) {
        const QString name = connection.dialect().table(table.database, table.name);
        ward::Statement count(connection, u"SELECT count(*) FROM "_qs + name);
        count.exec();
        counts.insert(name, count.next() ? count.value(0).toInt() : -1);
    }
    return counts;
}

// Reads the first column of every row, lowercased and sorted. Lists from the two backends, and
// from databases built in different ways, then compare without regard to catalogue order or how
// each backend stores name case.
QStringList column(ward::DbConnection& connection, const QString& sql) {
    ward::Statement statement(connection, sql);
    statement.exec();
    QStringList values;
    while (statement.next()) values << statement.text(0).toLower();
    values.sort();
    return values;
}

// What the schema holds, backend by backend: tables with their columns, indexes, triggers and
// functions of the hospital's databases.
QStringList schemaShape(ward::DbConnection& connection) {
    // Builds one entry per table, such as "build_file.tbroom: col_a, col_b", followed by that
    // database's indexes, triggers and, on PostgreSQL, functions. Entries are grouped in
    // HospitalDatabases() order, and each group is sorted by column(). Two databases therefore
    // compare equal exactly when their structures match, whatever order the statements ran in.
    QStringList shape;
    // The catalogues differ by backend: SQLite lists each attached database in its own
    // sqlite_master, while PostgreSQL keeps each database as a schema.
    const bool sqlite = connection.dialect().name() == u"sqlite";
    for (const QString& database : ward::hospital::HospitalDatabases()) {
        const QStringList tables =
            sqlite ? column(connection, u"SELECT name FROM %1.sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"_qs.arg(database))
                   : column(connection, u"SELECT table_name FROM information_schema.tables WHERE table_schema = lower('%1')"_qs.arg(database));
        for (const QString& table : tables)
            shape << database.toLower() + u'.' + table + u": "_qs +
                         ward::hospital::TableColumns(connection, database, table).join(u", ").toLower();
        if (sqlite) {
            shape << column(connection, u"SELECT type || ' ' || name FROM %1.sqlite_master WHERE type IN ('index', 'trigger') "
                                        "AND name NOT LIKE 'sqlite_%'"_qs.arg(database));
        } else {
            // PostgreSQL folds unquoted schema names to lowercase, hence lower('%1'). Triggers
            // with tgisinternal set, which PostgreSQL creates for constraints, are left out, so
            // only the schema's own triggers are compared.
            shape << column(connection, u"SELECT 'index ' || indexname FROM pg_indexes WHERE schemaname = lower('%1')"_qs.arg(database))
                  << column(connection, u"SELECT 'trigger ' || t.tgname FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid "
                                        "JOIN pg_namespace n ON n.oid = c.relnamespace WHERE NOT t.tgisinternal AND n.nspname = lower('%1')"_qs.arg(database))
                  << column(connection, u"SELECT 'function ' || p.proname FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
                                        "WHERE n.nspname = lower('%1')"_qs.arg(database));
        }
    }
    return shape;
}

// The first column of the first row as text, or an empty string when there is none. A count
// therefore comes back as, for example, "1", and tests compare it as a string.
QString scalar(ward::DbConnection& connection, const QString& sql) {
    ward::Statement statement(connection, sql);
    statement.exec();
    return statement.next() ? statement.text(0) : QString();
}

} // namespace

// Each test whose _data slot calls AddBackendRows() runs once per row that call adds, and reads
// its backend with WARD_FETCH_BACKEND. Every other test builds an SQLite machine directly.
class TestHospitalDbTool : public QObject {
    Q_OBJECT

private slots:
    void initTwiceKeepsEveryRow_data() { ward::test::AddBackendRows(); }
    void initTwiceKeepsEveryRow();
    void accounts();
    void whereFollowsXdgFolders();
    void whereNamesTheSourceOfEachSetting();
    void upgradesTheOldestDatabaseStepByStep_data() { ward::test::AddBackendRows(); }
    void upgradesTheOldestDatabaseStepByStep();
    void refusesANewerDatabase_data() { ward::test::AddBackendRows(); }
    void refusesANewerDatabase();
    void databaseFilesArePrivate();
    void whereWarnsOfAReadablePassword_data();
    void whereWarnsOfAReadablePassword();
    void commandsOnAMissingDatabaseCreateNothing();
    void auditListsVerifiesAndNamesABrokenRow_data() { ward::test::AddBackendRows(); }
    void auditListsVerifiesAndNamesABrokenRow();
    void unlockEndsALockOut();
    void administrationIsAudited_data() { ward::test::AddBackendRows(); }
    void administrationIsAudited();
    void checkpointsAnchorTheTrail_data() { ward::test::AddBackendRows(); }
    void checkpointsAnchorTheTrail();
    void generateFillsOnlyAnEmptyHospital_data() { ward::test::AddBackendRows(); }
    void generateFillsOnlyAnEmptyHospital();
    void commandLineMistakesAreNamed_data();
    void commandLineMistakesAreNamed();
    void helpNamesTheCommandNotItsPath();
};

void TestHospitalDbTool::initTwiceKeepsEveryRow() {
    WARD_FETCH_BACKEND(backend);
    AdminMachine machine(backend);
    // Before init there is no database, and "exists" reports that with exit code 1.
    QCOMPARE(machine.run({u"exists"_qs}).exitCode, 1);

    // With --demo, init prints a demo sign-in. The expression captures the employee code and
    // password from "employee code X and password Y" so the test can check them against the stored
    // account.
    const ToolRun first = machine.run({u"init"_qs, u"--demo"_qs});
    QVERIFY2(first.exitCode == 0, qPrintable(first.errors));
    const QRegularExpressionMatch signIn =
        QRegularExpression(u"employee code (\\S+) and password (\\S+)"_qs).match(first.output);
    QVERIFY2(signIn.hasMatch(), qPrintable(first.output));
    QCOMPARE(machine.run({u"exists"_qs}).exitCode, 0);

    auto connection = machine.open();
    const QString employee = connection->dialect().table(u"Build_File"_qs, u"tbEmployee"_qs);
    // The printed password verifies. What is stored is an Argon2id hash that does not contain the
    // password in plain text. The settings file, if init wrote one at all, has no
    // database/password key.
    QVERIFY(ward::hospital::Accounts(*connection).verify(signIn.captured(1), signIn.captured(2)));
    const QString hash = scalar(*connection, QStringLiteral("SELECT PasswordHash FROM %1").arg(employee));
    QVERIFY(hash.startsWith(u"$argon2id$"_qs));
    QVERIFY(!hash.contains(signIn.captured(2)));
    QVERIFY(!QFile(machine.settingsFile()).exists() || !QSettings(machine.settingsFile(), QSettings::IniFormat).contains(u"database/password"_qs));

    // The ward has been working: a changed row, a new row, and a table an old version lacked.
    const QString history = connection->dialect().table(u"Patient_Data"_qs, u"tbPatientHistory"_qs);
    const QString rooms = connection->dialect().table(u"Build_File"_qs, u"tbRoom"_qs);
    // Simulates real use before the second init: the row with the smallest IDNum is changed and a
    // row with IDNum 9999999 is added. These rows must survive the second init exactly as they
    // are.
    ward::Statement(*connection, QStringLiteral("UPDATE %1 SET CourseWard = 'Changed by the ward' WHERE IDNum = "
                                                "(SELECT min(IDNum) FROM %1)").arg(history)).exec();
    ward::Statement(*connection, QStringLiteral("INSERT INTO %1 (IDNum, CourseWard) VALUES ('9999999', 'new')").arg(history)).exec();
    QMap<QString, int> before = rowCounts(*connection);
    // The snapshot is taken while the rooms table still exists, and its count is then set to 0.
    // This is because init recreates the dropped table without its rows.
    before.insert(rooms, 0); // comes back empty
    connection->execute(u"DROP TABLE "_qs + rooms);
    // A database from before the audit trail and the recorded schema versions gains them.
    connection->execute(u"DROP TABLE "_qs + connection->dialect().table(u"Build_File"_qs, u"tbSchemaVersion"_qs));
    if (backend == Backend::PostgreSQL) connection->execute(u"DROP SCHEMA Audit CASCADE"_qs);
    // The test closes its connection before deleting Audit.db and before the tool opens the same
    // database, so only the tool's process has it open.
    connection.reset();
    if (backend == Backend::SQLite) QVERIFY(QFile::remove(machine.settings().dataFolder + u"/Audit.db"_qs));

    const ToolRun again = machine.run({u"init"_qs});
    QVERIFY2(again.exitCode == 0, qPrintable(again.errors));
    // Demo data goes only into an empty hospital. On this hospital, which already holds rows,
    // --demo adds nothing, says so, and prints no demo password.
    const ToolRun demoAgain = machine.run({u"init"_qs, u"--demo"_qs});
    QVERIFY2(demoAgain.exitCode == 0, qPrintable(demoAgain.errors));
    QVERIFY2(demoAgain.output.contains(u"no demo data was added"_qs), qPrintable(demoAgain.output));
    QVERIFY(!demoAgain.output.contains(u"password"_qs));

    connection = machine.open();
    // Every table has the same row count as before, the dropped rooms table is back with 0 rows,
    // the changed row is still changed, and the demo account still signs in.
    QCOMPARE(rowCounts(*connection), before);
    QCOMPARE(scalar(*connection, QStringLiteral("SELECT count(*) FROM %1 WHERE CourseWard = 'Changed by the ward'").arg(history)), u"1"_qs);
    QVERIFY(ward::hospital::Accounts(*connection).verify(signIn.captured(1), signIn.captured(2)));
}

void TestHospitalDbTool::accounts() {
    AdminMachine machine(Backend::SQLite);
    QCOMPARE(machine.run({u"init"_qs}).exitCode, 0);

    // One call of the tool: its arguments, what goes to standard input, the expected exit code,
    // and a phrase that must appear in its standard output or standard error.
    struct Step {
        QStringList arguments;
        QByteArray input;
        int exitCode;
        QString says;
    };
    // The steps run in order against one database, so later steps depend on earlier ones. For
    // example, the second "add N2000" is refused only because the first one succeeded. Exit 2
    // marks a usage mistake and exit 1 a request that was refused.
    const QList<Step> steps{
        {{u"user"_qs, u"add"_qs, u"N2000"_qs, u"Ana O'Neil"_qs, u"--department"_qs, u"ER"_qs, u"--password-stdin"_qs},
         "first pass phrase\n", 0, u"N2000"_qs},
        {{u"user"_qs, u"add"_qs, u"N2000"_qs, u"Someone Else"_qs, u"--password-stdin"_qs}, "x\n", 1, u"already exists"_qs},
        {{u"user"_qs, u"passwd"_qs, u"N9999"_qs, u"--password-stdin"_qs}, "x\n", 1, u"no employee"_qs},
        {{u"user"_qs, u"passwd"_qs, u"N2000"_qs, u"--password-stdin"_qs}, "\n", 1, u"empty"_qs},
        // Without a terminal and without --password-stdin no password can be typed unseen.
        {{u"user"_qs, u"passwd"_qs, u"N2000"_qs}, "typed\n", 1, u"--password-stdin"_qs},
        {{u"user"_qs, u"add"_qs, u"N2001"_qs}, {}, 2, u"Usage"_qs},
        {{u"user"_qs, u"add"_qs, u"N2001"_qs, u"Short"_qs, u"--password-stdin"_qs}, "nine char\n", 1, u"at least 10 characters"_qs},
        {{u"user"_qs, u"add"_qs, u"NURSE-0001"_qs, u"Same"_qs, u"--password-stdin"_qs}, "nurse-0001\n", 1, u"not be the employee code"_qs},
        {{u"user"_qs, u"passwd"_qs, u"N2000"_qs, u"--password-stdin"_qs}, "short\n", 1, u"at least 10 characters"_qs},
        {{u"frobnicate"_qs}, {}, 2, u"Usage"_qs},
    };
    // Output and errors are searched together, so a step's message may appear on either stream.
    // The context string prints the command line and both streams when a step fails.
    for (const Step& step : steps) {
        const ToolRun run = machine.run(step.arguments, step.input);
        const QString context = step.arguments.join(u' ') + u": "_qs + run.output + run.errors;
        QVERIFY2(run.exitCode == step.exitCode, qPrintable(context));
        QVERIFY2((run.output + run.errors).contains(step.says), qPrintable(context));
    }
    {
        auto connection = machine.open();
        ward::hospital::Accounts accounts(*connection);
        // The name containing an apostrophe comes back unchanged, and the password read from
        // standard input is stored without its newline. A password one character short fails, and
        // N2001 does not exist because every attempt to add it was refused.
        QCOMPARE(accounts.nameOf(u"N2000"_qs), u"Ana O'Neil"_qs);
        QVERIFY(accounts.verify(u"N2000"_qs, u"first pass phrase"_qs));
        QVERIFY(!accounts.verify(u"N2000"_qs, u"first pass phras"_qs));
        QVERIFY(!accounts.verify(u"N2001"_qs, u"first pass phrase"_qs));
    }
    // After passwd, only the new password verifies.
    QCOMPARE(machine.run({u"user"_qs, u"passwd"_qs, u"N2000"_qs, u"--password-stdin"_qs}, "second one\n").exitCode, 0);
    auto connection = machine.open();
    ward::hospital::Accounts accounts(*connection);
    QVERIFY(!accounts.verify(u"N2000"_qs, u"first pass phrase"_qs));
    QVERIFY(accounts.verify(u"N2000"_qs, u"second one"_qs));
}

void TestHospitalDbTool::auditListsVerifiesAndNamesABrokenRow() {
    WARD_FETCH_BACKEND(backend);
    AdminMachine machine(backend);
    QCOMPARE(machine.run({u"init"_qs}).exitCode, 0);
    {
        auto connection = machine.open();
        // Appends three "admission viewed" rows by employee N1001, for A1, A2 and A1, directly
        // through the audit library, as the program would.
        for (const QString& admission : {u"A1"_qs, u"A2"_qs, u"A1"_qs})
            ward::audit::AppendOnItsOwn(*connection, {u"N1001"_qs, ward::audit::Action::AdmissionViewed, admission, QString()});
    }
    const ToolRun one = machine.run({u"audit"_qs, u"--admission"_qs, u"A1"_qs});
    QCOMPARE(one.exitCode, 0);
    QCOMPARE(one.output.count(u"admission viewed"_qs), 2);
    QVERIFY(!one.output.contains(u"A2"_qs));
    // Filtered to N1001 from today onward, the CSV has four CRLF line ends: a header and the three
    // rows. Init's own row has no employee code, so the user filter leaves it out.
    const ToolRun csv = machine.run({u"audit"_qs, u"--user"_qs, u"N1001"_qs, u"--since"_qs,
                                     QDate::currentDate().toString(Qt::ISODate), u"--csv"_qs});
    QCOMPARE(csv.output.count(u"\r\n"_qs), 4);
    QVERIFY(machine.run({u"audit"_qs, u"--since"_qs, u"yesterday"_qs}).errors.contains(u"yyyy-mm-dd"_qs));

    const ToolRun intact = machine.run({u"audit"_qs, u"verify"_qs});
    QCOMPARE(intact.exitCode, 0);
    // init's own row and the three views.
    QVERIFY2(intact.output.contains(u"intact: 4 rows"_qs), qPrintable(intact.output));
    {
        auto connection = machine.open();
        // The trail refuses updates. The test first removes that guard, dropping the SQLite
        // trigger or disabling PostgreSQL's user triggers, so it can forge a row the way someone
        // with direct database access could. verify must then find the change.
        connection->execute(backend == Backend::SQLite ? u"DROP TRIGGER Audit.tr_audittrail_no_update"_qs
                                                       : u"ALTER TABLE Audit.tbAuditTrail DISABLE TRIGGER USER"_qs);
        ward::Statement(*connection, u"UPDATE Audit.tbAuditTrail SET IDNum = 'A9' WHERE Seq = 3"_qs).exec();
    }
    const ToolRun broken = machine.run({u"audit"_qs, u"verify"_qs});
    // Exit 3 marks a trail that fails verification, and the message names the first row whose
    // content no longer fits, the row with Seq 3.
    QCOMPARE(broken.exitCode, 3);
    QVERIFY2(broken.output.contains(u"broken at row 3"_qs), qPrintable(broken.output));
}

void TestHospitalDbTool::unlockEndsALockOut() {
    AdminMachine machine(Backend::SQLite);
    QCOMPARE(machine.run({u"init"_qs}).exitCode, 0);
    QCOMPARE(machine.run({u"user"_qs, u"add"_qs, u"N2000"_qs, u"Ana"_qs, u"--password-stdin"_qs}, "first pass phrase\n").exitCode, 0);
    auto connection = machine.open();
    // The guard in this test process and the tool in another process share only the database.
    ward::hospital::SignInGuard guard(*connection);
    // Three wrong passwords lock N2000 out: even the right password then gives Waiting instead of
    // SignedIn.
    for (int i = 0; i < 3; ++i) guard.attempt(u"N2000"_qs, u"wrong"_qs);
    QCOMPARE(guard.attempt(u"N2000"_qs, u"first pass phrase"_qs).outcome, ward::hospital::SignInGuard::Outcome::Waiting);
    const ToolRun unlock = machine.run({u"user"_qs, u"unlock"_qs, u"N2000"_qs});
    QCOMPARE(unlock.exitCode, 0);
    QVERIFY2(unlock.output.contains(u"may sign in again"_qs), qPrintable(unlock.output));
    // The same guard object signs in right after the tool's unlock. The lock-out is therefore read
    // from the database on each attempt, not held in the guard.
    QCOMPARE(guard.attempt(u"N2000"_qs, u"first pass phrase"_qs).outcome, ward::hospital::SignInGuard::Outcome::SignedIn);
    QVERIFY(machine.run({u"user"_qs, u"unlock"_qs, u"N2000"_qs}).output.contains(u"had no failed sign-ins"_qs));
}

// Every change the administrator makes leaves a row naming the operating-system account; an
// export that could not be written says so and why, and is not recorded as exported.
void TestHospitalDbTool::administrationIsAudited() {
    // The employee code " n3000 " is added with spaces and in lowercase. Later commands use
    // "n3000" and "N3000", and the trail shows N3000 for all three, so codes are trimmed and
    // compared in uppercase.
    WARD_FETCH_BACKEND(backend);
    AdminMachine machine(backend);
    QCOMPARE(machine.run({u"init"_qs, u"--demo"_qs}).exitCode, 0);
    QCOMPARE(machine.run({u"user"_qs, u"add"_qs, u" n3000 "_qs, u"Ana"_qs, u"--password-stdin"_qs}, "first pass phrase\n").exitCode, 0);
    QCOMPARE(machine.run({u"user"_qs, u"passwd"_qs, u"n3000"_qs, u"--password-stdin"_qs}, "second pass phrase\n").exitCode, 0);
    QCOMPARE(machine.run({u"user"_qs, u"unlock"_qs, u"N3000"_qs}).exitCode, 0);
    QString admission;
    QString role;
    {
        auto connection = machine.open();
        // The smallest admission number in the demo data gives the export a real admission to work
        // on, so the export fails only at writing the file.
        admission = scalar(*connection, u"SELECT min(IDNum) FROM "_qs +
                                            connection->dialect().table(u"Patient_Data"_qs, u"tbPatient"_qs));
        if (backend == Backend::PostgreSQL) {
            // Roles belong to the whole PostgreSQL server, not to the test database. The role gets
            // a random name and is dropped at the end of the test.
            role = u"ward_prog_"_qs + QUuid::createUuid().toString(QUuid::Id128).left(10);
            connection->execute(u"CREATE ROLE %1 NOLOGIN"_qs.arg(role));
        }
    }
    // A folder that does not exist makes the write fail. The tool ends with 1 and names the path.
    const ToolRun failed = machine.run({u"export-fhir"_qs, admission, u"--out"_qs, u"/nonexistent/x.json"_qs});
    QCOMPARE(failed.exitCode, 1);
    QVERIFY2(failed.errors.contains(u"/nonexistent/x.json"_qs), qPrintable(failed.errors));
    const QString checkpoints = machine.home() + u"/checkpoints"_qs;
    QCOMPARE(machine.run({u"audit"_qs, u"checkpoint"_qs, u"--out"_qs, checkpoints}).exitCode, 0);
    if (!role.isEmpty()) QCOMPARE(machine.run({u"grant"_qs, role}).exitCode, 0);

    auto connection = machine.open();
    // Every row must carry no employee code and an operating-system account that starts with the
    // login name of the user running the test. Administration done through the tool is traced to
    // the system account, not to a hospital employee.
    const QList<ward::audit::Row> rows = ward::audit::ReadRows(*connection, {});
    QStringList actions;
    const passwd* account = getpwuid(geteuid());
    QVERIFY(account);
    for (const ward::audit::Row& row : rows) {
        actions << row.action + u": "_qs + row.details;
        QCOMPARE(row.employeeCode, QString());
        QVERIFY2(row.osUser.startsWith(QString::fromLocal8Bit(account->pw_name)), qPrintable(row.osUser));
    }
    // The rows must appear in the order the commands ran, with exactly as many rows as expected.
    // Each is compared only by its start, so the details the tool adds after it do not affect the
    // match.
    QStringList expected{u"database prepared: hospital-db init: "_qs, u"database prepared: hospital-db init --demo: "_qs,
                         u"employee added: employee N3000"_qs, u"password changed: employee N3000"_qs,
                         u"employee unlocked: employee code N3000; had no failures"_qs,
                         u"export failed: FHIR R4 bundle not written to /nonexistent/x.json: "_qs,
                         u"audit checkpoint written: to "_qs + checkpoints};
    if (!role.isEmpty()) expected << u"database role granted: role %1 may use the ward program"_qs.arg(role);
    QCOMPARE(actions.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) QVERIFY2(actions.at(i).startsWith(expected.at(i)), qPrintable(actions.at(i)));
    // The reason is the system's own.
    QVERIFY2(actions.at(5).size() > expected.at(5).size(), qPrintable(actions.at(5)));
    if (!role.isEmpty()) {
        // DROP OWNED first removes what the grant gave the role in this database. A role that
        // still holds privileges cannot be dropped.
        connection->execute(u"DROP OWNED BY %1"_qs.arg(role));
        connection->execute(u"DROP ROLE %1"_qs.arg(role));
    }
}

// A signed checkpoint from the tool, printed as one line, verified against; a trail cut after it fails.
void TestHospitalDbTool::checkpointsAnchorTheTrail() {
    WARD_FETCH_BACKEND(backend);
    AdminMachine machine(backend);
    QCOMPARE(machine.run({u"init"_qs}).exitCode, 0);
    // The key files live in the machine's temporary home. keygen writes the private key to this
    // path and, as the verify command below shows, the public key beside it with ".pub" added.
    const QString key = machine.home() + u"/audit.key"_qs;
    const QString checkpoints = machine.home() + u"/checkpoints.log"_qs;
    QCOMPARE(machine.run({u"audit"_qs, u"keygen"_qs, u"--out"_qs, key}).exitCode, 0);
    // The private key must be readable by its owner only. A second keygen to the same path ends
    // with 1, so an existing key is never overwritten.
    QCOMPARE(modeOf(key), 0600);
    QCOMPARE(machine.run({u"audit"_qs, u"keygen"_qs, u"--out"_qs, key}).exitCode, 1);

    QStringList printed;
    // Two checkpoints are appended to the same file. Each run prints its line, and the file must
    // hold exactly those lines in the same order.
    for (int i = 0; i < 2; ++i) {
        const ToolRun run = machine.run({u"audit"_qs, u"checkpoint"_qs, u"--out"_qs, checkpoints, u"--key"_qs, key});
        QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
        printed << run.output.trimmed();
    }
    QFile file(checkpoints);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromLatin1(file.readAll()).trimmed().split(u'\n'), printed);
    // The second checkpoint anchors the trail at Seq 3 and carries a signature after " sig=".
    QVERIFY2(printed.at(1).startsWith(u"ward-audit-checkpoint seq=3 "_qs) && printed.at(1).contains(u" sig="_qs),
             qPrintable(printed.at(1)));

    const QStringList verify{u"audit"_qs, u"verify"_qs, u"--checkpoint"_qs, checkpoints, u"--public-key"_qs, key + u".pub"_qs};
    const ToolRun intact = machine.run(verify);
    // With the checkpoints and the public key, verify checks the three rows and confirms that both
    // checkpoints are still reached.
    QVERIFY2(intact.exitCode == 0 && intact.output.contains(u"intact: 3 rows checked, reaching 2 checkpoint(s)"_qs),
             qPrintable(intact.output + intact.errors));
    {
        auto connection = machine.open();
        // The guard against deletion is removed the same way the update guard was above, and the
        // last row, Seq 3, is deleted.
        connection->execute(backend == Backend::SQLite ? u"DROP TRIGGER Audit.tr_audittrail_no_delete"_qs
                                                       : u"ALTER TABLE Audit.tbAuditTrail DISABLE TRIGGER USER"_qs);
        ward::Statement(*connection, u"DELETE FROM Audit.tbAuditTrail WHERE Seq = 3"_qs).exec();
    }
    // Verifying the trail alone still passes, because what remains is a consistent, shorter trail.
    // Only the signed checkpoint at Seq 3 shows that rows were cut from the end, so verifying
    // against it ends with 3.
    QCOMPARE(machine.run({u"audit"_qs, u"verify"_qs}).exitCode, 0);
    const ToolRun cut = machine.run(verify);
    QCOMPARE(cut.exitCode, 3);
    QVERIFY2(cut.output.contains(u"rows were cut from the end"_qs), qPrintable(cut.output));
}

void TestHospitalDbTool::whereFollowsXdgFolders() {
    AdminMachine machine(Backend::SQLite);
    QCOMPARE(machine.run({u"init"_qs}).exitCode, 0);
    const ToolRun where = machine.run({u"where"_qs});
    QCOMPARE(where.exitCode, 0);
    // "where" reports the settings file, the data folder, and the error log and drafts folder
    // under XDG_STATE_HOME.
    QVERIFY2(where.output.contains(machine.settingsFile()), qPrintable(where.output));
    QVERIFY2(where.output.contains(machine.settings().dataFolder), qPrintable(where.output));
    QVERIFY2(where.output.contains(machine.home() + u"/state/admission-record/errors.log"_qs), qPrintable(where.output));
    QVERIFY2(where.output.contains(machine.home() + u"/state/admission-record/drafts"_qs), qPrintable(where.output));
    // The default data folder is not pinned in the settings: moving XDG_DATA_HOME moves the data.
    const QString moved = machine.home() + u"/elsewhere"_qs;
    // Only XDG_DATA_HOME moves. The data folder follows it to elsewhere/hospital-system, and since
    // no database is there, "exists" ends with 1.
    const ToolRun afterMove = machine.run({u"where"_qs}, {}, moved);
    QVERIFY2(afterMove.output.contains(moved + u"/hospital-system"_qs), qPrintable(afterMove.output));
    QCOMPARE(machine.run({u"exists"_qs}, {}, moved).exitCode, 1);
}

// IT's system file and the user's own, each key with the file that supplied it; the password's
// source is named, its value never. Init leaves the system's settings where IT put them.
void TestHospitalDbTool::whereNamesTheSourceOfEachSetting() {
    AdminMachine machine(Backend::SQLite);
    {
        // The system file sets the data folder and a company name. The user's file overrides the
        // company name and holds a password. Both QSettings objects write their files when this
        // block ends.
        QSettings system(machine.systemSettingsFile(), QSettings::IniFormat);
        system.setValue(u"database/dataFolder"_qs, machine.home() + u"/ward-data"_qs);
        system.setValue(u"hospital/companyName"_qs, u"Saint Sample Hospital"_qs);
        QSettings user(machine.settingsFile(), QSettings::IniFormat);
        user.setValue(u"hospital/companyName"_qs, u"Ward Seven"_qs);
        user.setValue(u"database/password"_qs, u"Hidden-Secret-9"_qs);
    }
    // The user's file is made readable by its owner only, so the password in it does not set off a
    // warning from "where".
    QFile::setPermissions(machine.settingsFile(), QFile::ReadOwner | QFile::WriteOwner);
    // The user's file is read before init, so the test can show afterwards that init left it byte
    // for byte unchanged, even though init used the data folder from the system file.
    const QByteArray userFileBefore = [&] {
        QFile file(machine.settingsFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    const ToolRun init = machine.run({u"init"_qs});
    QVERIFY2(init.exitCode == 0, qPrintable(init.errors));
    QVERIFY(QFileInfo::exists(machine.home() + u"/ward-data/hospital.db"_qs));
    QFile userFile(machine.settingsFile());
    QVERIFY(userFile.open(QIODevice::ReadOnly));
    QCOMPARE(userFile.readAll(), userFileBefore);

    const ToolRun where = machine.run({u"where"_qs});
    QCOMPARE(where.exitCode, 0);
    const QStringList lines = where.output.split(u'\n');
    // Finds the first line of output that, with its indentation removed, starts with the given
    // key, and returns it trimmed. It returns an empty string when there is none, which then fails
    // the comparison.
    const auto line = [&lines](const QString& start) {
        for (const QString& l : lines)
            if (l.trimmed().startsWith(start)) return l.trimmed();
        return QString();
    };
    // Both files are listed, the system file before the user's own.
    QVERIFY2(where.output.indexOf(machine.systemSettingsFile()) < where.output.indexOf(u"  "_qs + machine.settingsFile()),
             qPrintable(where.output));
    // Each line has the form "key = value   from file". dataFolder comes from the system file.
    // companyName comes from the user's file, which takes precedence. The password is reported
    // only as "(not shown)", and its value appears on neither stream.
    QCOMPARE(line(u"database/dataFolder"_qs),
             u"database/dataFolder = %1/ward-data   from %2"_qs.arg(machine.home(), machine.systemSettingsFile()));
    QCOMPARE(line(u"hospital/companyName"_qs), u"hospital/companyName = Ward Seven   from %1"_qs.arg(machine.settingsFile()));
    QCOMPARE(line(u"database/password"_qs), u"database/password = (not shown)   from %1"_qs.arg(machine.settingsFile()));
    QVERIFY(!where.output.contains(u"Hidden-Secret-9"_qs) && !where.errors.contains(u"Hidden-Secret-9"_qs));

    // A key the hospital system does not know is named, with its file; the tool still answers.
    QSettings(machine.systemSettingsFile(), QSettings::IniFormat).setValue(u"database/sslmod"_qs, u"require"_qs);
    // The unknown key "sslmod" is reported together with the system file it came from, and "where"
    // still ends with 0. "exists" ends with 1 while that key is in place, even though init created
    // the database.
    const ToolRun misspelt = machine.run({u"where"_qs});
    QCOMPARE(misspelt.exitCode, 0);
    QVERIFY2(misspelt.errors.contains(u"\"sslmod\""_qs) && misspelt.errors.contains(machine.systemSettingsFile()),
             qPrintable(misspelt.errors));
    const ToolRun refused = machine.run({u"exists"_qs});
    QCOMPARE(refused.exitCode, 1);
}

// The oldest database this program made is refused until init upgrades it; init runs each step
// once, says what it did, keeps every row and leaves the schema a new database has.
void TestHospitalDbTool::upgradesTheOldestDatabaseStepByStep() {
    WARD_FETCH_BACKEND(backend);
    AdminMachine machine(backend);
    // The oldest fixture sits where this machine's settings point, and its rows are checked below.
    const QString loaded = machine.loadOldestDatabase();
    QVERIFY2(loaded.isEmpty(), qPrintable(loaded));

    const QString older = u"Run hospital-db init to upgrade the database."_qs;
    // A command other than init refuses the old database with exit 1, and the program's own open
    // throws SchemaVersion with the same sentence.
    const ToolRun refused = machine.run({u"user"_qs, u"unlock"_qs, u"N0007"_qs});
    QCOMPARE(refused.exitCode, 1);
    QVERIFY2(refused.errors.contains(older), qPrintable(refused.errors));
    try {
        machine.open();
        QFAIL("the program opened a database older than it knows");
    } catch (const ward::Error& error) {
        QCOMPARE(error.number(), ward::ErrorNumber::SchemaVersion);
        QCOMPARE(error.description(), older);
    }

    const ToolRun init = machine.run({u"init"_qs});
    QVERIFY2(init.exitCode == 0, qPrintable(init.errors));
    // Every step's line must appear, in the order SchemaSteps() lists them. previous starts at -1,
    // so a missing line (indexOf gives -1) fails. For steps 1 and 2 printed at offsets 40 and 95,
    // both checks pass, and swapping the lines would fail.
    qsizetype previous = -1;
    for (const ward::hospital::SchemaStep& step : ward::hospital::SchemaSteps()) {
        const qsizetype at = init.output.indexOf(u"Schema version %1: %2."_qs.arg(step.version).arg(step.description));
        QVERIFY2(at > previous, qPrintable(init.output));
        previous = at;
    }

    auto upgraded = machine.open();
    // After the upgrade the recorded version is the newest this program knows, and tbSchemaVersion
    // holds one row per step.
    QCOMPARE(ward::hospital::RecordedSchemaVersion(*upgraded), ward::hospital::KnownSchemaVersion());
    QCOMPARE(scalar(*upgraded, u"SELECT count(*) FROM Build_File.tbSchemaVersion"_qs),
             QString::number(ward::hospital::SchemaSteps().size()));
    // Rows in tables of four different databases keep their values through every step.
    QCOMPARE(scalar(*upgraded, u"SELECT ChiefComplaint FROM Patient_Data.tbPatientHistory WHERE IDNum = 'A000001'"_qs),
             u"Fever for three days"_qs);
    QCOMPARE(scalar(*upgraded, u"SELECT BP FROM Station.tbNurseVitalSigns WHERE IDNum = 'A000001'"_qs), u"120/80"_qs);
    QCOMPARE(scalar(*upgraded, u"SELECT Name FROM Build_File.tbEmployee WHERE EmployeeCode = 'N0007'"_qs), u"Old Nurse"_qs);
    QCOMPARE(scalar(*upgraded, u"SELECT count(*) FROM Medicare.tbDischargeDiagnosis"_qs), u"1"_qs);
    // The patient search's table holds the admission that was there before it.
    QCOMPARE(scalar(*upgraded, u"SELECT LastName || ', ' || FirstName FROM Patient_Data.tbPatientSearch WHERE IDNum = 'A000001'"_qs),
             u"Dela Cruz, Maria"_qs);
    // A fresh hospital from TestHospital on the same backend gives the shape a new database has.
    // The upgraded one must match it exactly.
    TestHospital fresh(backend);
    QCOMPARE(schemaShape(*upgraded), schemaShape(fresh.connection()));

    // Nothing is left to do the second time, and the tool's commands work on it again.
    const ToolRun again = machine.run({u"init"_qs});
    // Run a second time, init prints no step lines, and unlock now works on the upgraded database.
    QVERIFY2(again.exitCode == 0 && !again.output.contains(u"Schema version 1:"_qs), qPrintable(again.output));
    QCOMPARE(machine.run({u"user"_qs, u"unlock"_qs, u"N0007"_qs}).exitCode, 0);
}

// A database a newer program upgraded is refused by the program and by every command of the
// tool, init included, and left as it was.
void TestHospitalDbTool::refusesANewerDatabase() {
    WARD_FETCH_BACKEND(backend);
    AdminMachine machine(backend);
    QCOMPARE(machine.run({u"init"_qs}).exitCode, 0);
    // Recording a version one past the newest known makes this database look like it was upgraded
    // by a newer program.
    const int newer = ward::hospital::KnownSchemaVersion() + 1;
    machine.open()->execute(
        u"INSERT INTO Build_File.tbSchemaVersion (Version, Description) VALUES (%1, 'a change of a newer program')"_qs.arg(newer));

    const QString text = u"This database was upgraded by a newer version of the program; install that version."_qs;
    // init, unlock and audit each end with 1 and print the same sentence. init does not touch the
    // newer database either.
    for (const QStringList& command : {QStringList{u"init"_qs}, QStringList{u"user"_qs, u"unlock"_qs, u"N0001"_qs},
                                       QStringList{u"audit"_qs}}) {
        const ToolRun refused = machine.run(command);
        QCOMPARE(refused.exitCode, 1);
        QVERIFY2(refused.errors.contains(text), qPrintable(command.join(u' ') + u": "_qs + refused.errors));
    }
    try {
        machine.open();
        QFAIL("the program opened a database newer than it knows");
    } catch (const ward::Error& error) {
        QCOMPARE(error.number(), ward::ErrorNumber::SchemaVersion);
        QCOMPARE(error.description(), text);
    }
    // Opening with the schema check skipped shows the recorded version is still the newer one, so
    // nothing the tool ran changed it.
    auto connection = machine.open(ward::hospital::SchemaCheck::Skipped);
    QCOMPARE(ward::hospital::RecordedSchemaVersion(*connection), newer);
}

// The patient data init creates is its owner's alone: the folders 0700, the database files 0600.
void TestHospitalDbTool::databaseFilesArePrivate() {
    AdminMachine machine(Backend::SQLite);
    QCOMPARE(machine.run({u"init"_qs}).exitCode, 0);
    const QDir data(machine.settings().dataFolder);
    const QStringList files = data.entryList({u"*.db"_qs}, QDir::Files);
    // One file per hospital database plus the main hospital.db, the same layout the oldest fixture
    // attaches.
    QCOMPARE(files.size(), 1 + ward::hospital::HospitalDatabases().size()); // the main file and each database
    for (const QString& file : files)
        QCOMPARE(modeOf(data.filePath(file)), 0600);
    // The data folder, its parent (the machine's data home), and the folder of the user's settings
    // file must all be 0700.
    for (const QString& folder : {data.path(), QFileInfo(data.path()).absolutePath(),
                                  QFileInfo(machine.settingsFile()).absolutePath()})
        QCOMPARE(modeOf(folder), 0700);
}

// "where" warns when the settings file holds the database password and others may read it.
void TestHospitalDbTool::whereWarnsOfAReadablePassword_data() {
    // A warning is expected only when the file holds a password and its mode gives read access
    // beyond the owner. In 0640 the group may read the file; in 0644 everyone may. Without a
    // password, even 0644 gets no warning.
    QTest::addColumn<bool>("password");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("warned");
    QTest::newRow("password, owner only") << true << 0600 << false;
    QTest::newRow("password, group may read") << true << 0640 << true;
    QTest::newRow("password, everyone may read") << true << 0644 << true;
    QTest::newRow("no password, everyone may read") << false << 0644 << false;
}

void TestHospitalDbTool::whereWarnsOfAReadablePassword() {
    QFETCH(bool, password);
    QFETCH(int, mode);
    QFETCH(bool, warned);
    AdminMachine machine(Backend::SQLite);
    QCOMPARE(machine.run({u"init"_qs}).exitCode, 0);
    // The password is written after init. chmod follows, so the mode under test is the one the
    // file has when "where" runs.
    if (password) QSettings(machine.settingsFile(), QSettings::IniFormat).setValue(u"database/password"_qs, u"Ward-Secret-9"_qs);
    QCOMPARE(::chmod(QFile::encodeName(machine.settingsFile()).constData(), static_cast<mode_t>(mode)), 0);
    const ToolRun where = machine.run({u"where"_qs});
    QCOMPARE(where.exitCode, 0);
    QCOMPARE(where.errors.contains(u"Warning:"_qs), warned);
    if (warned) {
        // The warning names the file and the password setting, never the password's value.
        QVERIFY2(where.errors.contains(machine.settingsFile()) && where.errors.contains(u"password"_qs), qPrintable(where.errors));
        QVERIFY(!where.errors.contains(u"Ward-Secret-9"_qs));
    }
}



void TestHospitalDbTool::commandsOnAMissingDatabaseCreateNothing() {
    AdminMachine machine(Backend::SQLite);
    // On an SQLite machine where init never ran, adding a user ends with 1 and names the missing
    // data folder. It does not echo the password it read, and it leaves no data folder behind.
    const ToolRun run = machine.run({u"user"_qs, u"add"_qs, u"N1"_qs, u"Name"_qs, u"--password-stdin"_qs}, "secret\n");
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.errors.contains(machine.settings().dataFolder) && run.errors.contains(u"does not exist"_qs), qPrintable(run.errors));
    QVERIFY(!run.errors.contains(u"secret"_qs));
    QVERIFY(!QFileInfo::exists(machine.settings().dataFolder));
}

void TestHospitalDbTool::generateFillsOnlyAnEmptyHospital() {
    WARD_FETCH_BACKEND(backend);
    AdminMachine machine(backend);
    // Scale 0.001: 300 patients, 1,000 admissions, 10,000 readings, one long stay with both views.
    const ToolRun generated = machine.run({u"generate"_qs, u"--scale"_qs, u"0.001"_qs});
    QVERIFY2(generated.exitCode == 0, qPrintable(generated.errors));
    QVERIFY2(generated.errors.contains(u"100%"_qs), qPrintable(generated.errors)); // progress was shown

    // Readings per admission are drawn at random, so their total is near the plan, not on it;
    // the tool says how many it wrote.
    const QRegularExpressionMatch readings =
        QRegularExpression(u"(\\d+) vital-sign readings"_qs).match(generated.output + generated.errors);
    QVERIFY2(readings.hasMatch(), qPrintable(generated.output));
    const int readingCount = readings.captured(1).toInt();
    // The plan at this scale is 10,000 readings. The reported total must be more than 9,000 and at
    // most 10,000, and the table must then hold exactly the reported number.
    QVERIFY2(readingCount > 9000 && readingCount <= 10000, qPrintable(readings.captured(0)));

    auto connection = machine.open();
    const auto& dialect = connection->dialect();
    const auto table = [&](const char* database, const char* name) {
        return dialect.table(QLatin1String(database), QLatin1String(name));
    };
    const struct {
        QString table;
        int rows;
    } expected[] = {{table("Patient_Data", "tbMaster"), 300},        {table("Patient_Data", "tbPatient"), 1000},
                    {table("Patient_Data", "tbPatientHistory"), 1000}, {table("Station", "tbNurseProfile"), 1000},
                    {table("Station", "tbNurseVitalSigns"), readingCount},   {table("patient_files", "tbpatientimage"), 2}};
    for (const auto& [name, rows] : expected)
        QCOMPARE(scalar(*connection, u"SELECT count(*) FROM "_qs + name).toInt(), rows);
    // The admission with the most readings has 500 of them, counted by grouping the readings per
    // admission number.
    QCOMPARE(scalar(*connection, QStringLiteral("SELECT max(n) FROM (SELECT count(*) AS n FROM %1 GROUP BY IDNum) r")
                                     .arg(table("Station", "tbNurseVitalSigns"))),
             u"500"_qs);
    if (backend == Backend::SQLite) {
        // However the load is sped up, the files must stay in rollback-journal mode: in WAL mode a
        // save spanning two files would no longer commit atomically.
        for (const char* database : {"Patient_Data", "Station", "patient_files"})
            QCOMPARE(scalar(*connection, QStringLiteral("PRAGMA %1.journal_mode").arg(QLatin1String(database))), u"delete"_qs);
    }
    // After the first run the tables hold admissions. A second generate must end with 1, name the
    // reason, and leave every table's row count as it was.
    const QMap<QString, int> before = rowCounts(*connection);
    connection.reset();

    const ToolRun again = machine.run({u"generate"_qs, u"--scale"_qs, u"0.001"_qs});
    QCOMPARE(again.exitCode, 1);
    QVERIFY2(again.errors.contains(u"already holds admissions"_qs), qPrintable(again.errors));
    connection = machine.open();
    QCOMPARE(rowCounts(*connection), before);
}

// A mistake on the command line is named, ends with 2 (an unknown employee with 1), and nothing
// is printed or done before it is found.
void TestHospitalDbTool::commandLineMistakesAreNamed_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("named");
    // Each row gives the command line, the expected exit code (2 for a usage mistake, 1 for the
    // unknown employee), and the exact sentence that must follow "hospital-db: ".
    QTest::newRow("unknown option") << QStringList{u"--bogus"_qs} << 2 << u"Unknown option --bogus."_qs;
    QTest::newRow("unknown command") << QStringList{u"frobnicate"_qs} << 2 << u"Unknown command \"frobnicate\"."_qs;
    QTest::newRow("option of a command") << QStringList{u"init"_qs, u"--dmeo"_qs} << 2 << u"Unknown option --dmeo."_qs;
    QTest::newRow("extra operand") << QStringList{u"user"_qs, u"unlock"_qs, u"N0001"_qs, u"N0002"_qs} << 2
                                   << u"Unexpected argument \"N0002\"."_qs;
    QTest::newRow("missing operand") << QStringList{u"user"_qs, u"add"_qs, u"N0003"_qs} << 2
                                     << u"user add wants an employee code and a name."_qs;
    QTest::newRow("option without its value") << QStringList{u"export-fhir"_qs, u"--out"_qs} << 2 << u"--out wants a value."_qs;
    QTest::newRow("not a date") << QStringList{u"audit"_qs, u"--since"_qs, u"yesterday"_qs} << 2
                                << u"--since wants a date as yyyy-mm-dd, not \"yesterday\"."_qs;
    // Zero and a word are both refused with the same sentence, which quotes the value given.
    QTest::newRow("scale of nothing") << QStringList{u"generate"_qs, u"--scale"_qs, u"0"_qs} << 2
                                      << u"--scale wants a number above 0, not \"0\"."_qs;
    QTest::newRow("scale not a number") << QStringList{u"generate"_qs, u"--scale"_qs, u"big"_qs} << 2
                                        << u"--scale wants a number above 0, not \"big\"."_qs;
    QTest::newRow("unlock an unknown employee") << QStringList{u"user"_qs, u"unlock"_qs, u"NOPE"_qs} << 1
                                                << u"There is no employee with the code NOPE."_qs;
}

void TestHospitalDbTool::commandLineMistakesAreNamed() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, named);
    AdminMachine machine(Backend::SQLite);
    // init runs first, so every error below is about the arguments and not a missing database.
    QCOMPARE(machine.run({u"init"_qs}).exitCode, 0);
    const ToolRun run = machine.run(arguments);
    QCOMPARE(run.exitCode, exitCode);
    // The error must be the first thing on standard error and end its own line. A usage mistake
    // also prints the usage text after it. Standard output must stay empty, which shows nothing
    // was done before the mistake was found.
    QVERIFY2(run.errors.startsWith(u"hospital-db: "_qs + named + u'\n'), qPrintable(run.errors));
    if (exitCode == 2) QVERIFY2(run.errors.contains(u"\nUsage:\n"_qs), qPrintable(run.errors));
    QCOMPARE(run.output, QString());
}

void TestHospitalDbTool::helpNamesTheCommandNotItsPath() {
    AdminMachine machine(Backend::SQLite);
    // Help ends with 0 and names the command as "hospital-db", never the path it was started from
    // in WARD_BIN_DIR.
    const ToolRun help = machine.run({u"--help"_qs});
    QCOMPARE(help.exitCode, 0);
    QVERIFY2(help.output.startsWith(u"Usage: hospital-db "_qs), qPrintable(help.output));
    QVERIFY2(!help.output.contains(qEnvironmentVariable("WARD_BIN_DIR")), qPrintable(help.output));
}

// No widgets are used here, since the tool runs as a separate process, so the test runs under a
// core application without a GUI.
QTEST_GUILESS_MAIN(TestHospitalDbTool)
#include "tst_hospitaldbtool.moc"
