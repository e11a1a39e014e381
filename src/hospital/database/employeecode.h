#pragma once

#include <QString>

namespace ward::hospital {

// The one form of an employee code that sign-in, its throttle and lock-out, the account lookup,
// the accounts themselves and the audit trail all use: characters no database can store left out
// (as every bound text loses them), blanks trimmed, letters in upper case. Two typed codes that
// could reach the same account therefore always count as the same code.
QString CanonicalEmployeeCode(const QString& typed);

} // namespace ward::hospital
