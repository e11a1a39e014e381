#pragma once

#include "hospital/database/hospitalsettings.h"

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
    ~PrivatePgServer();

    bool isReady() const { return m_ready; }
    const QString& failure() const { return m_failure; }
    // The logon of its superuser, with the "postgres" database.
    const hospital::DatabaseSettings& settings() const { return m_settings; }

    bool start();
    bool stop();

    // Adds lines to the server's postgresql.conf; they count from the next start.
    bool configure(const QStringList& lines);
    // Places a file the server reads (a certificate or its key) in the server's folder, readable
    // by the server's user only; returns its path, empty when it could not be written.
    QString placeServerFile(const QString& name, const QByteArray& contents);
    // The folder of the cluster's files (data/ and server.log are in it).
    QString folder() const { return m_folder.path(); }

private:
    bool run(const QString& program, const QStringList& arguments);

    QTemporaryDir m_folder;
    QString m_binaries;
    hospital::DatabaseSettings m_settings;
    bool m_ready = false;
    QString m_failure;
};

} // namespace ward::test
