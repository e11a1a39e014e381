// The administration tool as hospital IT uses it: init creates or completes the database without
// touching a single existing row, demo data goes only into an empty hospital, accounts are kept
// as Argon2id hashes, and settings and data follow the XDG base directories.

#include "audit/audittrail.h"
#include "db/statement.h"
#include "hospital/database/accounts.h"
#include "hospital/database/hospitaldatabase.h"
#include "hospital/database/schema.h"
#include "hospital/database/signinguard.h"
#include "testhospital.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <sys/stat.h>

using ward::hospital::DatabaseSettings;
using ward::test::Backend;
using ward::test::TestHospital;

namespace {

int modeOf(const QString& path) {
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? static_cast<int>(status.st_mode & 0777) : -1;
}

struct ToolRun {
    int exitCode = -1;
    QString output;
    QString errors;
};

// One administrator's machine: its own XDG folders, optionally a PostgreSQL server.
class AdminMachine {
public:
    explicit AdminMachine(Backend backend) : m_backend(backend) {
        m_settings.backend = u"sqlite"_qs;
        m_settings.dataFolder = m_home.filePath(u"data/hospital-system"_qs);
        if (backend == Backend::PostgreSQL) {
            m_settings.backend = u"postgresql"_qs;
            m_settings.host = qEnvironmentVariable("WARD_TEST_PG_HOST");
            m_settings.port = qEnvironmentVariableIntValue("WARD_TEST_PG_PORT");
            m_settings.user = qEnvironmentVariable("WARD_TEST_PG_USER");
            m_settings.password = qEnvironmentVariable("WARD_TEST_PG_PASSWORD");
            m_settings.databaseName = u"ward_tool_"_qs + QUuid::createUuid().toString(QUuid::Id128).left(10);
            // The server password comes from the environment, never from the file.
            QSettings ini(settingsFile(), QSettings::IniFormat);
            ini.setValue(u"database/backend"_qs, m_settings.backend);
            ini.setValue(u"database/host"_qs, m_settings.host);
            ini.setValue(u"database/port"_qs, m_settings.port);
            ini.setValue(u"database/user"_qs, m_settings.user);
            ini.setValue(u"database/name"_qs, m_settings.databaseName);
        }
    }
    ~AdminMachine() {
        if (m_backend == Backend::PostgreSQL) ward::test::DropPostgresDatabase(m_settings);
    }

    QString settingsFile() const { return m_home.filePath(u"config/hospital-system/hospital.ini"_qs); }
    const DatabaseSettings& settings() const { return m_settings; }
    QString home() const { return m_home.path(); }

    ToolRun run(const QStringList& arguments, const QByteArray& input = {}, const QString& dataHome = {}) const {
        QProcess tool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"XDG_CONFIG_HOME"_qs, m_home.filePath(u"config"_qs));
        environment.insert(u"XDG_DATA_HOME"_qs, dataHome.isEmpty() ? m_home.filePath(u"data"_qs) : dataHome);
        environment.insert(u"XDG_STATE_HOME"_qs, m_home.filePath(u"state"_qs));
        if (m_backend == Backend::PostgreSQL) environment.insert(u"HOSPITAL_DB_PASSWORD"_qs, m_settings.password);
        else environment.remove(u"HOSPITAL_DB_PASSWORD"_qs);
        tool.setProcessEnvironment(environment);
        tool.start(qEnvironmentVariable("WARD_BIN_DIR") + u"/hospital-db"_qs, arguments);
        if (!tool.waitForStarted()) return {};
        tool.write(input);
        tool.closeWriteChannel();
        tool.waitForFinished(120000);
        return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1,
                QString::fromUtf8(tool.readAllStandardOutput()), QString::fromUtf8(tool.readAllStandardError())};
    }

    std::unique_ptr<ward::DbConnection> open() const {
        return ward::hospital::OpenHospitalConnection(m_settings, u"tool-check-"_qs + QUuid::createUuid().toString());
    }

private:
    Backend m_backend;
    QTemporaryDir m_home;
    DatabaseSettings m_settings;
};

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

QString scalar(ward::DbConnection& connection, const QString& sql) {
    ward::Statement statement(connection, sql);
    statement.exec();
    return statement.next() ? statement.text(0) : QString();
}

} // namespace

