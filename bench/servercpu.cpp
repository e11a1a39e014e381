/*
 * Counts processor time and context switches, for the database server's processes through /proc
 * and for this process through getrusage, on Linux with both on one machine. ServerProcesses lists
 * pids once from pg_stat_activity at construction. Each read() then samples those pids, and
 * usedBetween subtracts two reads.
 */
#include "servercpu.h"

#include "db/connection.h"
#include "db/statement.h"
#include "hospital/database/hospitaldatabase.h"

#include <QFile>
#include <optional>
#include <sys/resource.h>
#include <unistd.h>

namespace ward::bench {

namespace {

// utime and stime of /proc/PID/stat, in seconds; the fields count after the command name, which
// may hold spaces and parentheses itself.
std::optional<double> cpuSecondsOf(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray line = stat.readAll();
    // lastIndexOf finds the end of the command name even when the name holds ')'; +2 skips ") ". A
    // line with too few fields gives nothing.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) return std::nullopt;
    // After the name: state (field 3 of the file) first, so utime (14) and stime (15) are at 11 and 12.
    return (fields.at(11).toDouble() + fields.at(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

std::optional<qint64> contextSwitchesOf(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return std::nullopt;
    qint64 switches = 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
            switches += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    return switches;
}

} // namespace

ServerProcesses::ServerProcesses(const hospital::DatabaseSettings& settings) {
    const auto connection = hospital::OpenHospitalConnection(settings, QStringLiteral("server-processes"));
    // The listing connection's own backend is excluded.
    Statement processes(*connection, QStringLiteral("SELECT pid FROM pg_stat_activity WHERE pid <> pg_backend_pid()"));
    processes.exec();
    while (processes.next()) m_pids << processes.value(0).toLongLong();
}

QHash<qint64, ProcessCounters> ServerProcesses::read() const {
    QHash<qint64, ProcessCounters> counters;
    for (const qint64 pid : m_pids) {
        const auto cpu = cpuSecondsOf(pid);
        const auto switches = contextSwitchesOf(pid);
        // A pid whose files cannot be read, such as an exited process, is left out rather than
        // counted as zero.
        if (cpu && switches) counters.insert(pid, {*cpu, *switches});
    }
    return counters;
}

ProcessCounters ServerProcesses::usedBetween(const QHash<qint64, ProcessCounters>& before,
                                             const QHash<qint64, ProcessCounters>& after) {
    ProcessCounters used;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        // A pid missing from either read adds nothing.
        if (!before.contains(it.key())) continue;
        used.cpuSeconds += it->cpuSeconds - before.value(it.key()).cpuSeconds;
        used.contextSwitches += it->contextSwitches - before.value(it.key()).contextSwitches;
    }
    return used;
}

ProcessCounters CountersOfThisProcess() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // For example, 1 s and 250000 µs give 1.25 s; user and system time are added together.
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    return {seconds(usage.ru_utime) + seconds(usage.ru_stime), qint64(usage.ru_nvcsw) + qint64(usage.ru_nivcsw)};
}

} // namespace ward::bench
