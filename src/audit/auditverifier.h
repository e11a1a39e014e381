#pragma once

#include "audit/checkpoint.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace ward {
class DbConnection;
}

namespace ward::audit {

struct Verification {
    qint64 rowsChecked = 0;
    qint64 firstBrokenSeq = 0; // the first row that breaks the chain; 0 when the chain is whole
    QString reason;            // why the trail fails: a broken row, or a checkpoint it no longer reaches
    bool checkpointMissed = false; // the reason is a checkpoint's (or its signature's)
    qint64 timesBackwards = 0; // rows stamped earlier than the row before them
    QStringList backwardExamples; // the first few of them, in words
    QStringList notes;            // what could not be checked
    qint64 unlinkedRows = 0;      // rows still in the journal, not yet part of the chain checked
    QString oldestUnlinked;       // the time of the oldest of them
    bool intact() const { return reason.isEmpty(); }
};

// What the trail is checked against beyond its own hashes.
struct Anchors {
    QList<Checkpoint> checkpoints;
    QByteArray publicKey; // when set, every checkpoint must carry a valid signature of this key
};

// Walks the chain in order, a batch of rows at a time, and stops at the first row whose number,
// previous hash or own hash does not fit: a changed, removed or inserted row. Then every
// checkpoint's row must still be there with the checkpoint's hash: rows cut from the end, an
// emptied table or a history rewritten and hashed again all fail it. Times that go backwards are
// counted (clocks of workstations and servers are adjusted, so they are reported, not failed).
// Rows still waiting in the journal are counted, not checked: link them first (LinkAllNow).
// Throws ward::Error.
Verification Verify(const DbConnection& connection, const Anchors& anchors = {});

} // namespace ward::audit
