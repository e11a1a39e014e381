#include "hospital/database/employeecode.h"

#include "db/values.h"
#include "startup/text.h"

namespace ward::hospital {

// The storage rule comes first: leaving out a NUL or U+FFFE can bring a blank to an end.
QString CanonicalEmployeeCode(const QString& typed) { return TrimSpaces(StorableText(typed)).toUpper(); }

} // namespace ward::hospital