class TestHospitalDbTool : public QObject {
    Q_OBJECT

private slots:
    void initTwiceKeepsEveryRow_data() { ward::test::AddBackendRows(); }
    void initTwiceKeepsEveryRow();
    void accounts();
    void whereFollowsXdgFolders();
    void databaseFilesArePrivate();
    void whereWarnsOfAReadablePassword_data();
    void whereWarnsOfAReadablePassword();
    void commandsOnAMissingDatabaseCreateNothing();
    void auditListsVerifiesAndNamesABrokenRow_data() { ward::test::AddBackendRows(); }
    void auditListsVerifiesAndNamesABrokenRow();
    void unlockEndsALockOut();
    void generateFillsOnlyAnEmptyHospital_data() { ward::test::AddBackendRows(); }
    void generateFillsOnlyAnEmptyHospital();
};

void TestHospitalDbTool::initTwiceKeepsEveryRow() {
    WARD_FETCH_BACKEND(backend);
    AdminMachine machine(backend);
    QCOMPARE(machine.run({u"exists"_qs}).exitCode, 1);

    const ToolRun first = machine.run({u"init"_qs, u"--demo"_qs});
    QVERIFY2(first.exitCode == 0, qPrintable(first.errors));
    const QRegularExpressionMatch signIn =
        QRegularExpression(u"employee code (\\S+) and password (\\S+)"_qs).match(first.output);
    QVERIFY2(signIn.hasMatch(), qPrintable(first.output));
    QCOMPARE(machine.run({u"exists"_qs}).exitCode, 0);

    auto connection = machine.open();
    const QString employee = connection->dialect().table(u"Build_File"_qs, u"tbEmployee"_qs);
    QVERIFY(ward::hospital::Accounts(*connection).verify(signIn.captured(1), signIn.captured(2)));
    const QString hash = scalar(*connection, QStringLiteral("SELECT PasswordHash FROM %1").arg(employee));
    QVERIFY(hash.startsWith(u"$argon2id$"_qs));
    QVERIFY(!hash.contains(signIn.captured(2)));
    QVERIFY(!QFile(machine.settingsFile()).exists() || !QSettings(machine.settingsFile(), QSettings::IniFormat).contains(u"database/password"_qs));

    // The ward has been working: a changed row, a new row, and a table an old version lacked.
    const QString history = connection->dialect().table(u"Patient_Data"_qs, u"tbPatientHistory"_qs);
    const QString rooms = connection->dialect().table(u"Build_File"_qs, u"tbRoom"_qs);
    ward::Statement(*connection, QStringLiteral("UPDATE %1 SET CourseWard = 'Changed by the ward' WHERE IDNum = "
                                                "(SELECT min(IDNum) FROM %1)").arg(history)).exec();
    ward::Statement(*connection, QStringLiteral("INSERT INTO %1 (IDNum, CourseWard) VALUES ('9999999', 'new')").arg(history)).exec();
    QMap<QString, int> before = rowCounts(*connection);
    before.insert(rooms, 0); // comes back empty
    connection->execute(u"DROP TABLE "_qs + rooms);
    // A database from before the audit trail gains it.
    if (backend == Backend::PostgreSQL) connection->execute(u"DROP SCHEMA Audit CASCADE"_qs);
    connection.reset();
    if (backend == Backend::SQLite) QVERIFY(QFile::remove(machine.settings().dataFolder + u"/Audit.db"_qs));

    const ToolRun again = machine.run({u"init"_qs});
    QVERIFY2(again.exitCode == 0, qPrintable(again.errors));
    const ToolRun demoAgain = machine.run({u"init"_qs, u"--demo"_qs});
    QVERIFY2(demoAgain.exitCode == 0, qPrintable(demoAgain.errors));
    QVERIFY2(demoAgain.output.contains(u"no demo data was added"_qs), qPrintable(demoAgain.output));
    QVERIFY(!demoAgain.output.contains(u"password"_qs));

    connection = machine.open();
    QCOMPARE(rowCounts(*connection), before);
    QCOMPARE(scalar(*connection, QStringLiteral("SELECT count(*) FROM %1 WHERE CourseWard = 'Changed by the ward'").arg(history)), u"1"_qs);
    QVERIFY(ward::hospital::Accounts(*connection).verify(signIn.captured(1), signIn.captured(2)));
}

