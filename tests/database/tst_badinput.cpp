// A hospital database that cannot be used gives one clear error naming what failed, never the
// password, and leaves every file and table as it was.

#include "base/error.h"
#include "db/statement.h"
#include "hospital/database/hospitaldatabase.h"
#include "privatepgserver.h"
#include "testhospital.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QUuid>


using ward::hospital::DatabaseSettings;
using ward::test::Backend;
using ward::test::TestHospital;

namespace {

// Every file of a folder with a digest of its bytes: "nothing written" made checkable.
QMap<QString, QByteArray> snapshot(const QString& folder) {
    // Keyed by file name alone, so two snapshots of the same folder are equal only when the same
    // files hold the same bytes; a file added, removed or rewritten by an open shows up as a
    // difference.
    QMap<QString, QByteArray> files;
    // Hidden files are included and subfolders are not; a folder that does not exist lists
    // nothing, so its snapshot is an empty map and can still be compared.
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden);
    for (const QFileInfo& entry : entries) {
        QFile file(entry.absoluteFilePath());
        QByteArray digest;
        // A file that cannot be opened keeps an empty digest, so it still counts as present in the
        // snapshot.
        if (file.open(QIODevice::ReadOnly)) digest = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
        files.insert(entry.fileName(), digest);
    }
    return files;
}

// The error an open fails with; an empty description when it did not fail.
ward::Error openError(const DatabaseSettings& settings) {
    try {
        // The connection name is unique for each call, and the connection is released as soon as
        // the try block ends.
        auto connection = ward::hospital::OpenHospitalConnection(settings, u"bad-input-"_qs + QUuid::createUuid().toString());
    } catch (const ward::Error& error) {
        return error;
    }
    // Number 0 with an empty description stands for success; callers test the description, not the
    // number, to see whether the open failed.
    return ward::Error(0, QString());
}

// Each unset environment variable leaves its field empty.
DatabaseSettings postgresSettings(const QString& databaseName) {
    DatabaseSettings settings;
    settings.backend = u"postgresql"_qs;
    settings.host = qEnvironmentVariable("WARD_TEST_PG_HOST");
    settings.port = qEnvironmentVariable("WARD_TEST_PG_PORT");
    settings.user = qEnvironmentVariable("WARD_TEST_PG_USER");
    settings.password = qEnvironmentVariable("WARD_TEST_PG_PASSWORD");
    settings.databaseName = databaseName;
    return settings;
}

} // namespace

// Each `_data` slot adds rows that the slot of the same name reads through QFETCH; QtTest runs
// that slot once per row.
class TestBadInput : public QObject {
    Q_OBJECT

private slots:
    void brokenSqliteFolder_data();
    void brokenSqliteFolder();
    void unreadableSqliteFolder();
    void postgresRefusal_data();
    void postgresRefusal();
    void unknownBackend();
};

void TestBadInput::brokenSqliteFolder_data() {
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("named");      // the folder or file the error must name
    QTest::addColumn<QString>("because");    // and what went wrong
    // `damage` is matched in brokenSqliteFolder by exact text or by its "remove " or "corrupt "
    // prefix, which is followed by a file name.
    QTest::newRow("missing folder") << u"remove folder"_qs << u"hospital-data"_qs << u"does not exist"_qs;
    QTest::newRow("folder is a file") << u"file instead of folder"_qs << u"hospital-data"_qs << u"not a folder"_qs;
    QTest::newRow("missing database file") << u"remove Station.db"_qs << u"Station.db"_qs << u"missing"_qs;
    QTest::newRow("missing main file") << u"remove hospital.db"_qs << u"hospital.db"_qs << u"missing"_qs;
    QTest::newRow("corrupt database file") << u"corrupt Medicare.db"_qs << u"Medicare.db"_qs << u"not a database"_qs;
    QTest::newRow("corrupt main file") << u"corrupt hospital.db"_qs << u"hospital.db"_qs << u"not a database"_qs;
    QTest::newRow("empty folder setting") << u"no folder"_qs << u"data folder"_qs << u"configured"_qs;
}

void TestBadInput::brokenSqliteFolder() {
    QFETCH(QString, damage);
    QFETCH(QString, named);
    QFETCH(QString, because);
    // The data folder sits one level below the temporary folder, so it can be removed or replaced
    // by a file while the temporary folder stays.
    QTemporaryDir parent;
    DatabaseSettings settings;
    settings.backend = u"sqlite"_qs;
    settings.dataFolder = parent.filePath(u"hospital-data"_qs);
    // Resetting the returned object at once closes the new database before it is damaged.
    ward::hospital::CreateHospitalDatabase(settings, u"create"_qs).reset();

    const QString folder = settings.dataFolder;
    if (damage == u"remove folder") {
        QVERIFY(QDir(folder).removeRecursively());
    } else if (damage == u"file instead of folder") {
        QVERIFY(QDir(folder).removeRecursively());
        QFile file(folder);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (damage.startsWith(u"remove ")) {
        // mid(7) drops "remove ", so "remove Station.db" deletes "Station.db".
        QVERIFY(QFile::remove(QDir(folder).filePath(damage.mid(7))));
    } else if (damage.startsWith(u"corrupt ")) {
        // mid(8) drops "corrupt ", so "corrupt Medicare.db" overwrites "Medicare.db".
        QFile file(QDir(folder).filePath(damage.mid(8)));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray(8192, 'x')); // what a half-copied or overwritten file looks like
    } else if (damage == u"no folder") {
        // `folder` still holds the path, so the snapshots check that the intact database is left
        // alone even with no folder configured.
        settings.dataFolder.clear();
    }
    // Taken after the damage and before any open, so only changes made by the open or the
    // existence check count.
    const QMap<QString, QByteArray> before = snapshot(folder);

    const ward::Error error = openError(settings);
    QVERIFY2(!error.description().isEmpty(), "the damaged database was opened");
    QCOMPARE(error.number(), ward::ErrorNumber::ConnectionFailed);
    QVERIFY2(error.description().contains(named), qPrintable(error.description()));
    QVERIFY2(error.description().contains(because), qPrintable(error.description()));

    // Checked both after the open and after HospitalDatabaseExists, so that neither one writes to
    // the folder.
    QCOMPARE(snapshot(folder), before);
    // Opening must not recreate a removed folder.
    if (damage == u"remove folder") QVERIFY(!QFileInfo::exists(folder));
    QVERIFY(!ward::hospital::HospitalDatabaseExists(settings));
    QCOMPARE(snapshot(folder), before);
}

