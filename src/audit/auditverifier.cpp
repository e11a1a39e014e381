#include "audit/auditverifier.h"

#include "audit/audittrail.h"
#include "db/connection.h"
#include "db/statement.h"

namespace ward::audit {

namespace {
constexpr int kBatch = 5000;

QString checkRow(const Row& row, qint64 expectedSeq, const QString& expectedPrev) {
    if (row.seq != expectedSeq)
        return QStringLiteral("row %1 follows row %2: the rows between are missing").arg(row.seq).arg(expectedSeq - 1);
    if (row.prevHash != expectedPrev) return QStringLiteral("its previous-row hash does not match row %1").arg(row.seq - 1);
    if (row.rowHash != RowHash(row)) return QStringLiteral("its content does not match its hash");
    return QString();
}
} // namespace

Verification Verify(const DbConnection& connection) {
    Verification result;
    qint64 expectedSeq = 1;
    QString expectedPrev = kGenesisHash;
    for (;;) {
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
            ++result.rowsChecked;
            expectedSeq = row.seq + 1;
            expectedPrev = row.rowHash;
        }
        if (read < kBatch) return result;
    }
}

} // namespace ward::audit
