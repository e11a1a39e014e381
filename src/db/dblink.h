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

// One backend's way of talking to its database: statements with values bound apart from their
// text, and statement text without values. Failures throw ward::Error with the database's own
// description; a broken link to the server throws ErrorNumber::ConnectionLost.
class DbLink {
public:
    virtual ~DbLink() = default;

    // Runs a statement with its placeholders bound; each statement text is prepared once per
    // connection and reused.
    virtual QueryResult run(const QString& sql, const Bindings& bindings) = 0;
    // Runs statement text that carries no values, unprepared: schema changes, session settings,
    // transaction control.
    virtual QueryResult execute(const QString& sql) = 0;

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