void TestBadInput::unreadableSqliteFolder() {
    // The superuser ignores permission bits, so removing them would not block the read.
    if (geteuid() == 0) QSKIP("The superuser reads every folder");
    QTemporaryDir parent;
    DatabaseSettings settings;
    settings.backend = u"sqlite"_qs;
    settings.dataFolder = parent.filePath(u"hospital-data"_qs);
    ward::hospital::CreateHospitalDatabase(settings, u"create"_qs).reset();
    // An empty permission set takes every read, write and search bit from the folder.
    QVERIFY(QFile::setPermissions(settings.dataFolder, QFileDevice::Permissions()));
    const ward::Error error = openError(settings);
    // Access is restored before the assertion so the temporary folder can still be deleted if the
    // check fails.
    QFile::setPermissions(settings.dataFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY2(error.description().contains(u"hospital-data"_qs) && error.description().contains(u"cannot be read"_qs),
             qPrintable(error.description()));
}

void TestBadInput::postgresRefusal_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("because");
    QTest::newRow("wrong password") << u"password"_qs << u"password authentication failed"_qs;
    QTest::newRow("unknown database") << u"database"_qs << u"does not exist"_qs;
    QTest::newRow("unreachable server") << u"server"_qs << u"127.0.0.1"_qs;
}

void TestBadInput::postgresRefusal() {
    QFETCH(QString, fault);
    QFETCH(QString, because);
    // The unreachable-server row needs no running server, so only the other rows are skipped.
    if (fault != u"server" && !TestHospital::postgresAvailable()) QSKIP("No PostgreSQL test server (run through test.sh)");

    // A fresh name keeps a database left by another run from making the name exist; for example,
    // "ward_refused_" followed by the first ten hex digits of the UUID.
    const QString name = u"ward_refused_"_qs + QUuid::createUuid().toString(QUuid::Id128).left(10);
    DatabaseSettings settings = postgresSettings(name);
    // The random suffix makes the password distinctive, so finding it in an error text cannot
    // happen by chance.
    const QString wrongPassword = u"Wr0ng-pa55word-"_qs + QUuid::createUuid().toString(QUuid::Id128).left(6);
    if (fault == u"password") settings.password = wrongPassword;
    if (fault == u"server") {
        settings.host = u"127.0.0.1"_qs;
        // Both the port and a wrong password are set, and the error is expected to name the host
        // address.
        settings.port = QString::number(ward::test::FreeLoopbackPort());
        settings.user = u"ward"_qs;
        settings.password = wrongPassword;
    }

    const ward::Error error = openError(settings);
    QCOMPARE(error.number(), ward::ErrorNumber::ConnectionFailed);
    QVERIFY2(error.description().contains(name), qPrintable(error.description()));
    QVERIFY2(error.description().contains(because), qPrintable(error.description()));
    QVERIFY(!error.description().contains(settings.password));
    QVERIFY(!ward::hospital::HospitalDatabaseExists(settings));

    // Creating fails the same way and leaves no database behind.
    if (fault != u"database") {
        // The unknown-database row is skipped here because its credentials are valid.
        try {
            ward::hospital::CreateHospitalDatabase(settings, u"refused-create"_qs);
            QFAIL("a database was created with bad credentials");
        } catch (const ward::Error& createError) {
            QVERIFY(!createError.description().contains(settings.password));
        }
    }
    if (TestHospital::postgresAvailable()) {
        // The maintenance database "postgres" is opened with the schema check skipped, because it
        // holds no hospital tables.
        const auto server = ward::hospital::OpenHospitalConnection(postgresSettings(u"postgres"_qs), u"refusal-check"_qs,
                                                                 ward::hospital::SchemaCheck::Skipped);
        ward::Statement query(*server, u"SELECT count(*) FROM pg_database WHERE datname = :name"_qs);
        QVERIFY(query.bind(u":name"_qs, name).exec().next());
        // Zero rows for the name shows that neither the open nor the create attempt left a
        // database behind.
        QCOMPARE(query.value(0).toInt(), 0);
    }
}

void TestBadInput::unknownBackend() {
    DatabaseSettings settings;
    // Only the unrecognised backend name is checked in the error.
    settings.backend = u"oracle"_qs;
    const ward::Error error = openError(settings);
    QVERIFY2(error.description().contains(u"oracle"_qs), qPrintable(error.description()));
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestBadInput)
#include "tst_badinput.moc"
