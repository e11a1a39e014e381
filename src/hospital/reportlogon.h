#pragma once

#include "hospital/database/hospitalsettings.h"

namespace ward::hospital {

// The database settings a report table's logon names: the session's own settings with the logon's
// server, database, user id and password in place. For the file-based database the server is its
// data folder, as UserSession::ServerName answers it.
DatabaseSettings LogonSettings(const DatabaseSettings& session, const QString& server, const QString& database,
                               const QString& userId, const QString& password);

} // namespace ward::hospital
