// An encrypted connection to the hospital's PostgreSQL server, set up as IT does it: the settings
// file names sslmode and the hospital's certificate authority; servers started here carry a
// certificate for localhost and 127.0.0.1 made here. The right authority connects encrypted; a
// foreign authority, a host name the certificate does not carry, and a server without TLS when
// the settings require it are refused with the reason in plain words.

#include "base/error.h"
#include "hospital/database/hospitaldatabase.h"
#include "hospital/database/hospitalsettings.h"
#include "privatepgserver.h"
#include "testhospital.h"

#include <QDir>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using ward::hospital::DatabaseSettings;
using ward::hospital::HospitalSettings;
using ward::test::PrivatePgServer;

namespace {

// Runs openssl in `folder`; the reason when it failed.
QString openssl(const QString& folder, const QStringList& arguments) {
    // Each openssl step gets a minute. A timeout, a crash or a non-zero exit all count as failure,
    // and the message is the full command line followed by openssl's standard error, so the
    // QVERIFY2 in initTestCase shows both.
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(u"openssl"_qs, arguments);
    if (!process.waitForFinished(60'000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return u"openssl "_qs + arguments.join(u' ') + u": "_qs + QString::fromLocal8Bit(process.readAllStandardError());
    return {};
}

// Options for `openssl req` that make a fresh elliptic-curve key on the P-256 curve (prime256v1)
// with the request. -nodes leaves the private key unencrypted so the server can read it without a
// passphrase.
QStringList newKey() {
    return {u"-newkey"_qs, u"ec"_qs, u"-pkeyopt"_qs, u"ec_paramgen_curve:prime256v1"_qs, u"-nodes"_qs};
}

// Reads the whole file; a file that cannot be opened gives an empty array and no error.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Set-up runs once for the whole class: initTestCase makes the certificates and one TLS server
// that every row of connectsOnlyToTheHospitalsServer shares, while requireRefusesAServerWithoutTls
// starts its own server. cleanup runs after each test and each data row, so every case writes its
// settings file afresh.
class TestServerTls : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void connectsOnlyToTheHospitalsServer_data();
    void connectsOnlyToTheHospitalsServer();
    void requireRefusesAServerWithoutTls();

private:
    // The settings file of a workstation pointed at `server`, with the [database] keys given.
    DatabaseSettings settingsFor(const PrivatePgServer& server, const QString& host, const QVariantHash& keys);

    // Holds ca.crt, other.crt, server.crt and their keys for the whole run; the folder is deleted
    // along with the test object.
    QTemporaryDir m_certificates;
    // Root of the XDG folders set in initTestCase, so settings files land under a temporary folder
    // instead of the real user's configuration.
    QTemporaryDir m_home;
    // Created only after the certificates exist; it stays null if set-up stops before that point.
    std::unique_ptr<PrivatePgServer> m_server;
};

void TestServerTls::initTestCase() {
    // PGSSLMODE and PGSSLROOTCERT are libpq's environment defaults; clearing them means only the
    // settings file decides how each connection is checked.
    qunsetenv("PGSSLMODE");
    qunsetenv("PGSSLROOTCERT");
    // XDG_CONFIG_HOME decides where HospitalSettings::settingsFile() lives, so every settings file
    // written by settingsFor ends up under m_home.
    qputenv("XDG_CONFIG_HOME", m_home.filePath(u"config"_qs).toUtf8());
    qputenv("XDG_CONFIG_DIRS", m_home.filePath(u"xdg"_qs).toUtf8());
    qputenv("XDG_DATA_HOME", m_home.filePath(u"data"_qs).toUtf8());
    const QString folder = m_certificates.path();
    QFile extensions(m_certificates.filePath(u"server.ext"_qs));
    QVERIFY(extensions.open(QIODevice::WriteOnly));
    extensions.write("subjectAltName=DNS:localhost,IP:127.0.0.1\n");
    extensions.close();
    // Order matters: the signing step reads ca.crt and ca.key from the first step and server.csr
    // from the third, and -CAcreateserial writes a serial file beside them. Every certificate is
    // valid for two days, which covers a single run.
    for (const QStringList& step : QList<QStringList>{
             // The hospital's certificate authority, and one of somebody else.
             QStringList{u"req"_qs, u"-x509"_qs} + newKey() +
                 QStringList{u"-keyout"_qs, u"ca.key"_qs, u"-out"_qs, u"ca.crt"_qs, u"-days"_qs, u"2"_qs, u"-subj"_qs,
                             u"/CN=Hospital Test CA"_qs},
             QStringList{u"req"_qs, u"-x509"_qs} + newKey() +
                 QStringList{u"-keyout"_qs, u"other.key"_qs, u"-out"_qs, u"other.crt"_qs, u"-days"_qs, u"2"_qs, u"-subj"_qs,
                             u"/CN=Somebody Else CA"_qs},
             // The database server's certificate, for localhost and 127.0.0.1, signed by the hospital.
             QStringList{u"req"_qs} + newKey() +
                 QStringList{u"-keyout"_qs, u"server.key"_qs, u"-out"_qs, u"server.csr"_qs, u"-subj"_qs, u"/CN=localhost"_qs},
             QStringList{u"x509"_qs, u"-req"_qs, u"-in"_qs, u"server.csr"_qs, u"-CA"_qs, u"ca.crt"_qs, u"-CAkey"_qs,
                         u"ca.key"_qs, u"-CAcreateserial"_qs, u"-out"_qs, u"server.crt"_qs, u"-days"_qs, u"2"_qs,
                         u"-extfile"_qs, u"server.ext"_qs}}) {
        const QString failure = openssl(folder, step);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    m_server = std::make_unique<PrivatePgServer>();
    // Without a usable PostgreSQL install the whole class is skipped rather than failed.
    if (!m_server->isReady()) QSKIP(qPrintable(u"No private PostgreSQL server: "_qs + m_server->failure()));
    // placeServerFile returns the path it wrote to, and the configuration lines below quote that
    // path; an empty path means the placement failed.
    const QString certificate = m_server->placeServerFile(u"server.crt"_qs, contents(m_certificates.filePath(u"server.crt"_qs)));
    const QString key = m_server->placeServerFile(u"server.key"_qs, contents(m_certificates.filePath(u"server.key"_qs)));
    QVERIFY(!certificate.isEmpty() && !key.isEmpty());
    // 127.0.0.2 is loopback too, and a name the certificate does not carry.
    QVERIFY(m_server->configure({u"ssl = on"_qs, u"ssl_cert_file = '%1'"_qs.arg(certificate), u"ssl_key_file = '%1'"_qs.arg(key),
                                 u"listen_addresses = '127.0.0.1,127.0.0.2'"_qs}));
    // listen_addresses only takes effect when PostgreSQL starts, so the server is stopped and
    // started again after configure.
    QVERIFY(m_server->stop());
    QVERIFY2(m_server->start(), qPrintable(m_server->failure()));
}

// Deletes the user's settings folder after each test and each data row, so keys from one row, such
// as sslrootcert, never carry into the next.
void TestServerTls::cleanup() { QDir(m_home.filePath(u"config"_qs)).removeRecursively(); }

// Writes the user's settings file and then reads it back through HospitalSettings::database(), so
// each case goes through the same parsing a workstation uses. The entries in `keys` are set last,
// so they replace any default written before them.
DatabaseSettings TestServerTls::settingsFor(const PrivatePgServer& server, const QString& host, const QVariantHash& keys) {
    QSettings ini(HospitalSettings::settingsFile(), QSettings::IniFormat);
    ini.setValue(u"database/backend"_qs, u"postgresql"_qs);
    ini.setValue(u"database/host"_qs, host);
    ini.setValue(u"database/port"_qs, server.settings().port);
    ini.setValue(u"database/user"_qs, server.settings().user);
    ini.setValue(u"database/password"_qs, server.settings().password);
    ini.setValue(u"database/name"_qs, u"hospital"_qs);
    for (auto it = keys.cbegin(); it != keys.cend(); ++it) ini.setValue(u"database/"_qs + it.key(), it.value());
    // Flushed before database() opens the file itself; without this the keys could still be held
    // only in this QSettings object.
    ini.sync();
    return HospitalSettings::database();
}

void TestServerTls::connectsOnlyToTheHospitalsServer_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("authority");
    QTest::addColumn<QString>("refusal"); // empty: connects
    QTest::newRow("hospital's authority, by address") << u"127.0.0.1"_qs << u"ca.crt"_qs << QString();
    QTest::newRow("hospital's authority, by name") << u"localhost"_qs << u"ca.crt"_qs << QString();
    QTest::newRow("another authority")
        << u"127.0.0.1"_qs << u"other.crt"_qs
        << u"The database server's certificate is not signed by the certificate authority named in the settings"_qs;
    QTest::newRow("name not on the certificate")
        << u"127.0.0.2"_qs << u"ca.crt"_qs
        << u"The database server's certificate is made out to another name than the host in the settings"_qs;
    QTest::newRow("no authority file")
        << u"127.0.0.1"_qs << u"missing.crt"_qs
        << u"The certificate authority file to check the database server with cannot be found"_qs;
}

void TestServerTls::connectsOnlyToTheHospitalsServer() {
    QFETCH(QString, host);
    QFETCH(QString, authority);
    QFETCH(QString, refusal);
    // verify-full checks both that the chain ends at sslrootcert and that the host matches the
    // certificate, so one mode covers the authority rows and the name row.
    const DatabaseSettings settings =
        settingsFor(*m_server, host,
                    {{u"sslmode"_qs, u"verify-full"_qs}, {u"sslrootcert"_qs, m_certificates.filePath(authority)}});
    try {
        // The data tag goes into the connection name, so each row gets a name of its own.
        auto connection = ward::hospital::CreateHospitalDatabase(settings, u"tls-"_qs + QTest::currentDataTag());
        QVERIFY2(refusal.isEmpty(), "connected to a server the settings do not trust");
        // pg_stat_ssl reports on this backend only. ssl must read true and the version must start
        // with TLS, so success means the session is encrypted, not merely connected.
        const ward::QueryResult encrypted =
            connection->execute(u"SELECT ssl::text, version FROM pg_stat_ssl WHERE pid = pg_backend_pid()"_qs);
        QCOMPARE(encrypted.rows.value(0).value(0).toString(), u"true"_qs);
        QVERIFY(encrypted.rows.value(0).value(1).toString().startsWith(u"TLS"_qs));
    } catch (const ward::Error& error) {
        // A row that expected to connect fails here, and the server's message is shown.
        QVERIFY2(!refusal.isEmpty(), qPrintable(error.description()));
        QCOMPARE(error.number(), ward::ErrorNumber::ConnectionFailed);
        QVERIFY2(error.description().contains(refusal), qPrintable(error.description()));
        // Even a refused connection must not put the password into its message.
        QVERIFY(!error.description().contains(m_server->settings().password));
    }
}

void TestServerTls::requireRefusesAServerWithoutTls() {
    // A second server that is never configured with ssl = on, so it has no TLS to offer.
    PrivatePgServer plain;
    if (!plain.isReady()) QSKIP(qPrintable(u"No private PostgreSQL server: "_qs + plain.failure()));
    // require asks for encryption but checks no certificate, so only the missing TLS can cause a
    // refusal here.
    const DatabaseSettings settings = settingsFor(plain, u"127.0.0.1"_qs, {{u"sslmode"_qs, u"require"_qs}});
    try {
        ward::hospital::CreateHospitalDatabase(settings, u"tls-required"_qs);
        QFAIL("connected in clear although the settings require encryption");
    } catch (const ward::Error& error) {
        QVERIFY2(error.description().contains(
                     u"The database server offers no encrypted connection and the settings require one (sslmode)"_qs),
                 qPrintable(error.description()));
    }
    // The same server without the requirement: the refusal above was the encryption's alone.
    QSettings(HospitalSettings::settingsFile(), QSettings::IniFormat).remove(u"database/sslmode"_qs);
    // The file still holds the host, port, user and password, so a successful connection here
    // shows that the earlier refusal came from sslmode alone.
    QVERIFY(ward::hospital::CreateHospitalDatabase(HospitalSettings::database(), u"tls-not-required"_qs) != nullptr);
}

QTEST_GUILESS_MAIN(TestServerTls)
#include "tst_servertls.moc"
