#pragma once

#include <QString>
#include <QVariant>

namespace ward {

// A value read from the database as text: NULL reads as the empty text.
QString TextOf(const QVariant& value);

} // namespace ward
