#pragma once

#include <QString>
#include <chrono>
#include <vector>

namespace ward::bench {

// Durations of single operations, kept per figure so that the median and the 99th percentile
// come from the operations themselves rather than from averages over batches.
struct Figure {
    QString operation; // "LoadData", "Save", ...
    QString backend;   // "SQLite", "PostgreSQL", "" for the program as a whole
    QString unit;      // "ms" or "MB"
    std::vector<double> program;
    std::vector<double> floor;
};

class Samples {
public:
    static Figure& figure(const QString& operation, const QString& backend, const QString& unit = QStringLiteral("ms"));
    // The table of every figure measured in this run, as Markdown.
    static QString table();
};

double Percentile(std::vector<double> values, double fraction);

// Measures one operation in milliseconds.
class Stopwatch {
public:
    Stopwatch() : m_start(std::chrono::steady_clock::now()) {}
    double milliseconds() const {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m_start).count();
    }

private:
    std::chrono::steady_clock::time_point m_start;
};

} // namespace ward::bench
