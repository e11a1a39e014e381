#pragma once

#include "hospital/database/hospitalsettings.h"

#include <QMap>
#include <QString>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace ward {
class DbConnection;
}

namespace ward::bench {

// What the server's backends of the hospital database were doing, sampled at a steady interval
// from pg_stat_activity on a connection of its own (left out of the counts).
struct WaitProfile {
    int samples = 0;
    // Backends counted in every sample, by "state / wait_event_type:wait_event" ("active / CPU"
    // when an active backend waits on nothing).
    QMap<QString, qint64> backends;
    int mostAdvisoryWaiters = 0;

    double mean(const QString& key) const;
    double meanAdvisoryWaiters() const { return mean(AdvisoryWait); }
    static const QString AdvisoryWait;
};

class WaitSampler {
public:
    WaitSampler(const hospital::DatabaseSettings& settings, std::chrono::milliseconds interval);
    ~WaitSampler();

    // Samples from now on until stop(), on a thread of its own.
    void start();
    WaitProfile stop();

private:
    void run();
    void sample();

    std::unique_ptr<DbConnection> m_connection;
    std::chrono::milliseconds m_interval;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    WaitProfile m_profile;
    QString m_error;
};

} // namespace ward::bench
