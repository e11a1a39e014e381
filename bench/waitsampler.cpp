/*
 * A background thread queries pg_stat_activity every interval over its own connection and counts
 * client backends per "state / wait" key. stop joins the thread and returns the totals, or throws
 * the error the thread caught. start and stop are meant to alternate.
 */
#include "waitsampler.h"

#include "base/error.h"
#include "db/connection.h"
#include "db/statement.h"
#include "hospital/database/hospitaldatabase.h"

namespace ward::bench {

// The key that sample builds for active backends waiting on an advisory lock.
const QString WaitProfile::AdvisoryWait = QStringLiteral("active / Lock:advisory");

// Average backends per sample for a key, e.g. 12 over 4 samples gives 3; 0 before any sample.
double WaitProfile::mean(const QString& key) const {
    return samples == 0 ? 0 : double(backends.value(key)) / samples;
}

WaitSampler::WaitSampler(const hospital::DatabaseSettings& settings, std::chrono::milliseconds interval)
    : m_connection(hospital::OpenHospitalConnection(settings, QStringLiteral("wait-sampler"))), m_interval(interval) {}

WaitSampler::~WaitSampler() {
    if (m_thread.joinable()) stop();
}

void WaitSampler::start() {
    m_profile = {};
    m_error.clear();
    m_stop = false;
    m_thread = std::thread([this] { run(); });
}

WaitProfile WaitSampler::stop() {
    m_stop = true;
    m_thread.join();
    if (!m_error.isEmpty()) throw Error(ErrorNumber::Database, QStringLiteral("Sampling the server's wait events: ") + m_error);
    return m_profile;
}

void WaitSampler::run() {
    // `next` advances in fixed steps from the start, so the sampling times do not drift; after an
    // overrun, sleep_until returns at once.
    auto next = std::chrono::steady_clock::now();
    try {
        while (!m_stop) {
            sample();
            next += m_interval;
            std::this_thread::sleep_until(next);
        }
    } catch (const Error& error) {
        m_error = error.description();
    }
}

void WaitSampler::sample() {
    Statement activity(*m_connection,
                       QStringLiteral("SELECT state, coalesce(wait_event_type || ':' || wait_event, 'CPU'), count(*)"
                                      " FROM pg_stat_activity WHERE datname = current_database()"
                                      " AND backend_type = 'client backend' AND pid <> pg_backend_pid()"
                                      " GROUP BY 1, 2"));
    activity.exec();
    ++m_profile.samples;
    while (activity.next()) {
        const QString key = activity.text(0) + QStringLiteral(" / ") + activity.text(1);
        const int count = activity.value(2).toInt();
        m_profile.backends[key] += count;
        // The largest number of advisory waiters seen in any single sample.
        if (key == WaitProfile::AdvisoryWait) m_profile.mostAdvisoryWaiters = std::max(m_profile.mostAdvisoryWaiters, count);
    }
}

} // namespace ward::bench
