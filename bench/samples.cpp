/*
 * Holds every figure of a run in one process-wide list and turns them into a Markdown table of
 * nearest-rank medians and 99th percentiles, program beside floor, with their ratios.
 * Samples::figure finds or creates a figure by operation and backend. Callers keep the reference
 * and append samples to it, and table() reads them after the benchmarks have run.
 */
#include "samples.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <deque>

namespace ward::bench {

namespace {
// A deque keeps references returned by figure() valid while more figures are added.
std::deque<Figure>& figures() {
    static std::deque<Figure> all;
    return all;
}

// Two decimals below 10 and one above: 3.456 gives "3.46", and 123.44 gives "123.4".
QString number(double value) { return QString::number(value, 'f', value < 10 ? 2 : 1); }
} // namespace

// The lookup matches on operation and backend only, so an existing figure keeps its first unit
// whatever unit is passed later.
Figure& Samples::figure(const QString& operation, const QString& backend, const QString& unit) {
    for (Figure& f : figures())
        if (f.operation == operation && f.backend == backend) return f;
    figures().push_back(Figure{operation, backend, unit, {}, {}});
    return figures().back();
}

double Percentile(std::vector<double> values, double fraction) {
    // An empty list gives NaN, which shows as nan in the table.
    if (values.empty()) return std::nan("");
    std::sort(values.begin(), values.end());
    // Nearest rank: the smallest value that at least `fraction` of the samples do not exceed.
    const auto rank = static_cast<std::size_t>(std::ceil(fraction * values.size()));
    // The clamp maps fraction 0 to the smallest value.
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

QString Samples::table() {
    QStringList lines{
        QStringLiteral("| Operation | Backend | n | Median | p99 | Floor median | Floor p99 | Ratio (median) | Ratio (p99) |"),
        QStringLiteral("|---|---|---|---|---|---|---|---|---|")};
    for (const Figure& f : figures()) {
        if (f.program.empty()) continue; // left out of this run
        const double median = Percentile(f.program, 0.5);
        const double p99 = Percentile(f.program, 0.99);
        const double floorMedian = Percentile(f.floor, 0.5);
        const double floorP99 = Percentile(f.floor, 0.99);
        // Each arg call fills the lowest markers left, so the last call fills %4 to %10 and the
        // unit follows each of the four values; the ratios carry no unit.
        lines << QStringLiteral("| %1 | %2 | %3 | %4 %10 | %5 %10 | %6 %10 | %7 %10 | %8 | %9 |")
                     .arg(f.operation, f.backend.isEmpty() ? QStringLiteral("-") : f.backend)
                     .arg(f.program.size())
                     .arg(number(median), number(p99), number(floorMedian), number(floorP99),
                          number(median / floorMedian), number(p99 / floorP99), f.unit);
    }
    return lines.join(u'\n');
}

} // namespace ward::bench
