#pragma once

#include "startup/text.h"

#include <QString>

namespace ward {

// The key every writer of one admission's rows (the record's three tables, the diagram's pictures)
// serializes on first (Transaction::serializeWriters): what a writer reads after taking it stays as
// read until it commits.
inline QString AdmissionLockKey(const QString& admissionNumber) {
    return QStringLiteral("admission:") + TrimSpaces(admissionNumber);
}

} // namespace ward
