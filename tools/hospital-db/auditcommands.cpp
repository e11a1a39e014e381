/*
 * Runs the audit subcommands of hospital-db. RunAuditCommand sends verify and checkpoint to their
 * own functions; otherwise it lists the rows that match the filter options, as readable text or as
 * CSV. keygen goes through its own entry point, with no connection. Every path that reads the
 * trail first calls LinkAllNow, so journalled rows are chained before they are used. Options are
 * taken out of the list one at a time, and RefuseLeftovers then rejects whatever remains, so it
 * must follow every Take call.
 */
#include "auditcommands.h"

#include "audit/auditquery.h"
#include "audit/audittrail.h"
#include "audit/auditverifier.h"
#include "audit/checkpoint.h"
#include "audit/signingkey.h"
#include "db/transaction.h"
#include "toolarguments.h"

#include <QDir>

#include <cstdio>

namespace ward::hospital {

namespace {
// Every FILE after each --checkpoint, up to the next option.
QStringList takeCheckpointFiles(QStringList& arguments) {
    // For example, [--checkpoint a b --public-key k] loses --checkpoint, then a and b are gathered
    // up to --public-key and removed, leaving [--public-key k]. Each repeated --checkpoint is
    // gathered the same way. A --checkpoint followed by another option, or by nothing, throws.
    QStringList files;
    for (qsizetype at = arguments.indexOf(QStringLiteral("--checkpoint")); at >= 0;
         at = arguments.indexOf(QStringLiteral("--checkpoint"))) {
        arguments.removeAt(at);
        const qsizetype first = at;
        while (at < arguments.size() && !arguments.at(at).startsWith(QStringLiteral("--"))) ++at;
        if (at == first) throw UsageError(QStringLiteral("--checkpoint wants one or more files."));
        files += arguments.mid(first, at - first);
        arguments.remove(first, at - first);
    }
    return files;
}

int verify(QStringList arguments, DbConnection& connection) {
    audit::Anchors anchors;
    // Checkpoints from every file are pooled into one list of anchors.
    for (const QString& file : takeCheckpointFiles(arguments)) anchors.checkpoints += audit::ReadCheckpoints(file);
    const QString publicKeyFile = TakeOption(arguments, QStringLiteral("--public-key"));
    RefuseLeftovers(arguments);
    // The public key is loaded only after RefuseLeftovers has accepted the arguments; without
    // --public-key the anchors carry no key.
    if (!publicKeyFile.isEmpty()) anchors.publicKey = audit::LoadPublicKey(publicKeyFile);

    // Linking first brings committed journal rows into the chain. Anything committed after this
    // point is counted as unlinked and left unchecked.
    audit::LinkAllNow(connection);
    const audit::Verification result = audit::Verify(connection, anchors);
    if (result.unlinkedRows > 0)
        ToolPrint(QStringLiteral("Note: %1 audited action(s) committed since the linking, the oldest at %2, wait in the"
                                 " journal and were not checked.")
                      .arg(result.unlinkedRows)
                      .arg(audit::LocalTimeText(result.oldestUnlinked)));
    if (result.timesBackwards > 0)
        ToolPrint(QStringLiteral("Times go backwards at %1 row(s): %2.")
                      .arg(result.timesBackwards)
                      .arg(result.backwardExamples.join(QStringLiteral("; "))));
    for (const QString& note : result.notes) ToolPrint(QStringLiteral("Note: ") + note + u'.');
    // intact() alone decides success; the notes and backward times above are printed in either
    // case.
    if (result.intact()) {
        ToolPrint(QStringLiteral("The audit trail is intact: %1 rows checked%2.")
                      .arg(result.rowsChecked)
                      .arg(anchors.checkpoints.isEmpty()
                               ? QString()
                               : QStringLiteral(", reaching %1 checkpoint(s)").arg(anchors.checkpoints.size())));
        return 0;
    }
    // A missed checkpoint is reported apart from a broken chain; in the broken case, rowsChecked
    // counts the intact rows before firstBrokenSeq.
    if (result.checkpointMissed)
        ToolPrint(QStringLiteral("The audit trail does not match its checkpoint: %1.").arg(result.reason));
    else
        ToolPrint(QStringLiteral("The audit trail is broken at row %1: %2. The %3 rows before it are intact.")
                      .arg(result.firstBrokenSeq)
                      .arg(result.reason)
                      .arg(result.rowsChecked));
    return 3;
}

// The checkpoint names its own audit row, so the checkpoint itself is part of what it anchors: the
// row is linked into the chain inside the checkpoint's transaction.
int checkpoint(QStringList arguments, DbConnection& connection) {
    const QString out = TakeOption(arguments, QStringLiteral("--out"));
    const QString keyFile = TakeOption(arguments, QStringLiteral("--key"));
    RefuseLeftovers(arguments);
    // This is checked after RefuseLeftovers, so a stray argument is reported before a missing
    // --out.
    if (out.isEmpty()) throw UsageError(QStringLiteral("audit checkpoint wants --out FILE."));
    std::optional<audit::SigningKey> key;
    if (!keyFile.isEmpty()) key = audit::SigningKey::Load(keyFile);

    // The checkpoint's own audit row, the linking, the checkpoint and the append to the file all
    // come before the commit, which is the last database step.
    Transaction transaction(connection);
    audit::Append(connection, {QString(), audit::Action::CheckpointWritten, QString(),
                               QStringLiteral("to %1%2").arg(QDir::toNativeSeparators(out),
                                                             key ? QStringLiteral(", signed") : QString())});
    audit::LinkAllNow(connection);
    audit::Checkpoint taken = audit::TakeCheckpoint(connection);
    // Signing is optional; without --key an unsigned checkpoint is written.
    if (key) taken.signWith(*key);
    audit::AppendCheckpoint(out, taken);
    transaction.commit();
    ToolPrint(taken.line());
    return 0;
}

int keygen(QStringList arguments) {
    const QString out = TakeOption(arguments, QStringLiteral("--out"));
    RefuseLeftovers(arguments);
    if (out.isEmpty()) throw UsageError(QStringLiteral("audit keygen wants --out KEY."));
    audit::SigningKey::Generate(out);
    ToolPrint(QStringLiteral("The signing key is in %1 (keep it from the database's writers); the public key that verifies"
                             " is in %1.pub.")
                  .arg(QDir::toNativeSeparators(out)));
    return 0;
}
} // namespace

// Only the first argument is looked at; value(0) gives an empty string for an empty list, so no
// arguments never counts as keygen.
bool IsAuditKeygen(const QStringList& arguments) { return arguments.value(0) == u"keygen"; }

int RunAuditKeygen(QStringList arguments) {
    // Precondition: IsAuditKeygen was true, so the list holds at least the keygen word.
    arguments.removeFirst();
    return keygen(arguments);
}

int RunAuditCommand(QStringList arguments, DbConnection& connection) {
    // With no arguments, sub is empty and the call falls through to listing every row. An unknown
    // word stays in the list and is rejected by RefuseLeftovers.
    const QString sub = arguments.value(0);
    if (sub == u"verify") return verify(arguments.mid(1), connection);
    if (sub == u"checkpoint") return checkpoint(arguments.mid(1), connection);
    audit::Filter filter;
    filter.admission = TakeOption(arguments, QStringLiteral("--admission"));
    filter.employeeCode = TakeOption(arguments, QStringLiteral("--user"));
    filter.since = TakeDateOption(arguments, QStringLiteral("--since"));
    filter.until = TakeDateOption(arguments, QStringLiteral("--until"));
    const bool csv = TakeFlag(arguments, QStringLiteral("--csv"));
    RefuseLeftovers(arguments);
    audit::LinkAllNow(connection);
    const QList<audit::Row> rows = audit::ReadRows(connection, filter);
    const QString text = csv ? audit::FormatCsv(rows) : audit::FormatReadable(rows);
    // The listing goes straight to standard output as UTF-8, not through ToolPrint.
    std::fputs(text.toUtf8().constData(), stdout);
    return 0;
}

} // namespace ward::hospital
