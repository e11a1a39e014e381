#pragma once

#include <QString>

namespace ward {
class DbConnection;
}

namespace ward::audit {

struct Verification {
    qint64 rowsChecked = 0;
    qint64 firstBrokenSeq = 0; // 0 when the chain is whole
    QString reason;            // why that row breaks the chain
    bool intact() const { return firstBrokenSeq == 0; }
};

// Walks the chain in order, a batch of rows at a time, and stops at the first row whose number,
// previous hash or own hash does not fit: a changed, removed or inserted row. Throws ward::Error.
Verification Verify(const DbConnection& connection);

} // namespace ward::audit
