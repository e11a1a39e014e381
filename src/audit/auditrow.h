#pragma once

#include <QString>

namespace ward::audit {

// A stored row of the audit trail, as the chain sees it.
struct Row {
    qint64 seq = 0;
    QString eventTime; // UTC, 2026-12-13T03:55:12.345Z
    QString employeeCode;
    QString host;
    QString osUser;
    QString action;
    QString admission;
    QString details;
    QString prevHash;
    QString rowHash;
    // On a database server a row is appended to the journal first and linked into the chain after
    // its transaction commits: until then it has a journal key, and no number or hashes.
    qint64 journalKey = 0;
};

// The hash before the first row.
inline const QString kGenesisHash = QString(64, u'0');

// SHA-256 (lower-case hex) over every field of the row but its own hash, the previous row's hash
// included. Each field enters with its length, so no two different rows read the same.
QString RowHash(const Row& row);

} // namespace ward::audit
