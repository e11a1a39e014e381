/*
 * Grants a PostgreSQL login role the rights the ward program uses, and warns when the connected
 * role holds more. GrantProgramRole builds every GRANT and REVOKE as text, runs them in one
 * transaction and appends an audit row before committing. ExcessRightsWarning asks the server
 * about the current role and returns a message only for a superuser or a member of the audit
 * trail's owning role.
 */
#include "hospital/database/programrole.h"

#include "audit/auditschema.h"
#include "audit/audittrail.h"
#include "hospital/database/schema.h"
#include "db/connection.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "base/error.h"

#include <QSqlError>

namespace ward::hospital {

namespace {
// Wraps the name in double quotes and doubles any quote inside it, so ab"c becomes "ab""c" and
// keeps its exact case.
QString quotedIdentifier(QString name) { return u'"' + name.replace(u'"', QStringLiteral("\"\"")) + u'"'; }
} // namespace

void GrantProgramRole(DbConnection& connection, const QString& role, bool readOnly) {
    if (connection.dialect().name() != u"postgresql")
        throw Error(ErrorNumber::Database, QStringLiteral("Roles exist only on a PostgreSQL hospital database."));
    // The role must already exist; this function only grants rights and never creates a role.
    Statement exists(connection, QStringLiteral("SELECT 1 FROM pg_roles WHERE rolname = :role"));
    exists.bind(QStringLiteral(":role"), role).exec();
    if (!exists.next()) throw Error(ErrorNumber::Database, QStringLiteral("There is no role %1 on the server.").arg(role));

    const QString who = quotedIdentifier(role);
    QStringList sql;
    // Every hospital schema, Audit included, gets USAGE. Only the other schemas get table,
    // sequence and function rights here; Audit's objects are granted one by one below.
    for (const QString& schema : HospitalDatabases()) {
        sql << QStringLiteral("GRANT USAGE ON SCHEMA %1 TO %2").arg(schema, who);
        if (schema == u"Audit") continue;
        // Revoking before granting makes a repeated call replace earlier rights, so a later call
        // with readOnly true takes away write rights given before.
        sql << QStringLiteral("REVOKE ALL ON ALL TABLES IN SCHEMA %1 FROM %2").arg(schema, who)
            << QStringLiteral("GRANT %1 ON ALL TABLES IN SCHEMA %2 TO %3")
                   .arg(readOnly ? QStringLiteral("SELECT") : QStringLiteral("SELECT, INSERT, UPDATE, DELETE"),
                        schema, who)
            << QStringLiteral("GRANT USAGE ON ALL SEQUENCES IN SCHEMA %1 TO %2").arg(schema, who)
            << QStringLiteral("GRANT EXECUTE ON ALL FUNCTIONS IN SCHEMA %1 TO %2").arg(schema, who);
    }
    // Sign-in failures are counted for a read-only role too. The audit trail is read directly but
    // written only through the owner's functions, which stamp time, role and address themselves
    // and link the rows into the chain; the journal they pass through is read like the trail.
    sql << QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON Build_File.tbSignInFailure TO %1").arg(who)
        // The schema's version is the administration tool's to change.
        << QStringLiteral("REVOKE ALL ON Build_File.tbSchemaVersion FROM %1").arg(who)
        << QStringLiteral("GRANT SELECT ON Build_File.tbSchemaVersion TO %1").arg(who)
        << QStringLiteral("REVOKE ALL ON Audit.tbAuditTrail FROM %1").arg(who)
        << QStringLiteral("GRANT SELECT ON Audit.tbAuditTrail TO %1").arg(who)
        << QStringLiteral("REVOKE ALL ON %1 FROM %2").arg(audit::JournalTable(), who)
        << QStringLiteral("GRANT SELECT ON %1 TO %2").arg(audit::JournalTable(), who)
        << QStringLiteral("REVOKE ALL ON ALL FUNCTIONS IN SCHEMA Audit FROM %1").arg(who)
        << QStringLiteral("GRANT EXECUTE ON FUNCTION %1, %2 TO %3").arg(audit::AppendFunction(), audit::LinkFunction(), who);

    // All statements and the audit row run in one transaction and are committed together at the
    // end.
    Transaction transaction(connection);
    // Grants carry no values and cannot be prepared.
    for (const QString& statement : sql) connection.execute(statement);
    // The row has no employee code and no admission number. Its details name the role and add " to
    // read" for a read-only grant.
    audit::Append(connection, {QString(), audit::Action::RoleGranted, QString(),
                               QStringLiteral("role %1 may use the ward program%2")
                                   .arg(role, readOnly ? QStringLiteral(" to read") : QString())});
    transaction.commit();
}

QString ExcessRightsWarning(const DbConnection& connection) {
    // SQLite has no roles, so it never gets a warning.
    if (connection.dialect().name() != u"postgresql") return {};
    // Members of the owning role hold the owner's powers too.
    Statement rights(connection, QStringLiteral(
        "SELECT current_user, (SELECT rolsuper FROM pg_roles WHERE rolname = current_user),"
        " COALESCE((SELECT pg_has_role(current_user, c.relowner, 'USAGE') FROM pg_class c"
        " WHERE c.oid = to_regclass('audit.tbaudittrail')), false)"));
    rights.exec();
    if (!rights.next()) return {};
    const QString role = rights.text(0);
    const QString advice = QStringLiteral(" Ask IT to run the program as a role of its own, given its rights with "
                                          "\"hospital-db grant\".");
    // Superuser is tested first, so a superuser that also owns the trail gets only the superuser
    // message.
    if (rights.value(1).toBool())
        return QStringLiteral("The ward program is connected to the database as \"%1\", a superuser, who can change "
                              "or remove audit rows and any patient record.")
                   .arg(role) + advice;
    // Through the COALESCE, this column is false when the trail table does not exist.
    if (rights.value(2).toBool())
        return QStringLiteral("The ward program is connected to the database as \"%1\", which owns the audit trail "
                              "and can switch its protection off.")
                   .arg(role) + advice;
    return {};
}

} // namespace ward::hospital
