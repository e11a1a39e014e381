#include "audit/audittrail.h"

#include "audit/auditschema.h"
#include "audit/systemlog.h"
#include "base/error.h"
#include "db/connection.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "db/values.h"

namespace ward::audit {

namespace {
bool onServer(const DbConnection& connection) { return connection.dialect().name() == u"postgresql"; }
} // namespace

QString TrailTable(const DbConnection& connection) {
    return connection.dialect().table(QStringLiteral("Audit"), QStringLiteral("tbAuditTrail"));
}

QString RecordedRows(const DbConnection& connection) {
    if (!onServer(connection)) return TrailTable(connection);
    const QString columns = QStringLiteral("EventTime, EmployeeCode, Host, OsUser, Action, IDNum, Details");
    return QStringLiteral("(SELECT %1 FROM %2 UNION ALL SELECT %1 FROM %3) AS recorded")
        .arg(columns, TrailTable(connection), JournalTable());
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

namespace {
// The server stamps the row and journals it itself (AppendFunction): the client gives only what it
// alone knows.
Row appendOnServer(const DbConnection& connection, const Entry& entry, const Workstation& from) {
    Statement call(connection, QStringLiteral("SELECT r_key, r_time, r_host, r_os_user FROM"
                                              " Audit.append_row(:code, :action, :idnum, :details, :host, :osuser)"));
    call.bind(QStringLiteral(":code"), entry.employeeCode)
        .bind(QStringLiteral(":action"), ActionName(entry.action))
        .bind(QStringLiteral(":idnum"), entry.admission)
        .bind(QStringLiteral(":details"), entry.details)
        .bind(QStringLiteral(":host"), from.host)
        .bind(QStringLiteral(":osuser"), from.osUser)
        .exec();
    if (!call.next()) throw Error(ErrorNumber::Database, QStringLiteral("The audit trail did not take the row."));
    Row row;
    row.journalKey = call.value(0).toLongLong();
    row.eventTime = call.text(1);
    row.employeeCode = StorableText(entry.employeeCode);
    row.host = call.text(2);
    row.osUser = call.text(3);
    row.action = ActionName(entry.action);
    row.admission = StorableText(entry.admission);
    row.details = StorableText(entry.details);
    return row;
}

// The file database has one writer at a time: the newest row stays the newest until the commit.
Row appendFromClient(const DbConnection& connection, const Entry& entry, const Workstation& from) {
    const SqlDialect& dialect = connection.dialect();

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
    // The hash covers the row as it is stored.
    row.employeeCode = StorableText(entry.employeeCode);
    row.host = StorableText(from.host);
    row.osUser = StorableText(from.osUser);
    row.action = ActionName(entry.action);
    row.admission = StorableText(entry.admission);
    row.details = StorableText(entry.details);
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
} // namespace

Row Append(const DbConnection& connection, const Entry& entry, const Workstation& from) {
    const bool server = onServer(connection);
    const Row row = server ? appendOnServer(connection, entry, from) : appendFromClient(connection, entry, from);
    SystemLog::record(row, server);
    LinkAfterTransaction(connection);
    return row;
}

Row AppendOnItsOwn(const DbConnection& connection, const Entry& entry, const Workstation& from) {
    // The server's append is one statement, and outside a transaction one statement commits on
    // its own (durably, as any commit of the session): BEGIN and COMMIT would only add round trips.
    if (onServer(connection) && !connection.inTransaction()) return Append(connection, entry, from);
    Transaction transaction(connection);
    Row row = Append(connection, entry, from);
    transaction.commit();
    return row;
}

// Once the transaction is over: its rows are committed, and when it held the chain lock
// (LinkAllNow), other workstations left theirs to it, whether it commits or rolls back. Whatever
// happens here the action stands; a row left in the journal is linked by the next linking or the
// trail's next reader.
void LinkAfterTransaction(const DbConnection& connection) {
    if (!onServer(connection)) return;
    connection.whenTransactionEnds(QStringLiteral("audit: link the journal"), [&connection] {
        try {
            LinkCommitted(connection);
        } catch (const Error& error) {
            qWarning("The audit journal was not linked now (the next audited action links it): %s",
                     qPrintable(error.description()));
        }
    });
}

void LinkCommitted(const DbConnection& connection) {
    if (!onServer(connection)) return;
    Statement link(connection, QStringLiteral("SELECT Audit.link_journal(false)"));
    // Again while it held the lock: rows committed meanwhile by workstations that found the lock
    // held were left to this one. Each round links what arrived during the one before, so the
    // rounds end as soon as the journal is empty or another workstation takes over.
    do {
        link.exec();
    } while (link.next() && link.value(0).toBool());
}

void LinkAllNow(const DbConnection& connection) {
    if (!onServer(connection)) return;
    Statement(connection, QStringLiteral("SELECT Audit.link_journal(true)")).exec();
    // Workstations that found the lock held while this one linked left their rows to it.
    LinkAfterTransaction(connection);
}

Backlog Unlinked(const DbConnection& connection) {
    if (!onServer(connection)) return {};
    Statement backlog(connection, QStringLiteral("SELECT count(*), min(EventTime) FROM ") + JournalTable());
    backlog.exec();
    if (!backlog.next()) return {};
    return {backlog.value(0).toLongLong(), backlog.text(1)};
}

} // namespace ward::audit
