#pragma once

#include "db/sqldialect.h"

#include <QSqlDatabase>
#include <QString>
#include <memory>

namespace ward {

// The session's one open database connection, as the user/session component hands it out.
// Every statement, record set and the save transaction run on it.
class DbConnection {
public:
    DbConnection(QString connectionName, std::shared_ptr<const SqlDialect> dialect, QString connectionString);
    ~DbConnection(); // closes and removes the named Qt connection

    DbConnection(const DbConnection&) = delete;
    DbConnection& operator=(const DbConnection&) = delete;

    QSqlDatabase database() const;
    const SqlDialect& dialect() const { return *m_dialect; }
    const QString& connectionName() const { return m_name; }

    // The connection text handed to the other components. It never holds a password.
    const QString& ConnectionString() const { return m_connectionString; }

    // Session settings made once at start-up: seconds a statement may run, and where cursors live
    // (3, client side: every result is read whole into the workstation).
    void setCommandTimeout(int seconds);
    int commandTimeout() const { return m_commandTimeout; }
    void setCursorLocation(int location) { m_cursorLocation = location; }
    int cursorLocation() const { return m_cursorLocation; }

private:
    QString m_name;
    std::shared_ptr<const SqlDialect> m_dialect;
    QString m_connectionString;
    int m_commandTimeout = 30;
    int m_cursorLocation = 2;
};

} // namespace ward
