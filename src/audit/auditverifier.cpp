/*
 * Verify checks the trail against its own links and against outside checkpoints in three passes,
 * and each pass returns at its first failure. First it checks the checkpoints' signatures, before
 * any row is read. Then it walks the rows in Seq order, carrying the expected number and previous
 * hash forward from the last good row. Last, it checks for checkpoints lying past the final row.
 * Backward times, unchecked signatures and the journal backlog are only reported.
 */
#include "audit/auditverifier.h"

#include "audit/audittrail.h"
#include "audit/signingkey.h"
#include "db/connection.h"
#include "db/statement.h"

#include <QHash>

#include <algorithm>

namespace ward::audit {

namespace {
// Rows per select. A batch shorter than this ends the walk, so a trail of exactly 10000 rows takes
// a third, empty select.
constexpr int kBatch = 5000;
// Only the first five backward times are described; timesBackwards still counts every one, since
// its increment follows the comparison that found it.
constexpr int kBackwardExamples = 5;

// Empty when the row fits. The number is checked first, so after row 7 a read of row 11 reports
// the gap ("row 11 follows row 7") rather than a hash.
QString checkRow(const Row& row, qint64 expectedSeq, const QString& expectedPrev) {
    if (row.seq != expectedSeq)
        return QStringLiteral("row %1 follows row %2: the rows between are missing").arg(row.seq).arg(expectedSeq - 1);
    if (row.prevHash != expectedPrev) return QStringLiteral("its previous-row hash does not match row %1").arg(row.seq - 1);
    // Recomputed over the stored fields, prevHash included, so an edited field shows here even
    // when the links around it still match.
    if (row.rowHash != RowHash(row)) return QStringLiteral("its content does not match its hash");
    return QString();
}

QString named(const Checkpoint& checkpoint) {
    return QStringLiteral("the checkpoint of %1 (row %2)").arg(checkpoint.time).arg(checkpoint.seq);
}

// A checkpoint that cannot be trusted fails before any row is read.
QString signatureProblem(const Checkpoint& checkpoint, const QByteArray& publicKey) {
    if (checkpoint.signature.isEmpty()) return named(checkpoint) + QStringLiteral(" is not signed");
    if (checkpoint.keyId != KeyId(publicKey)) return named(checkpoint) + QStringLiteral(" was signed with another key");
    if (!SignatureValid(checkpoint.signedText(), checkpoint.signature, publicKey))
        return named(checkpoint) + QStringLiteral(" has a bad signature: it was changed after it was signed");
    return QString();
}
} // namespace

Verification Verify(const DbConnection& connection, const Anchors& anchors) {
    Verification result;
    // A multi-hash, because several checkpoints may name the same row; it points into
    // anchors.checkpoints, which is not changed during the call.
    QMultiHash<qint64, const Checkpoint*> bySeq;
    for (const Checkpoint& checkpoint : anchors.checkpoints) {
        if (!anchors.publicKey.isEmpty()) {
            result.reason = signatureProblem(checkpoint, anchors.publicKey);
            result.checkpointMissed = !result.reason.isEmpty();
            if (result.checkpointMissed) return result;
        }
        bySeq.insert(checkpoint.seq, &checkpoint);
    }
    // Noted only when some checkpoint is signed but no key was given to check it.
    const bool signaturesUnchecked = anchors.publicKey.isEmpty() &&
        std::any_of(anchors.checkpoints.cbegin(), anchors.checkpoints.cend(),
                    [](const Checkpoint& checkpoint) { return !checkpoint.signature.isEmpty(); });
    if (signaturesUnchecked) result.notes << QStringLiteral("signatures were not checked: no public key was given");

    const Backlog backlog = Unlinked(connection);
    result.unlinkedRows = backlog.rows;
    result.oldestUnlinked = backlog.oldestTime;

    qint64 expectedSeq = 1;
    QString expectedPrev = kGenesisHash;
    QString previousTime;
    for (;;) {
        // Each select starts at the next expected number, so a missing row shows up as the first
        // row read having a larger Seq.
        Statement batch(connection, QStringLiteral("SELECT %1 FROM %2 WHERE Seq >= :from ORDER BY Seq%3")
                                        .arg(RowColumns(), TrailTable(connection), connection.dialect().limit(kBatch)));
        batch.bind(QStringLiteral(":from"), expectedSeq).exec();
        int read = 0;
        while (batch.next()) {
            ++read;
            const Row row = ReadRow(batch);
            const QString reason = checkRow(row, expectedSeq, expectedPrev);
            if (!reason.isEmpty()) {
                result.firstBrokenSeq = row.seq;
                result.reason = reason;
                return result;
            }
            for (const Checkpoint* checkpoint : bySeq.values(row.seq)) {
                // A rewritten and rehashed history passes checkRow but no longer carries the hash
                // a checkpoint recorded for that row.
                if (checkpoint->rowHash != row.rowHash) {
                    result.checkpointMissed = true;
                    result.reason = QStringLiteral("history was rewritten: row %1 no longer has the hash %2 recorded")
                                        .arg(row.seq)
                                        .arg(named(*checkpoint));
                    return result;
                }
            }
            // Stored times are UTC text of one width: comparing the texts compares the times.
            if (row.eventTime < previousTime && ++result.timesBackwards <= kBackwardExamples)
                result.backwardExamples << QStringLiteral("row %1 (%2) is earlier than row %3 (%4)")
                                               .arg(row.seq)
                                               .arg(row.eventTime)
                                               .arg(row.seq - 1)
                                               .arg(previousTime);
            previousTime = row.eventTime;
            ++result.rowsChecked;
            expectedSeq = row.seq + 1;
            expectedPrev = row.rowHash;
        }
        if (read < kBatch) break;
    }
    // A checkpoint beyond the last row: rows were cut from the end, or all of them.
    const qint64 last = expectedSeq - 1;
    // Only the first checkpoint, in list order, beyond the last row is reported; last is 0 when no
    // row was read.
    for (const Checkpoint& checkpoint : anchors.checkpoints) {
        if (checkpoint.seq <= last) continue;
        result.checkpointMissed = true;
        result.reason = last == 0 ? QStringLiteral("every row was deleted: %1 names row %2, but the trail is empty")
                                        .arg(named(checkpoint))
                                        .arg(checkpoint.seq)
                                  : QStringLiteral("rows were cut from the end: %1 names row %2, but the trail ends at row %3")
                                        .arg(named(checkpoint))
                                        .arg(checkpoint.seq)
                                        .arg(last);
        return result;
    }
    return result;
}

} // namespace ward::audit
