// Where the hospital system finds its settings and data, and where the server password may come
// from: the XDG base directories decide the places, IT's file in a system folder serves every
// user until the user's own file overrides a key, the environment beats the files, an unknown
// database key is refused, and nothing writes the password down.

#include "base/error.h"
#include "hospital/database/hospitalsettings.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using ward::hospital::DatabaseSettings;
using ward::hospital::HospitalSettings;

// init gives every test a fresh temporary home and points XDG_CONFIG_HOME, XDG_DATA_HOME and two
// XDG_CONFIG_DIRS entries into it; cleanup deletes it, so no settings file survives from one test
// or data row to the next. HOSPITAL_DB_PASSWORD is cleared on both sides because passwordSource
// sets it and the environment beats the files.
class TestSettings : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void defaultsFollowXdgFolders();
    void passwordSource_data();
    void passwordSource();
    void writingNeverStoresThePassword();
    void systemFolderAloneServesEveryUser();
    void userFileOverridesKeyByKey();
    void unknownDatabaseKeyIsRefused();
    void listsAndTextsWithCommasKeepTheirCommas();

private:
    // Writes "group/key" = value into the hospital.ini of a folder (a system folder or the user's).
    void write(const QString& folder, const QVariantHash& values);
    // System folder 1 or 2 under the temporary home; folder 1 is listed first in XDG_CONFIG_DIRS.
    QString systemFolder(int which) const { return m_home->filePath(u"xdg%1"_qs.arg(which)); }
    // The same folder as XDG_CONFIG_HOME, so hospital-system/hospital.ini under it is
    // settingsFile().
    QString userFolder() const { return m_home->filePath(u"config"_qs); }

    // Recreated in init and reset in cleanup, which deletes the temporary folder and every file a
    // test wrote in it.
    std::unique_ptr<QTemporaryDir> m_home;
};

// Keys carry their group, as in database/host. The QSettings object writes to disk when it is
// destroyed at the end of the call.
void TestSettings::write(const QString& folder, const QVariantHash& values) {
    QSettings ini(folder + u"/hospital-system/hospital.ini"_qs, QSettings::IniFormat);
    for (auto it = values.cbegin(); it != values.cend(); ++it) ini.setValue(it.key(), it.value());
}

void TestSettings::init() {
    m_home = std::make_unique<QTemporaryDir>();
    qputenv("XDG_CONFIG_HOME", m_home->filePath(u"config"_qs).toUtf8());
    qputenv("XDG_DATA_HOME", m_home->filePath(u"data"_qs).toUtf8());
    // Two system folders, the first the more important, as XDG_CONFIG_DIRS orders them.
    qputenv("XDG_CONFIG_DIRS", (systemFolder(1) + u':' + systemFolder(2)).toUtf8());
    // A value left over from a previous test would override every password read, since the
    // environment beats the files.
    qunsetenv("HOSPITAL_DB_PASSWORD");
}

void TestSettings::cleanup() {
    qunsetenv("HOSPITAL_DB_PASSWORD");
    m_home.reset();
}

void TestSettings::defaultsFollowXdgFolders() {
    // With no file anywhere, the settings file is expected at
    // XDG_CONFIG_HOME/hospital-system/hospital.ini and the data folder under XDG_DATA_HOME, both
    // as init set them.
    QCOMPARE(HospitalSettings::settingsFile(), m_home->filePath(u"config/hospital-system/hospital.ini"_qs));
    const DatabaseSettings settings = HospitalSettings::database();
    QCOMPARE(settings.backend, u"sqlite"_qs);
    QCOMPARE(settings.dataFolder, m_home->filePath(u"data/hospital-system"_qs));
    QVERIFY(settings.password.isEmpty());
    QCOMPARE(HospitalSettings::reportLogonUser(), u"sa"_qs);
    // Only the length of the default department code is checked: two characters.
    QCOMPARE(HospitalSettings::departmentCode().size(), 2);
    QVERIFY(!HospitalSettings::printToPdf());
    QVERIFY(!QFile::exists(HospitalSettings::settingsFile())); // reading creates nothing
}

