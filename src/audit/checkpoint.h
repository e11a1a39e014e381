#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace ward {
class DbConnection;
}

namespace ward::audit {

class SigningKey;

// Where the chain stood at one moment, kept outside the database: the newest row's number and
// hash, the number of rows and the time, optionally signed. A trail that no longer reaches the
// row with that hash was cut or rewritten, however carefully its hashes were recomputed.
struct Checkpoint {
    qint64 seq = 0;
    QString rowHash;
    qint64 rows = 0;
    QString time;      // UTC, as the trail's times
    QString keyId;     // empty when unsigned
    QByteArray signature;

    // One line of printable ASCII, fit for a file or the system log:
    // ward-audit-checkpoint seq=42 hash=… rows=42 time=2026-12-13T03:55:12.345Z [key=… sig=…]
    QString line() const;
    // The part of the line the signature covers.
    QByteArray signedText() const;
    void signWith(const SigningKey& key);

    // The checkpoint found anywhere in the line (the system log puts its own text in front);
    // nothing when the line holds none or a damaged one.
    static std::optional<Checkpoint> Parse(const QString& line);
};

// Every checkpoint in the file, in file order. Throws ward::Error when it cannot be read.
QList<Checkpoint> ReadCheckpoints(const QString& file);

// Appends the checkpoint's line to the file and flushes it to the disk. Throws ward::Error.
void AppendCheckpoint(const QString& file, const Checkpoint& checkpoint);

// The checkpoint of the trail as it stands in the caller's transaction. Throws ward::Error.
Checkpoint TakeCheckpoint(const DbConnection& connection);

} // namespace ward::audit
