// Many workstations at once on one hospital database: each a thread with its own connection,
// running the program's own database work for opening and saving an admission, as fast as the
// server answers or with a nurse's pause between actions. While the window is measured, a sampler
// notes what the server's backends wait for.

#include "manyworkstations.h"

#include "admission/admissionwriter.h"
#include "admission/storedsections.h"
#include "base/error.h"
#include "db/connection.h"
#include "db/statement.h"
#include "hospital/database/hospitaldatabase.h"
#include "samples.h"
#include "servercpu.h"
#include "simulatedworkstation.h"

#include <QFile>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <algorithm>
#include <atomic>
#include <latch>
#include <optional>
#include <thread>
#include <unistd.h>
#include <mutex>

namespace ward::bench {

namespace {

using Clock = std::chrono::steady_clock;

// How often the wait sampler looks at the server's backends once the window starts; the default
// sixty-second window gives about 600 samples.
constexpr std::chrono::milliseconds kSampleInterval{100};

// Set on the thread of the workstation that stalls before its commits.
thread_local bool t_stalls = false;

// What one workstation saw in the measured window.
struct Tally {
    // Milliseconds of each load that started inside the window, even if it ended after; the
    // stalling workstation never adds to these.
    std::vector<double> loads;
    std::vector<double> saves;
    // Actions of either kind that ended inside the window, whatever their start and including the
    // stalling workstation's; the tallies' sum becomes the result's actions.
    qint64 ended = 0;
    // Failed loads and saves over the whole run, warm-up included, not only in the window.
    qint64 errors = 0;
    // Text of this workstation's first failure; for a workstation that could not connect, only the
    // first such thread writes it.
    QString firstError;
};

// When the workstations start, count and stop; set before they are let go.
struct MeasuredWindow {
    // Written by the main thread before it counts down `go`, and read by the workstations only
    // after `go.wait()`, so the latch orders the write before every read.
    Clock::time_point start;
    // Also the loop's stop; when a connection fails it is set to the present moment, so no
    // workstation acts.
    Clock::time_point end;
};

// Busy CPU time of the whole machine in clock ticks: all but idle and waiting for the disk.
double BusyTicksOfMachine() {
    QFile stat(QStringLiteral("/proc/stat"));
    // Without /proc/stat both marks read 0, so the machine's cores come out as 0.
    if (!stat.open(QIODevice::ReadOnly)) return 0;
    // The first line is the machine-wide cpu line: field 0 is its label and the rest are tick
    // counts.
    const QList<QByteArray> fields = stat.readLine().simplified().split(' ');
    double busy = 0;
    // Fields 4 and 5 are idle and iowait; the sum takes the rest, starting with user, nice and
    // system.
    for (int i = 1; i < fields.size(); ++i)
        if (i != 4 && i != 5) busy += fields.at(i).toDouble();
    return busy;
}

// The first three fields of /proc/loadavg (the 1, 5 and 15 minute averages) joined by spaces, or
// an empty string when the file cannot be opened.
QString LoadAverage() {
    QFile load(QStringLiteral("/proc/loadavg"));
    if (!load.open(QIODevice::ReadOnly)) return QString();
    const QList<QByteArray> fields = load.readLine().split(' ');
    return QString::fromLatin1(fields.mid(0, 3).join(' '));
}

// Counters at one moment; subtracting an earlier mark from a later one gives the use over the
// window. Members fill in declaration order: the driver first, then the server, then the machine's
// ticks.
struct CpuMark {
    explicit CpuMark(const ServerProcesses& server) : server(server.read()) {}
    ProcessCounters driver = CountersOfThisProcess();
    QHash<qint64, ProcessCounters> server;
    double machineTicks = BusyTicksOfMachine();
};

// One workstation's life: connect, wait for the others, then load and save in turn until the end.
void RunWorkstation(const ManyWorkstationsSettings& settings, int number, const QString& admission,
                    std::chrono::milliseconds startOffset, std::latch& connected, std::latch& go, const MeasuredWindow& window,
                    Tally& tally, std::atomic<int>& unconnected) {
    // Empty when connecting throws, so that the thread still reaches the latch; if it did not,
    // `connected.wait()` in the main thread would block forever.
    std::optional<SimulatedWorkstation> workstation;
    try {
        workstation.emplace(settings.database, number, admission);
    } catch (const Error& error) {
        // The post-increment reads 0 in only one thread, the first to fail, so exactly one tally
        // gets the connect error text.
        if (unconnected++ == 0) tally.firstError = error.description();
    }
    // Each thread counts down once, connected or not, and then waits for the main thread's single
    // count_down, which comes after the window is set.
    connected.count_down();
    go.wait();
    if (!workstation) return;
    // Only workstation number 1 stalls, and only when a stall is set; the commit observer
    // installed by RunManyWorkstations reads this per-thread flag.
    t_stalls = number == 1 && settings.stall.count() > 0;
    // Reserved up front so the vectors rarely grow while the window runs. Example: 60 s and 10
    // workstations give 60 × 2000 / 10 = 12000 entries each; the floor is 16.
    const auto expected = size_t(std::max<qint64>(16, settings.measured.count() * 2000 / std::max(1, settings.workstations)));
    tally.loads.reserve(expected);
    tally.saves.reserve(expected);

    // With a think time, each start is offset by the random amount the main thread drew, so the
    // workstations do not all act in step.
    std::this_thread::sleep_until(Clock::now() + startOffset);
    // Actions before window.start are warm-up: they run but are kept out of the durations and
    // counts.
    for (int action = 0; Clock::now() < window.end; ++action) {
        // Even-numbered actions load and odd-numbered ones save, so each workstation alternates
        // load, save, load, and so on.
        const bool load = action % 2 == 0;
        const auto started = Clock::now();
        try {
            if (load) workstation->load();
            else workstation->save();
        } catch (const Error& error) {
            if (tally.errors++ == 0) tally.firstError = error.description();
        }
        const auto ended = Clock::now();
        // Durations are counted by their start, and the stalling workstation's durations are never
        // kept, so its stalls cannot skew the percentiles.
        if (started >= window.start && started < window.end && !t_stalls)
            (load ? tally.loads : tally.saves).push_back(std::chrono::duration<double, std::milli>(ended - started).count());
        // Counts are taken by end time instead, so the throughput covers exactly the actions
        // finished inside the window.
        if (ended >= window.start && ended < window.end) ++tally.ended;
        // The pause is cut short at window.end so the thread leaves promptly; with no think time
        // it goes straight on.
        if (settings.think.count() > 0) std::this_thread::sleep_until(std::min(ended + settings.think, window.end));
    }
}

} // namespace

ManyWorkstationsResult RunManyWorkstations(const ManyWorkstationsSettings& settings, const QStringList& admissions) {
    const int count = settings.workstations;
    // Each workstation needs an admission of its own; extra entries are ignored.
    if (admissions.size() < count) throw Error(ErrorNumber::Internal, QStringLiteral("Too few admissions for the workstations"));
    // Created now but started only when the window begins, so warm-up waits are not sampled.
    WaitSampler sampler(settings.database, kSampleInterval);
    // Every workstation's writer calls this at each step; only the thread whose t_stalls is set
    // sleeps, and only at the step named "commit".
    admission::AdmissionWriter::observeSteps([stall = settings.stall](const char* step) {
        if (t_stalls && qstrcmp(step, "commit") == 0) std::this_thread::sleep_for(stall);
    });
    // Removes the observer on every exit, including the throws below.
    const auto unobserved = qScopeGuard([] { admission::AdmissionWriter::observeSteps({}); });
    // One tally per workstation, written only by its own thread and read only after the join; the
    // vector is never resized, so the references handed out stay valid.
    std::vector<Tally> tallies(static_cast<size_t>(count));
    std::latch connected(count);
    std::latch go(1);
    std::atomic<int> unconnected{0};
    MeasuredWindow window;
    QRandomGenerator random(settings.seed);
    std::vector<std::thread> threads;
    threads.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        // With a pause between actions, the workstations start spread over one pause, as a ward's do.
        const std::chrono::milliseconds offset{settings.think.count() > 0 ? random.bounded(qint64(settings.think.count())) : 0};
        // Arguments are wrapped in std::cref and std::ref because std::thread copies what it is
        // given. Workstation numbers start at 1, which matches the stall test.
        threads.emplace_back(RunWorkstation, std::cref(settings), i + 1, std::cref(admissions.at(i)), offset,
                             std::ref(connected), std::ref(go), std::cref(window), std::ref(tallies[size_t(i)]), std::ref(unconnected));
    }
    // Returns once every thread has either connected or failed.
    connected.wait();
    if (unconnected > 0) {
        window.end = Clock::now(); // nobody starts
        // Connected threads sleep their start offset, find the loop's end already passed and
        // return; unconnected ones return at once.
        go.count_down();
        for (std::thread& thread : threads) thread.join();
        // The first thread that failed to connect wrote its error into its own tally; this finds
        // that tally.
        const auto failed = std::find_if(tallies.begin(), tallies.end(), [](const Tally& t) { return !t.firstError.isEmpty(); });
        throw Error(ErrorNumber::ConnectionFailed, QStringLiteral("%1 of %2 workstations could not connect: %3")
                                                       .arg(unconnected.load()).arg(count).arg(failed->firstError));
    }
    const ServerProcesses server(settings.database);
    // Example: a 5 s warm-up and a 60 s measure give a window from 5 s to 65 s after the release.
    window.start = Clock::now() + settings.warmUp;
    window.end = window.start + settings.measured;
    go.count_down();

