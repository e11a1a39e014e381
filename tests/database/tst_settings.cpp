// Where the hospital system finds its settings and data, and where the server password may come
// from: the XDG base directories decide the places, the environment beats the file, and nothing
// writes the password down.

#include "hospital/database/hospitalsettings.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using ward::hospital::DatabaseSettings;
using ward::hospital::HospitalSettings;

class TestSettings : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void defaultsFollowXdgFolders();
    void passwordSource_data();
    void passwordSource();
    void writingNeverStoresThePassword();

private:
    std::unique_ptr<QTemporaryDir> m_home;
};

void TestSettings::init() {
    m_home = std::make_unique<QTemporaryDir>();
    qputenv("XDG_CONFIG_HOME", m_home->filePath(u"config"_qs).toUtf8());
    qputenv("XDG_DATA_HOME", m_home->filePath(u"data"_qs).toUtf8());
    qunsetenv("HOSPITAL_DB_PASSWORD");
}

void TestSettings::cleanup() {
    qunsetenv("HOSPITAL_DB_PASSWORD");
    m_home.reset();
}

void TestSettings::defaultsFollowXdgFolders() {
    QCOMPARE(HospitalSettings::settingsFile(), m_home->filePath(u"config/hospital-system/hospital.ini"_qs));
    const DatabaseSettings settings = HospitalSettings::database();
    QCOMPARE(settings.backend, u"sqlite"_qs);
    QCOMPARE(settings.dataFolder, m_home->filePath(u"data/hospital-system"_qs));
    QVERIFY(settings.password.isEmpty());
    QCOMPARE(HospitalSettings::reportLogonUser(), u"sa"_qs);
    QCOMPARE(HospitalSettings::departmentCode().size(), 2);
    QVERIFY(!HospitalSettings::printToPdf());
    QVERIFY(!QFile::exists(HospitalSettings::settingsFile())); // reading creates nothing
}

void TestSettings::passwordSource_data() {
    QTest::addColumn<QString>("inFile");
    QTest::addColumn<QByteArray>("inEnvironment");
    QTest::addColumn<QString>("used");
    QTest::newRow("file only") << u"from-file"_qs << QByteArray() << u"from-file"_qs;
    QTest::newRow("environment wins") << u"from-file"_qs << QByteArray("from-env") << u"from-env"_qs;
    QTest::newRow("environment only") << QString() << QByteArray("from-env") << u"from-env"_qs;
    QTest::newRow("neither") << QString() << QByteArray() << QString();
}

void TestSettings::passwordSource() {
    QFETCH(QString, inFile);
    QFETCH(QByteArray, inEnvironment);
    QFETCH(QString, used);
    {
        QSettings ini(HospitalSettings::settingsFile(), QSettings::IniFormat);
        ini.setValue(u"database/backend"_qs, u"PostgreSQL"_qs);
        ini.setValue(u"database/port"_qs, 6543);
        if (!inFile.isEmpty()) ini.setValue(u"database/password"_qs, inFile);
    }
    if (!inEnvironment.isEmpty()) qputenv("HOSPITAL_DB_PASSWORD", inEnvironment);
    const DatabaseSettings settings = HospitalSettings::database();
    QCOMPARE(settings.password, used);
    QCOMPARE(settings.backend, u"postgresql"_qs);
    QCOMPARE(settings.port, 6543);
}

void TestSettings::writingNeverStoresThePassword() {
    DatabaseSettings settings;
    settings.backend = u"postgresql"_qs;
    settings.host = u"db.ward.local"_qs;
    settings.databaseName = u"hospital"_qs;
    settings.user = u"ward"_qs;
    settings.password = u"Very-Secret-1"_qs;
    settings.dataFolder = HospitalSettings::defaultDataFolder();
    HospitalSettings::setDatabase(settings);

    QFile file(HospitalSettings::settingsFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    QVERIFY(!written.contains("Very-Secret-1"));
    QVERIFY(!written.contains("dataFolder")); // the default folder keeps following XDG_DATA_HOME
    QCOMPARE(file.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
             QFileDevice::Permissions());
    const DatabaseSettings read = HospitalSettings::database();
    QCOMPARE(read.host, settings.host);
    QCOMPARE(read.user, settings.user);
    QVERIFY(read.password.isEmpty());

    settings.dataFolder = m_home->filePath(u"elsewhere"_qs);
    HospitalSettings::setDatabase(settings);
    QCOMPARE(HospitalSettings::database().dataFolder, settings.dataFolder);
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