void TestHospitalDbTool::accounts() {
    AdminMachine machine(Backend::SQLite);
    QCOMPARE(machine.run({u"init"_qs}).exitCode, 0);

    struct Step {
        QStringList arguments;
        QByteArray input;
        int exitCode;
        QString says;
    };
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
    for (const Step& step : steps) {
        const ToolRun run = machine.run(step.arguments, step.input);
        const QString context = step.arguments.join(u' ') + u": "_qs + run.output + run.errors;
        QVERIFY2(run.exitCode == step.exitCode, qPrintable(context));
        QVERIFY2((run.output + run.errors).contains(step.says), qPrintable(context));
    }
    {
        auto connection = machine.open();
        ward::hospital::Accounts accounts(*connection);
        QCOMPARE(accounts.nameOf(u"N2000"_qs), u"Ana O'Neil"_qs);
        QVERIFY(accounts.verify(u"N2000"_qs, u"first pass phrase"_qs));
        QVERIFY(!accounts.verify(u"N2000"_qs, u"first pass phras"_qs));
        QVERIFY(!accounts.verify(u"N2001"_qs, u"first pass phrase"_qs));
    }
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
        for (const QString& admission : {u"A1"_qs, u"A2"_qs, u"A1"_qs})
            ward::audit::AppendOnItsOwn(*connection, {u"N1001"_qs, ward::audit::Action::AdmissionViewed, admission, QString()});
    }
    const ToolRun one = machine.run({u"audit"_qs, u"--admission"_qs, u"A1"_qs});
    QCOMPARE(one.exitCode, 0);
    QCOMPARE(one.output.count(u"admission viewed"_qs), 2);
    QVERIFY(!one.output.contains(u"A2"_qs));
    const ToolRun csv = machine.run({u"audit"_qs, u"--user"_qs, u"N1001"_qs, u"--since"_qs,
                                     QDate::currentDate().toString(Qt::ISODate), u"--csv"_qs});
    QCOMPARE(csv.output.count(u"\r\n"_qs), 4);
    QVERIFY(machine.run({u"audit"_qs, u"--since"_qs, u"yesterday"_qs}).errors.contains(u"yyyy-mm-dd"_qs));

    const ToolRun intact = machine.run({u"audit"_qs, u"verify"_qs});
    QCOMPARE(intact.exitCode, 0);
    QVERIFY2(intact.output.contains(u"intact: 3 rows"_qs), qPrintable(intact.output));
    {
        auto connection = machine.open();
        connection->execute(backend == Backend::SQLite ? u"DROP TRIGGER Audit.tr_audittrail_no_update"_qs
                                                       : u"ALTER TABLE Audit.tbAuditTrail DISABLE TRIGGER USER"_qs);
        ward::Statement(*connection, u"UPDATE Audit.tbAuditTrail SET IDNum = 'A9' WHERE Seq = 2"_qs).exec();
    }
    const ToolRun broken = machine.run({u"audit"_qs, u"verify"_qs});
    QCOMPARE(broken.exitCode, 3);
    QVERIFY2(broken.output.contains(u"broken at row 2"_qs), qPrintable(broken.output));
}

void TestHospitalDbTool::unlockEndsALockOut() {
    AdminMachine machine(Backend::SQLite);
    QCOMPARE(machine.run({u"init"_qs}).exitCode, 0);
    QCOMPARE(machine.run({u"user"_qs, u"add"_qs, u"N2000"_qs, u"Ana"_qs, u"--password-stdin"_qs}, "first pass phrase\n").exitCode, 0);
    auto connection = machine.open();
    ward::hospital::SignInGuard guard(*connection);
    for (int i = 0; i < 3; ++i) guard.attempt(u"N2000"_qs, u"wrong"_qs);
    QCOMPARE(guard.attempt(u"N2000"_qs, u"first pass phrase"_qs).outcome, ward::hospital::SignInGuard::Outcome::Waiting);
    const ToolRun unlock = machine.run({u"user"_qs, u"unlock"_qs, u"N2000"_qs});
    QCOMPARE(unlock.exitCode, 0);
    QVERIFY2(unlock.output.contains(u"may sign in again"_qs), qPrintable(unlock.output));
    QCOMPARE(guard.attempt(u"N2000"_qs, u"first pass phrase"_qs).outcome, ward::hospital::SignInGuard::Outcome::SignedIn);
    QVERIFY(machine.run({u"user"_qs, u"unlock"_qs, u"N2000"_qs}).output.contains(u"had no failed sign-ins"_qs));
}