// Four rows cover both sources: the environment variable wins whenever it is set, and with neither
// source the password stays empty.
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
        // The inner block destroys this QSettings before database() reads, so the keys reach the
        // disk first.
        QSettings ini(HospitalSettings::settingsFile(), QSettings::IniFormat);
        // Written as PostgreSQL and read back as postgresql, and the integer 6543 comes back as
        // the text "6543": the reader lowercases the backend and keeps the port as text.
        ini.setValue(u"database/backend"_qs, u"PostgreSQL"_qs);
        ini.setValue(u"database/port"_qs, 6543);
        if (!inFile.isEmpty()) ini.setValue(u"database/password"_qs, inFile);
    }
    // An empty value leaves the variable unset, as init left it.
    if (!inEnvironment.isEmpty()) qputenv("HOSPITAL_DB_PASSWORD", inEnvironment);
    const DatabaseSettings settings = HospitalSettings::database();
    QCOMPARE(settings.password, used);
    QCOMPARE(settings.backend, u"postgresql"_qs);
    QCOMPARE(settings.port, u"6543"_qs);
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
    // setDatabase must keep the password out of the file even though the settings passed in carry
    // one.
    QVERIFY(!written.contains("Very-Secret-1"));
    QVERIFY(!written.contains("dataFolder")); // the default folder keeps following XDG_DATA_HOME
    // No group or other read or write bit may be set on the written file.
    QCOMPARE(file.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
             QFileDevice::Permissions());
    const DatabaseSettings read = HospitalSettings::database();
    QCOMPARE(read.host, settings.host);
    QCOMPARE(read.user, settings.user);
    // The password reads back empty because neither the file nor the environment holds one.
    QVERIFY(read.password.isEmpty());

    // A data folder other than the default is written and read back unchanged.
    settings.dataFolder = m_home->filePath(u"elsewhere"_qs);
    HospitalSettings::setDatabase(settings);
    QCOMPARE(HospitalSettings::database().dataFolder, settings.dataFolder);
}

// Only the second, less important system folder has a file, and its keys still apply to whoever
// runs the program.
void TestSettings::systemFolderAloneServesEveryUser() {
    write(systemFolder(2), {{u"database/backend"_qs, u"postgresql"_qs},
                            {u"database/host"_qs, u"db.hospital.example"_qs},
                            {u"database/sslmode"_qs, u"verify-full"_qs},
                            {u"database/sslrootcert"_qs, u"/etc/hospital/ca.crt"_qs},
                            {u"hospital/companyName"_qs, u"Saint Sample Hospital"_qs}});
    const DatabaseSettings settings = HospitalSettings::database();
    QCOMPARE(settings.backend, u"postgresql"_qs);
    QCOMPARE(settings.host, u"db.hospital.example"_qs);
    // Neither port nor database name is in the file, so 5432 and hospital are the defaults
    // database() fills in.
    QCOMPARE(settings.port, u"5432"_qs);
    QCOMPARE(settings.databaseName, u"hospital"_qs);
    // sslmode and sslrootcert are collected into libpqOptions rather than into named fields.
    QCOMPARE(settings.libpqOptions,
             (QMap<QString, QString>{{u"sslmode"_qs, u"verify-full"_qs}, {u"sslrootcert"_qs, u"/etc/hospital/ca.crt"_qs}}));
    QCOMPARE(HospitalSettings::companyName(), u"Saint Sample Hospital"_qs);
    // filesRead lists only files that exist; the user's file was never written and must still not
    // exist after reading.
    QCOMPARE(HospitalSettings::filesRead(), QStringList{systemFolder(2) + u"/hospital-system/hospital.ini"_qs});
    QVERIFY(!QFile::exists(HospitalSettings::settingsFile()));
}