    std::this_thread::sleep_until(window.start);
    // Marked only after the warm-up, so CPU spent connecting and warming is left out.
    const CpuMark before(server);
    sampler.start();
    std::this_thread::sleep_until(window.end);
    const CpuMark after(server);
    ManyWorkstationsResult result;
    // Stopped at the window's end, before the join, which may wait for actions still running;
    // those actions end too late to be counted.
    result.waits = sampler.stop();
    result.loadAverage = LoadAverage();
    for (std::thread& thread : threads) thread.join();

    result.settings = settings;
    // Uses the configured length, not the measured time, as the divisor for every rate below.
    result.seconds = std::chrono::duration<double>(settings.measured).count();
    const double ticksPerSecond = double(sysconf(_SC_CLK_TCK));
    // Example: 90 CPU seconds used by the driver over 60 s gives 1.5 cores.
    result.driverCores = (after.driver.cpuSeconds - before.driver.cpuSeconds) / result.seconds;
    result.driverContextSwitches = after.driver.contextSwitches - before.driver.contextSwitches;
    result.server = ServerProcesses::usedBetween(before.server, after.server);
    // Ticks become seconds through the kernel's tick rate. Example: 12000 busy ticks at 100 per
    // second over 60 s gives 2 cores.
    result.machineCores = (after.machineTicks - before.machineTicks) / ticksPerSecond / result.seconds;
    for (const Tally& tally : tallies) {
        result.actions += tally.ended;
        result.loads.insert(result.loads.end(), tally.loads.begin(), tally.loads.end());
        result.saves.insert(result.saves.end(), tally.saves.begin(), tally.saves.end());
        // The reported first error comes from the lowest-numbered workstation that had one.
        if (tally.errors > 0 && result.errors == 0) result.firstError = tally.firstError;
        result.errors += tally.errors;
    }
    return result;
}

