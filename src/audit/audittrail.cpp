#include "audit/audittrail.h"

#include "db/connection.h"
#include "db/statement.h"
#include "db/transaction.h"

namespace ward::audit {

namespace {
// The advisory lock that orders appends on servers that need one.
constexpr int kChainLock = 170017;
} // namespace

QString TrailTable(const DbConnection& connection) {
    return connection.dialect().table(QStringLiteral("Audit"), QStringLiteral("tbAuditTrail"));
}

QString RowColumns() {
    return QStringLiteral("Seq, EventTime, EmployeeCode, Host, OsUser, Action, IDNum, Details, PrevHash, RowHash");
}

Row ReadRow(const Statement& select) {
    Row row;
    row.seq = select.value(0).toLongLong();
    row.eventTime = select.text(1);
    row.employeeCode = select.text(2);
    row.host = select.text(3);
    row.osUser = select.text(4);
    row.action = select.text(5);
    row.admission = select.text(6);
    row.details = select.text(7);
    row.prevHash = select.text(8);
    row.rowHash = select.text(9);
    return row;
}

Row Append(const DbConnection& connection, const Entry& entry, const Workstation& from) {
    const SqlDialect& dialect = connection.dialect();
    const QString lock = dialect.serializeWriters(kChainLock);
    if (!lock.isEmpty()) Statement(connection, lock).exec();

    Row row;
    Statement last(connection, QStringLiteral("SELECT Seq, RowHash FROM %1 ORDER BY Seq DESC%2")
                                   .arg(TrailTable(connection), dialect.limit(1)));
    last.exec();
    if (last.next()) {
        row.seq = last.value(0).toLongLong() + 1;
        row.prevHash = last.text(1);
    } else {
        row.seq = 1;
        row.prevHash = kGenesisHash;
    }
    Statement now(connection, QStringLiteral("SELECT ") + dialect.serverUtcText());
    now.exec();
    now.next();
    row.eventTime = now.text(0);
    row.employeeCode = entry.employeeCode;
    row.host = from.host;
    row.osUser = from.osUser;
    row.action = ActionName(entry.action);
    row.admission = entry.admission;
    row.details = entry.details;
    row.rowHash = RowHash(row);

    Statement insert(connection,
                     QStringLiteral("INSERT INTO %1 (Seq, EventTime, EmployeeCode, Host, OsUser, Action, IDNum,"
                                    " Details, PrevHash, RowHash) VALUES (:seq, :time, :code, :host, :osuser,"
                                    " :action, :idnum, :details, :prev, :hash)")
                         .arg(TrailTable(connection)));
    insert.bind(QStringLiteral(":seq"), row.seq)
        .bind(QStringLiteral(":time"), row.eventTime)
        .bind(QStringLiteral(":code"), row.employeeCode)
        .bind(QStringLiteral(":host"), row.host)
        .bind(QStringLiteral(":osuser"), row.osUser)
        .bind(QStringLiteral(":action"), row.action)
        .bind(QStringLiteral(":idnum"), row.admission)
        .bind(QStringLiteral(":details"), row.details)
        .bind(QStringLiteral(":prev"), row.prevHash)
        .bind(QStringLiteral(":hash"), row.rowHash)
        .exec();
    return row;
}

Row AppendOnItsOwn(const DbConnection& connection, const Entry& entry, const Workstation& from) {
    Transaction transaction(connection);
    Row row = Append(connection, entry, from);
    transaction.commit();
    return row;
}

} // namespace ward::audit