// Three layers are set up: system folder 2, then system folder 1, then the user's file. Each later
// layer overrides single keys and leaves the rest in place. For example, sslmode is require in
// folder 1 and verify-full in the user's file.
void TestSettings::userFileOverridesKeyByKey() {
    write(systemFolder(2), {{u"database/backend"_qs, u"postgresql"_qs},
                            {u"database/host"_qs, u"db-old.hospital.example"_qs},
                            {u"database/user"_qs, u"ward"_qs},
                            {u"hospital/departmentCode"_qs, u"ER"_qs}});
    write(systemFolder(1), {{u"database/host"_qs, u"db.hospital.example"_qs}, {u"database/sslmode"_qs, u"require"_qs}});
    write(userFolder(), {{u"database/sslmode"_qs, u"verify-full"_qs}, {u"hospital/departmentCode"_qs, u"OB"_qs}});

    const DatabaseSettings settings = HospitalSettings::database();
    QCOMPARE(settings.backend, u"postgresql"_qs);           // the least important folder, not overridden
    QCOMPARE(settings.host, u"db.hospital.example"_qs);     // the more important folder beats the other
    QCOMPARE(settings.user, u"ward"_qs);
    QCOMPARE(settings.libpqOptions.value(u"sslmode"_qs), u"verify-full"_qs); // the user's file beats both
    QCOMPARE(HospitalSettings::departmentCode(), u"OB"_qs);
    // Files are listed in the order they were read, from least to most important.
    QCOMPARE(HospitalSettings::filesRead(),
             (QStringList{systemFolder(2) + u"/hospital-system/hospital.ini"_qs,
                          systemFolder(1) + u"/hospital-system/hospital.ini"_qs, HospitalSettings::settingsFile()}));

    // sources() names, for each key, the file that supplied its final value.
    QMap<QString, QString> origins;
    for (const ward::hospital::SettingSource& source : HospitalSettings::sources()) origins.insert(source.key, source.origin);
    QCOMPARE(origins.value(u"database/backend"_qs), systemFolder(2) + u"/hospital-system/hospital.ini"_qs);
    QCOMPARE(origins.value(u"database/host"_qs), systemFolder(1) + u"/hospital-system/hospital.ini"_qs);
    QCOMPARE(origins.value(u"database/sslmode"_qs), HospitalSettings::settingsFile());
    QCOMPARE(origins.value(u"hospital/departmentCode"_qs), HospitalSettings::settingsFile());
}

// The misspelt ssl_mode is in the user's file, so the error must name the key in quotes and that
// file's path.
void TestSettings::unknownDatabaseKeyIsRefused() {
    write(systemFolder(1), {{u"database/backend"_qs, u"postgresql"_qs}});
    write(userFolder(), {{u"database/ssl_mode"_qs, u"require"_qs}});
    try {
        HospitalSettings::database();
        QFAIL("a misspelt key was taken");
    } catch (const ward::Error& error) {
        QVERIFY2(error.description().contains(u"\"ssl_mode\""_qs), qPrintable(error.description()));
        QVERIFY2(error.description().contains(HospitalSettings::settingsFile()), qPrintable(error.description()));
    }
    // Keys of other groups belong to other parts of the hospital system and are left alone.
    QSettings(HospitalSettings::settingsFile(), QSettings::IniFormat).remove(u"database/ssl_mode"_qs);
    // wards/colour is outside the database group, so database() accepts it.
    write(userFolder(), {{u"wards/colour"_qs, u"blue"_qs}});
    QCOMPARE(HospitalSettings::database().backend, u"postgresql"_qs);
}

// QSettings reads an unquoted comma as a list; hosts and ports are lists for the client library,
// an address is text with commas in it.
void TestSettings::listsAndTextsWithCommasKeepTheirCommas() {
    // The file is written directly with QFile, which creates no folders, so the folder is made
    // first.
    QDir().mkpath(userFolder() + u"/hospital-system"_qs);
    QFile file(HospitalSettings::settingsFile());
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Raw INI text, written without QSettings so the commas stay unquoted, as someone editing the
    // file by hand would leave them.
    file.write("[database]\nbackend=postgresql\nhost=db1.hospital.example, db2.hospital.example\nport=5432,5433\n"
               "[hospital]\ncompanyAddress=1 Sample Street, Barangay Uno, Demo City\n");
    file.close();
    const DatabaseSettings settings = HospitalSettings::database();
    // The space after the first comma is dropped when the list is joined: "db1…, db2…" comes back
    // as "db1…,db2…".
    QCOMPARE(settings.host, u"db1.hospital.example,db2.hospital.example"_qs);
    QCOMPARE(settings.port, u"5432,5433"_qs);
    // The address keeps both its commas and the spaces after them.
    QCOMPARE(HospitalSettings::companyAddress(), u"1 Sample Street, Barangay Uno, Demo City"_qs);
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
