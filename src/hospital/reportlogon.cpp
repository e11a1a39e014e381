/*
 * Copies the session settings and puts the logon's values in place. The sqlite backend takes only
 * the server as its data folder and ignores the other three; other backends take all four.
 */
#include "hospital/reportlogon.h"

namespace ward::hospital {

DatabaseSettings LogonSettings(const DatabaseSettings& session, const QString& server, const QString& database,
                               const QString& userId, const QString& password) {
    DatabaseSettings logon = session;
    if (logon.backend == QLatin1String("sqlite")) {
        logon.dataFolder = server;
        return logon;
    }
    logon.host = server;
    logon.databaseName = database;
    logon.user = userId;
    logon.password = password;
    return logon;
}

} // namespace ward::hospital
