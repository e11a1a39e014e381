#pragma once

#include <QStringList>

namespace ward {
class DbConnection;
}

namespace ward::hospital {

// Patient_Data.tbPatientSearch holds every admission as the patient search lists it: its number,
// hospital number, date and room beside its patient's names. The search finds the newest
// admissions of a name in one index (name, date) instead of looking up every patient the name
// matches, and reads the rows it lists from this one table. Triggers on tbPatient and tbMaster
// keep it equal to those tables whoever writes them (the admitting clerks' system, the demo data,
// the generator).

// The triggers (and on PostgreSQL their functions) that keep the table filled; idempotent.
QStringList PatientSearchTriggers(bool sqlite);

// Fills the table anew from tbPatient and tbMaster, for a database that had admissions before the
// triggers existed. Run in the transaction that created the triggers, so no write falls between.
void FillPatientSearchTable(DbConnection& connection);

// On PostgreSQL, every role that may read the admissions may read the search table too, so a
// program role granted before the table existed still finds patients. Nothing on SQLite.
void GrantSearchTableToAdmissionReaders(DbConnection& connection);

} // namespace ward::hospital
