#pragma once

#include "db/connection.h"

#include <QString>

namespace ward::hospital {

struct DemoAccount {
    QString employeeCode;
    QString password;
};

// Fills an empty hospital database with clearly synthetic patients, admissions, vital signs,
// histories, nurse profiles and discharge records, and one employee account. Returns the account.
DemoAccount LoadDemoData(DbConnection& connection);

} // namespace ward::hospital
