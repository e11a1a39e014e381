/*
 * Builds, signs, stores and reads one-line checkpoints that pin the trail's newest row for Verify.
 * TakeCheckpoint reads the row, the count and the server's UTC time; signWith adds a key id and a
 * signature over signedText. AppendCheckpoint adds the line to a file and forces it to disk, and
 * ReadCheckpoints parses every marked line back. signedText, line and Parse's pattern share one
 * form and must stay in step.
 */
#include "audit/checkpoint.h"

#include "audit/audittrail.h"
#include "audit/signingkey.h"
#include "base/error.h"
#include "db/connection.h"
#include "db/statement.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <unistd.h>

namespace ward::audit {

namespace {
// Lines without the marker are skipped when reading, so the file may hold other text.
const QString kMarker = QStringLiteral("ward-audit-checkpoint");

[[noreturn]] void fail(const QString& text) { throw Error(ErrorNumber::FileNotFound, text); }
} // namespace

// These are the exact bytes that are signed and checked. key= is added only when keyId is set, so
// signWith sets keyId before signing, and a parsed line rebuilds the same text.
QByteArray Checkpoint::signedText() const {
    QString text = QStringLiteral("%1 seq=%2 hash=%3 rows=%4 time=%5").arg(kMarker).arg(seq).arg(rowHash).arg(rows).arg(time);
    if (!keyId.isEmpty()) text += QStringLiteral(" key=") + keyId;
    return text.toLatin1();
}

QString Checkpoint::line() const {
    QString text = QString::fromLatin1(signedText());
    if (!signature.isEmpty()) text += QStringLiteral(" sig=") + QString::fromLatin1(signature.toBase64());
    return text;
}

void Checkpoint::signWith(const SigningKey& key) {
    keyId = KeyId(key.publicKey());
    signature = key.sign(signedText());
}

// The pattern is not anchored at the start, so text before the marker still matches. key and sig
// appear together or not at all, and absent groups capture empty.
std::optional<Checkpoint> Checkpoint::Parse(const QString& line) {
    static const QRegularExpression form(
        QStringLiteral("ward-audit-checkpoint seq=(\\d+) hash=([0-9a-f]{64}) rows=(\\d+) time=(\\S+)"
                       "(?: key=([0-9a-f]{16}) sig=([A-Za-z0-9+/=]+))?\\s*$"));
    const QRegularExpressionMatch match = form.match(line);
    if (!match.hasMatch()) return std::nullopt;
    Checkpoint checkpoint;
    checkpoint.seq = match.captured(1).toLongLong();
    checkpoint.rowHash = match.captured(2);
    checkpoint.rows = match.captured(3).toLongLong();
    checkpoint.time = match.captured(4);
    checkpoint.keyId = match.captured(5);
    checkpoint.signature = QByteArray::fromBase64(match.captured(6).toLatin1());
    return checkpoint;
}

QList<Checkpoint> ReadCheckpoints(const QString& file) {
    const QString shown = QDir::toNativeSeparators(file);
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text)) fail(QStringLiteral("Cannot read %1: %2").arg(shown, in.errorString()));
    QList<Checkpoint> found;
    int lineNumber = 0;
    while (!in.atEnd()) {
        // readLine takes at most 64 KiB less one byte at a time; a longer line continues in the
        // next read.
        const QString line = QString::fromUtf8(in.readLine(64 * 1024)).trimmed();
        ++lineNumber;
        if (!line.contains(kMarker)) continue;
        const std::optional<Checkpoint> checkpoint = Checkpoint::Parse(line);
        // A marked line that does not parse fails the whole read rather than being skipped.
        if (!checkpoint) fail(QStringLiteral("Line %1 of %2 holds a damaged checkpoint.").arg(lineNumber).arg(shown));
        found << *checkpoint;
    }
    if (found.isEmpty()) fail(QStringLiteral("%1 holds no audit checkpoint.").arg(shown));
    return found;
}

// The file is opened in append mode on each call. flush passes the bytes to the system and fsync
// puts them on disk; any shortfall throws.
void AppendCheckpoint(const QString& file, const Checkpoint& checkpoint) {
    const QString shown = QDir::toNativeSeparators(file);
    QFile out(file);
    const QByteArray line = checkpoint.line().toLatin1() + '\n';
    // Append-only storage (chattr +a, a write-once share) takes appends but no rewrite.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Append) || out.write(line) != line.size() || !out.flush() ||
        ::fsync(out.handle()) != 0)
        fail(QStringLiteral("Cannot write %1: %2").arg(shown, out.errorString()));
}

// The count comes from the same statement, so it equals seq only when no row is missing. The
// checkpoint stays unsigned until signWith.
Checkpoint TakeCheckpoint(const DbConnection& connection) {
    const SqlDialect& dialect = connection.dialect();
    Statement newest(connection, QStringLiteral("SELECT Seq, RowHash, (SELECT count(*) FROM %1), %2 FROM %1"
                                                " ORDER BY Seq DESC%3")
                                     .arg(TrailTable(connection), dialect.serverUtcText(), dialect.limit(1)));
    newest.exec();
    if (!newest.next()) throw Error(ErrorNumber::Database, QStringLiteral("The audit trail is empty; there is nothing to anchor."));
    Checkpoint checkpoint;
    checkpoint.seq = newest.value(0).toLongLong();
    checkpoint.rowHash = newest.text(1);
    checkpoint.rows = newest.value(2).toLongLong();
    checkpoint.time = newest.text(3);
    return checkpoint;
}

} // namespace ward::audit
