#pragma once

#include "db/dblink.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <memory>

struct sqlite3;

namespace ward {

class DbConnection;

// A database reached through one of Qt's SQL drivers (the embedded SQLite files): one named Qt
// connection, closed and removed with the link. Prepared statements are kept per statement text.
class QtSqlLink : public DbLink {
public:
    QtSqlLink(const QString& driver, QString connectionName);
    ~QtSqlLink() override;

    // Qt's connection, for the settings made before it opens and for driver-level hooks.
    QSqlDatabase database() const;

    // Qt's SQLite driver plans a statement once per preparation: Planning has no effect.
    QueryResult run(const QString& sql, const Bindings& bindings, Planning planning) override;
    QueryResult execute(const QString& sql) override;
    // SQLite's own interrupt; none for other drivers.
    std::shared_ptr<StatementCanceller> canceller() override;

private:
    struct Prepared;
    Prepared& prepared(const QString& sql);
    class SqliteInterrupt;

    QString m_name;
    QHash<QString, std::shared_ptr<Prepared>> m_prepared;
    std::shared_ptr<SqliteInterrupt> m_canceller;
};

// Qt's connection behind a DbConnection that runs on one of Qt's drivers; throws otherwise.
QSqlDatabase QtSqlDatabase(const DbConnection& connection);
// The SQLite library's own handle under Qt's driver, or null when the database is not SQLite or not open.
sqlite3* SqliteHandleOf(const QSqlDatabase& db);

// The database's own description of a failed query or connection.
QString DatabaseErrorText(const QSqlError& error);

// Throws the database error of a failed query or connection as ward::Error.
[[noreturn]] void ThrowDatabaseError(const QSqlError& error, const QString& context = QString());

} // namespace ward
