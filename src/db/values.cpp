#include "db/values.h"

namespace ward {

QString TextOf(const QVariant& value) {
    if (value.isNull() || !value.isValid()) return QString(u""_qs);
    return value.toString();
}

} // namespace ward
