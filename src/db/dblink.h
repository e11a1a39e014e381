#pragma once

#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <memory>

namespace ward {

class Error;
class StatementCanceller;

// Values for a statement's named placeholders, colon included.
using Bindings = QVector<QPair<QString, QVariant>>;

// Everything one statement returned, read at once into the workstation.
struct QueryResult {
    QStringList columns;
    QVector<QVector<QVariant>> rows;
    int rowsAffected = -1;
};

// How the server plans a statement that is prepared once per connection. Most statements have one
// good plan whatever their values (a row by its key), made once and reused. A statement whose best
// plan depends on its values (a name prefix matching a handful of patients or half the hospital)
// is planned again for the values of each run.
enum class Planning { Reused, ForEachRun };

// One backend's way of talking to its database: statements with values bound apart from their
// text, and statement text without values. Failures throw ward::Error with the database's own
// description; a broken link to the server throws ErrorNumber::ConnectionLost.
class DbLink {
public:
    virtual ~DbLink() = default;

    // Runs a statement with its placeholders bound; each statement text is prepared once per
    // connection and reused.
    virtual QueryResult run(const QString& sql, const Bindings& bindings, Planning planning) = 0;
    // Runs statement text that carries no values, unprepared: schema changes, session settings,
    // transaction control.
    virtual QueryResult execute(const QString& sql) = 0;
    // Ends the open transaction. Throws ward::Error when the changes were not committed (the
    // server undid the transaction, since a statement in it had failed).
    virtual void commit() { execute(QStringLiteral("COMMIT")); }
    // Undoes the open transaction, if one is still open.
    virtual void rollback() { execute(QStringLiteral("ROLLBACK")); }

    // True once the server ended the session or could no longer be reached.
    virtual bool isBroken() const { return false; }
    // Opens a new session with the same logon after the link broke.
    virtual void reopen() {}
    // Stops this link's statements from other threads; asked on the thread that uses the link.
    // None where the database cannot stop a statement.
    virtual std::shared_ptr<StatementCanceller> canceller() { return nullptr; }
};

// What the nurse is told when the server connection broke: in plain words, with the promise that
// the entries on screen stay and that trying again reopens the connection.
Error LostConnectionError();

} // namespace ward
