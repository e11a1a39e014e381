#pragma once

#include <QStringList>

namespace ward {
class DbConnection;
}

namespace ward::hospital {

// Patient_Data.tbPatientSearch holds, for every admission, its date and its patient's last and
// first name, so that the patient search finds the newest admissions of a name in one index
// (name, date) instead of looking up every patient the name matches. Triggers on tbPatient and
// tbMaster keep it equal to those tables whoever writes them (the admitting clerks' system, the
// demo data, the generator).

// The triggers (and on PostgreSQL their functions) that keep the table filled; idempotent.
QStringList PatientSearchTriggers(bool sqlite);

// Fills the table anew from tbPatient and tbMaster, for a database that had admissions before the
// triggers existed. Run in the transaction that created the triggers, so no write falls between.
void FillPatientSearchTable(DbConnection& connection);

} // namespace ward::hospital
