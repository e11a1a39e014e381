/*
 * Runs a throwaway PostgreSQL server for tests, from a temporary folder and on a free loopback
 * port, using the highest-numbered version under /usr/lib/postgresql. One constructor makes a
 * fresh cluster with initdb; the other copies a ready primary with pg_basebackup as its standby.
 * Every server program goes through run, which under root runs it as the postgres user and keeps
 * the error text in m_failure. m_ready is set only when creation and start both succeed, and only
 * then does the destructor stop the server.
 */
#include "privatepgserver.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QUuid>

#include <algorithm>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ward::test {

namespace {

QString serverBinaries() {
    QStringList versions = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Versions sort as numbers, so "16" comes after "9"; the last one is the newest.
    std::sort(versions.begin(), versions.end(), [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
    return versions.isEmpty() ? QString() : QStringLiteral("/usr/lib/postgresql/%1/bin").arg(versions.last());
}

bool runningAsRoot() { return geteuid() == 0; }

} // namespace

int FreeLoopbackPort() {
    // Binding to port 0 lets the system pick a free port; 0 is returned when bind or getsockname
    // fails.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

bool PrivatePgServer::prepareFolder() {
    m_binaries = serverBinaries();
    if (m_binaries.isEmpty() || !m_folder.isValid()) {
        m_failure = QStringLiteral("no PostgreSQL server programs");
        return false;
    }
    // Under root, run starts the server programs as postgres, which must own the folder.
    if (runningAsRoot()) {
        const passwd* postgres = getpwnam("postgres");
        if (!postgres || chown(QFile::encodeName(m_folder.path()).constData(), postgres->pw_uid, postgres->pw_gid) != 0) {
            m_failure = QStringLiteral("no postgres user to run the server as");
            return false;
        }
    }
    return true;
}

PrivatePgServer::PrivatePgServer(StandbyOf standby) {
    // The standby keeps the primary's user and password but gets a port of its own.
    if (!standby.primary.isReady() || !prepareFolder()) return;
    m_settings = standby.primary.settings();
    m_settings.port = QString::number(FreeLoopbackPort());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // pg_basebackup reads the password from PGPASSWORD instead of asking for it.
    environment.insert(u"PGPASSWORD"_qs, m_settings.password);
    // -R writes the standby's connection to the primary and marks it a standby.
    m_ready = run(m_binaries + QStringLiteral("/pg_basebackup"),
                  {u"-h"_qs, standby.primary.settings().host, u"-p"_qs, standby.primary.settings().port, u"-U"_qs,
                   m_settings.user, u"-D"_qs, m_folder.filePath(u"data"_qs), u"-R"_qs, u"-X"_qs, u"stream"_qs},
                  environment) &&
              start();
}

PrivatePgServer::PrivatePgServer() {
    if (!prepareFolder()) return;
    m_settings.backend = QStringLiteral("postgresql");
    m_settings.host = QStringLiteral("127.0.0.1");
    m_settings.port = QString::number(FreeLoopbackPort());
    m_settings.user = QStringLiteral("ward");
    // Twelve characters of a new UUID give each server its own password.
    m_settings.password = QStringLiteral("private-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    m_settings.databaseName = QStringLiteral("postgres");

    const QString passwordFile = m_folder.filePath(QStringLiteral("pw"));
    {
        QFile file(passwordFile);
        if (!file.open(QIODevice::WriteOnly)) return;
        file.write(m_settings.password.toUtf8() + '\n');
    }
    if (runningAsRoot()) {
        const passwd* postgres = getpwnam("postgres");
        // Under root, initdb runs as postgres and must be able to read the password file.
        if (chown(QFile::encodeName(passwordFile).constData(), postgres->pw_uid, postgres->pw_gid) != 0) return;
    }
    const bool made = run(m_binaries + QStringLiteral("/initdb"),
                          {u"-D"_qs, m_folder.filePath(u"data"_qs), u"-U"_qs, m_settings.user, u"--auth-local=trust"_qs,
                           u"--auth-host=scram-sha-256"_qs, u"--pwfile="_qs + passwordFile, u"-E"_qs, u"UTF8"_qs,
                           u"--locale=C.UTF-8"_qs});
    // The password file is needed only by initdb.
    QFile::remove(passwordFile);
    // In the configuration file rather than on the command line, so a test may listen elsewhere too.
    m_ready = made && configure({u"listen_addresses = '127.0.0.1'"_qs}) && start();
}

PrivatePgServer::~PrivatePgServer() {
    if (m_ready)
        run(m_binaries + QStringLiteral("/pg_ctl"),
            {u"-D"_qs, m_folder.filePath(u"data"_qs), u"-m"_qs, u"immediate"_qs, u"stop"_qs});
}

bool PrivatePgServer::start() {
    return run(m_binaries + QStringLiteral("/pg_ctl"),
               {u"-D"_qs, m_folder.filePath(u"data"_qs), u"-l"_qs, m_folder.filePath(u"server.log"_qs), u"-w"_qs, u"-t"_qs,
                u"60"_qs, u"-o"_qs,
                QStringLiteral("-p %1 -k %2 -c fsync=off").arg(m_settings.port).arg(m_folder.path()),
                u"start"_qs});
}

// A fast stop: the server ends every session, as when IT restarts it.
bool PrivatePgServer::stop() {
    return run(m_binaries + QStringLiteral("/pg_ctl"),
               {u"-D"_qs, m_folder.filePath(u"data"_qs), u"-m"_qs, u"fast"_qs, u"-w"_qs, u"stop"_qs});
}

bool PrivatePgServer::stopImmediately() {
    return run(m_binaries + QStringLiteral("/pg_ctl"),
               {u"-D"_qs, m_folder.filePath(u"data"_qs), u"-m"_qs, u"immediate"_qs, u"-w"_qs, u"stop"_qs});
}

// Turns a standby into a primary that accepts writes, and waits for that to finish.
bool PrivatePgServer::promote() {
    return run(m_binaries + QStringLiteral("/pg_ctl"), {u"-D"_qs, m_folder.filePath(u"data"_qs), u"-w"_qs, u"promote"_qs});
}

bool PrivatePgServer::configure(const QStringList& lines) {
    QFile file(m_folder.filePath(u"data/postgresql.conf"_qs));
    if (!file.open(QIODevice::Append)) return false;
    // Appended at the end, so the lines override earlier settings of the same name.
    file.write('\n' + lines.join(u'\n').toUtf8() + '\n');
    return true;
}

QString PrivatePgServer::placeServerFile(const QString& name, const QByteArray& contents) {
    const QString path = m_folder.filePath(name);
    QFile file(path);
    // An empty path signals any failure to write, protect or hand over the file.
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size()) return {};
    file.close();
    // The server refuses a key that others may read.
    if (!QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner)) return {};
    if (runningAsRoot()) {
        const passwd* postgres = getpwnam("postgres");
        if (!postgres || chown(QFile::encodeName(path).constData(), postgres->pw_uid, postgres->pw_gid) != 0) return {};
    }
    return path;
}

bool PrivatePgServer::run(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment) {
    QProcess process;
    // An empty environment leaves the child with this process's own.
    if (!environment.isEmpty()) process.setProcessEnvironment(environment);
    if (runningAsRoot()) process.start(QStringLiteral("runuser"), QStringList{u"-u"_qs, u"postgres"_qs, u"--"_qs, program} + arguments);
    else process.start(program, arguments);
    // A timeout after 120 s, a crash or a non-zero exit counts as failure; m_failure then holds
    // the program's error output followed by its standard output.
    if (!process.waitForFinished(120'000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        m_failure = program + u": "_qs + QString::fromLocal8Bit(process.readAllStandardError() + process.readAllStandardOutput());
        return false;
    }
    return true;
}

} // namespace ward::test
