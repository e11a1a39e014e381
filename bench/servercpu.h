#pragma once

#include "hospital/database/hospitalsettings.h"

#include <QHash>

namespace ward::bench {

// Processor time and context switches, summed over processes.
struct ProcessCounters {
    double cpuSeconds = 0;
    qint64 contextSwitches = 0; // voluntary (waiting for the next message, a lock, the disk) and forced
};

// The database server's processes (every backend and the server's own workers), as listed at
// construction, counted through /proc: the bench and the server share the machine (loopback).
// Processes started later (an autovacuum worker) are not counted.
class ServerProcesses {
public:
    explicit ServerProcesses(const hospital::DatabaseSettings& settings);

    // What each process listed has used since it started; a process that has ended counts nothing.
    QHash<qint64, ProcessCounters> read() const;
    // Used between two reads by the processes present in both.
    static ProcessCounters usedBetween(const QHash<qint64, ProcessCounters>& before, const QHash<qint64, ProcessCounters>& after);

private:
    QList<qint64> m_pids;
};

// This process's own use, all threads.
ProcessCounters CountersOfThisProcess();

} // namespace ward::bench