QStringList AdmissionsForWorkstations(const hospital::DatabaseSettings& settings, int count) {
    // A connection of its own, used only to choose the admissions.
    const auto connection = hospital::OpenHospitalConnection(settings, QStringLiteral("workstation-admissions"));
    // The very newest admissions may have no reading, nurse profile or history yet.
    Statement newest(*connection, QStringLiteral("SELECT a.IDNum FROM Patient_Data.tbPatient a"
                                                 " WHERE EXISTS (SELECT 1 FROM Station.tbNurseVitalSigns v WHERE v.IDNum = a.IDNum)"
                                                 " AND EXISTS (SELECT 1 FROM Station.tbNurseProfile n WHERE n.IDNum = a.IDNum)"
                                                 " AND EXISTS (SELECT 1 FROM Patient_Data.tbPatientHistory h WHERE h.IDNum = a.IDNum)"
                                                 " ORDER BY a.AdmDate DESC, a.IDNum DESC") +
                                      connection->dialect().limit(count * 3));
    // Asks for three times as many rows as needed, because a candidate can still lack a stored
    // section and be skipped.
    newest.exec();
    QStringList chosen;
    // Rows come newest first, so the newest complete admissions are the ones chosen.
    while (chosen.size() < count && newest.next()) {
        const QString admission = newest.text(0);
        // An admission counts only if every record section has a stored row; one missing section
        // drops it.
        const bool complete = std::all_of(admission::kRecordSections.begin(), admission::kRecordSections.end(),
                                          [&](admission::RecordSection section) {
                                              return admission::ReadStoredRow(*connection, section, admission).exists();
                                          });
        if (complete) chosen << admission;
    }
    // Thrown when the candidates run out before enough complete admissions are found.
    if (chosen.size() < count)
        throw Error(ErrorNumber::Database, QStringLiteral("Only %1 recent admissions have every section stored").arg(chosen.size()));
    return chosen;
}

