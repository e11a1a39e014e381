#pragma once

#include "db/connection.h"

#include <QSqlQuery>
#include <QString>
#include <QVariant>

namespace ward {

// One statement on the session connection, with its values bound (never joined into the SQL
// text). Every failure throws ward::Error with the database's own description.
class Statement {
public:
    Statement(const DbConnection& connection, const QString& sql);

    Statement& bind(const QString& placeholder, const QVariant& value);
    Statement& exec();

    bool next();
    QVariant value(const QString& column) const;
    QVariant value(int column) const;
    // The column as text; NULL reads as the empty text.
    QString text(const QString& column) const;
    QString text(int column) const;

    int rowsAffected() const;
    QSqlQuery& query() { return m_query; }

private:
    QSqlQuery m_query;
    QString m_sql;
};

// The database's own description of a failed query or connection.
QString DatabaseErrorText(const QSqlError& error);

// Throws the database error of a failed query or connection as ward::Error.
[[noreturn]] void ThrowDatabaseError(const QSqlError& error, const QString& context = QString());

} // namespace ward
