#pragma once

#include "hospital/database/hospitalsettings.h"

#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

namespace ward::test {

// A loopback port nobody listens on: bound to learn its number, then closed again.
int FreeLoopbackPort();

// A PostgreSQL server of one test's own, on a free loopback port, that the test may stop and
// start again (the shared test server must stay up for the other tests). Needs the server
// programs of the postgresql package; when run as root, the server runs as the postgres user.
class PrivatePgServer {
public:
    PrivatePgServer();
    // A streaming standby of `primary`, copied from it with pg_basebackup, on a port of its own.
    struct StandbyOf {
        const PrivatePgServer& primary;
    };
    explicit PrivatePgServer(StandbyOf standby);
    ~PrivatePgServer();

    bool isReady() const { return m_ready; }
    const QString& failure() const { return m_failure; }
    // The logon of its superuser, with the "postgres" database.
    const hospital::DatabaseSettings& settings() const { return m_settings; }

    bool start();
    bool stop();
    // The server dies at once, as on a power cut: sessions end without a word.
    bool stopImmediately();
    // A standby becomes a primary that takes writes.
    bool promote();

    // Adds lines to the server's postgresql.conf; they count from the next start.
    bool configure(const QStringList& lines);
    // Places a file the server reads (a certificate or its key) in the server's folder, readable
    // by the server's user only; returns its path, empty when it could not be written.
    QString placeServerFile(const QString& name, const QByteArray& contents);
    // The folder of the cluster's files (data/ and server.log are in it).
    QString folder() const { return m_folder.path(); }

private:
    bool prepareFolder();
    bool run(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment = {});

    QTemporaryDir m_folder;
    QString m_binaries;
    hospital::DatabaseSettings m_settings;
    bool m_ready = false;
    QString m_failure;
};

} // namespace ward::test
