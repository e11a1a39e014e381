#pragma once

#include "hospital/database/hospitalsettings.h"

#include <QStringList>
#include <cstdint>

namespace ward::hospital {

// How much synthetic data `hospital-db generate` writes. Scale 1 is a large hospital after
// decades of use: 300,000 patients, 1,000,000 admissions with a patient history and a nurse
// profile each, 10,000,000 vital-sign readings (1,000 long stays with 500 readings each) and
// 2,000 stored diagram pictures (both views of the long stays).
struct GenerateOptions {
    double scale = 1.0;
    std::uint64_t seed = 20240601;
};

struct GeneratedCounts {
    qint64 patients = 0;
    qint64 admissions = 0;
    qint64 histories = 0;
    qint64 nurseProfiles = 0;
    qint64 vitalSigns = 0;
    qint64 pictures = 0;
    qint64 longStays = 0;
};

// The row counts for a scale, before anything is written.
GeneratedCounts PlannedCounts(double scale);

// Creates the database described by `settings` when needed and fills it with synthetic rows.
// Refuses a database that already holds admissions. Progress goes to standard error.
// On SQLite the load runs without a journal and durable writes, which are restored at the end;
// a load that fails leaves a database to be thrown away. Throws ward::Error.
GeneratedCounts GenerateHospitalData(const DatabaseSettings& settings, const GenerateOptions& options);

// `hospital-db generate [--scale S] [--seed N]` on the configured database; returns the exit code.
int RunGenerateCommand(QStringList arguments);

} // namespace ward::hospital