namespace {
// Formats a percentile, with two decimals below 10 ms and one decimal above. Example: 3.456 shows
// as 3.46 and 12.34 shows as 12.3. An empty list shows "-".
QString Milliseconds(const std::vector<double>& values, double fraction) {
    if (values.empty()) return QStringLiteral("-");
    const double value = Percentile(values, fraction);
    return QString::number(value, 'f', value < 10 ? 2 : 1);
}

// Labels a run in the table by its think time and, when set, the stall before each commit.
// Example: 2000 ms with a 500 ms stall reads "2 s; one stalls 0.5 s before each commit".
QString Think(const ManyWorkstationsSettings& settings) {
    QString think = settings.think.count() == 0 ? QStringLiteral("none")
                                                : QStringLiteral("%1 s").arg(double(settings.think.count()) / 1000.0);
    if (settings.stall.count() > 0)
        think += QStringLiteral("; one stalls %1 s before each commit").arg(double(settings.stall.count()) / 1000.0);
    return think;
}
} // namespace

QString ManyWorkstationsTable(const std::vector<ManyWorkstationsResult>& results) {
    QStringList lines{
        QStringLiteral("| Workstations | Think time | Audited actions/s | Load p50 | Load p99 | Save p50 | Save p99 | Loads | Saves |"
                       " Mean advisory-lock waiters | Errors | Driver CPU (cores) | Machine CPU (cores) | Server CPU per action |"
                       " Driver CPU per action | Context switches per action (server + driver) | Load average |"),
        QStringLiteral("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|")};
    for (const ManyWorkstationsResult& r : results) {
        // At least 1, so a run with no ended actions does not divide by zero in the per-action
        // columns.
        const double actions = std::max<double>(1, double(r.actions));
        lines << QStringLiteral("| %1 | %2 | %3 | %4 ms | %5 ms | %6 ms | %7 ms | %8 | %9 | %10 (max %11) | %12 | %13 | %14 | %15 ms |"
                                " %16 ms | %17 + %18 | %19 |")
                     .arg(r.settings.workstations)
                     .arg(Think(r.settings))
                     .arg(r.actionsPerSecond(), 0, 'f', 1)
                     .arg(Milliseconds(r.loads, 0.5), Milliseconds(r.loads, 0.99), Milliseconds(r.saves, 0.5),
                          Milliseconds(r.saves, 0.99))
                     .arg(r.loads.size())
                     .arg(r.saves.size())
                     .arg(r.waits.meanAdvisoryWaiters(), 0, 'f', 1)
                     .arg(r.waits.mostAdvisoryWaiters)
                     .arg(r.errors)
                     .arg(r.driverCores, 0, 'f', 2)
                     .arg(r.machineCores, 0, 'f', 2)
                     .arg(r.server.cpuSeconds * 1000 / actions, 0, 'f', 2)
                     .arg(r.driverCores * r.seconds * 1000 / actions, 0, 'f', 2)
                     .arg(double(r.server.contextSwitches) / actions, 0, 'f', 1)
                     .arg(double(r.driverContextSwitches) / actions, 0, 'f', 1)
                     .arg(r.loadAverage);
    }
    lines << QString()
          << QStringLiteral("| Workstations | Think time | Backend state / wait event | Mean backends per sample |")
          << QStringLiteral("|---|---|---|---|");
    for (const ManyWorkstationsResult& r : results) {
        QList<std::pair<double, QString>> waits;
        for (auto it = r.waits.backends.cbegin(); it != r.waits.backends.cend(); ++it) waits.append({r.waits.mean(it.key()), it.key()});
        // Sorted by mean, largest first, so each run's most common states come first.
        std::sort(waits.begin(), waits.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        for (const auto& [mean, key] : waits) {
            // Means below 0.05 backends per sample would print as 0.0, so they are left out.
            if (mean < 0.05) continue;
            lines << QStringLiteral("| %1 | %2 | %3 | %4 |").arg(r.settings.workstations).arg(Think(r.settings), key).arg(mean, 0, 'f', 1);
        }
    }
    return lines.join(u'\n');
}

} // namespace ward::bench
