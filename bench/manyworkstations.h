#pragma once

#include "hospital/database/hospitalsettings.h"
#include "servercpu.h"
#include "waitsampler.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <vector>

namespace ward::bench {

struct ManyWorkstationsSettings {
    hospital::DatabaseSettings database;
    int workstations = 1;
    std::chrono::milliseconds think{0}; // between one action's end and the next one's start
    // When set, the first workstation stops this long before each of its saves' COMMIT, as one
    // whose network falters with its transaction open; its own actions are left out of the figures.
    std::chrono::milliseconds stall{0};
    std::chrono::seconds warmUp{5};     // run but not counted: connections warm, plans cached
    std::chrono::seconds measured{60};
    quint32 seed = 1; // the workstations' start offsets within the first think time
};

struct ManyWorkstationsResult {
    ManyWorkstationsSettings settings;
    double seconds = 0;        // the measured window
    qint64 actions = 0;        // loads and saves that ended in the window, each one audit row
    std::vector<double> loads; // ms, of the loads that started in the window
    std::vector<double> saves;
    qint64 errors = 0;
    QString firstError;
    WaitProfile waits;
    double driverCores = 0;  // CPU the driver itself used, in cores, over the window
    double machineCores = 0; // CPU the whole machine used (server, driver, anything else)
    ProcessCounters server;  // the server's processes over the window
    qint64 driverContextSwitches = 0;
    QString loadAverage;     // /proc/loadavg at the window's end

    double actionsPerSecond() const { return seconds > 0 ? actions / seconds : 0; }
};

// Runs `workstations` simulated workstations, each on a thread and a connection of its own with an
// admission of its own (`admissions` holds at least that many), loading and saving in turn.
// Throws ward::Error when a workstation cannot connect.
ManyWorkstationsResult RunManyWorkstations(const ManyWorkstationsSettings& settings, const QStringList& admissions);

// The newest admissions that have all three stored sections: one per workstation, so that the
// workstations meet only where the whole hospital meets.
QStringList AdmissionsForWorkstations(const hospital::DatabaseSettings& settings, int count);

// The figures as Markdown: one row per run, then the server's wait events of every run.
QString ManyWorkstationsTable(const std::vector<ManyWorkstationsResult>& results);

} // namespace ward::bench