void TestHospitalDbTool::whereFollowsXdgFolders() {
    AdminMachine machine(Backend::SQLite);
    QCOMPARE(machine.run({u"init"_qs}).exitCode, 0);
    const ToolRun where = machine.run({u"where"_qs});
    QCOMPARE(where.exitCode, 0);
    QVERIFY2(where.output.contains(machine.settingsFile()), qPrintable(where.output));
    QVERIFY2(where.output.contains(machine.settings().dataFolder), qPrintable(where.output));
    QVERIFY2(where.output.contains(machine.home() + u"/state/admission-record/errors.log"_qs), qPrintable(where.output));
    QVERIFY2(where.output.contains(machine.home() + u"/state/admission-record/drafts"_qs), qPrintable(where.output));
    // The default data folder is not pinned in the settings: moving XDG_DATA_HOME moves the data.
    const QString moved = machine.home() + u"/elsewhere"_qs;
    const ToolRun afterMove = machine.run({u"where"_qs}, {}, moved);
    QVERIFY2(afterMove.output.contains(moved + u"/hospital-system"_qs), qPrintable(afterMove.output));
    QCOMPARE(machine.run({u"exists"_qs}, {}, moved).exitCode, 1);
}

// The patient data init creates is its owner's alone: the folders 0700, the database files 0600.
void TestHospitalDbTool::databaseFilesArePrivate() {
    AdminMachine machine(Backend::SQLite);
    QCOMPARE(machine.run({u"init"_qs}).exitCode, 0);
    const QDir data(machine.settings().dataFolder);
    const QStringList files = data.entryList({u"*.db"_qs}, QDir::Files);
    QCOMPARE(files.size(), 1 + ward::hospital::HospitalDatabases().size()); // the main file and each database
    for (const QString& file : files)
        QCOMPARE(modeOf(data.filePath(file)), 0600);
    for (const QString& folder : {data.path(), QFileInfo(data.path()).absolutePath(),
                                  QFileInfo(machine.settingsFile()).absolutePath()})
        QCOMPARE(modeOf(folder), 0700);
}

// "where" warns when the settings file holds the database password and others may read it.
void TestHospitalDbTool::whereWarnsOfAReadablePassword_data() {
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
    if (password) QSettings(machine.settingsFile(), QSettings::IniFormat).setValue(u"database/password"_qs, u"Ward-Secret-9"_qs);
    QCOMPARE(::chmod(QFile::encodeName(machine.settingsFile()).constData(), static_cast<mode_t>(mode)), 0);
    const ToolRun where = machine.run({u"where"_qs});
    QCOMPARE(where.exitCode, 0);
    QCOMPARE(where.errors.contains(u"Warning:"_qs), warned);
    if (warned) {
        QVERIFY2(where.errors.contains(machine.settingsFile()) && where.errors.contains(u"password"_qs), qPrintable(where.errors));
        QVERIFY(!where.errors.contains(u"Ward-Secret-9"_qs));
    }
}



void TestHospitalDbTool::commandsOnAMissingDatabaseCreateNothing() {
    AdminMachine machine(Backend::SQLite);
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
    QCOMPARE(scalar(*connection, QStringLiteral("SELECT max(n) FROM (SELECT count(*) AS n FROM %1 GROUP BY IDNum) r")
                                     .arg(table("Station", "tbNurseVitalSigns"))),
             u"500"_qs);
    if (backend == Backend::SQLite) {
        // However the load is sped up, the files must stay in rollback-journal mode: in WAL mode a
        // save spanning two files would no longer commit atomically.
        for (const char* database : {"Patient_Data", "Station", "patient_files"})
            QCOMPARE(scalar(*connection, QStringLiteral("PRAGMA %1.journal_mode").arg(QLatin1String(database))), u"delete"_qs);
    }
    const QMap<QString, int> before = rowCounts(*connection);
    connection.reset();

    const ToolRun again = machine.run({u"generate"_qs, u"--scale"_qs, u"0.001"_qs});
    QCOMPARE(again.exitCode, 1);
    QVERIFY2(again.errors.contains(u"already holds admissions"_qs), qPrintable(again.errors));
    connection = machine.open();
    QCOMPARE(rowCounts(*connection), before);
}

QTEST_GUILESS_MAIN(TestHospitalDbTool)
#include "tst_hospitaldbtool.moc"
