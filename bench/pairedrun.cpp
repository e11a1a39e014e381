/*
 * Turns a program side and a floor side into one Google Benchmark that runs both in turn each
 * iteration and appends every returned value to a Figure kept by Samples, so the summary table can
 * set them side by side. RegisterTimedPair builds such sides from an untimed preparation and a
 * stopwatch-timed step, and names the benchmark after the figure. Registration has to happen
 * before the benchmarks run. The first figure's unit decides whether an iteration time is
 * reported.
 */
#include "pairedrun.h"

#include "base/error.h"

#include <benchmark/benchmark.h>

namespace ward::bench {

void RegisterPair(const QString& name, int iterations, int warmUp, const QList<FigureName>& figures,
                  const Side& program, const Side& floor) {
    std::vector<Figure*> kept;
    // These pointers into the Samples deque stay valid as later figures are appended, since a
    // deque's push_back does not move existing elements.
    for (const FigureName& figure : figures) kept.push_back(&Samples::figure(figure.operation, figure.backend, figure.unit));
    // Only millisecond figures drive the manual iteration time; for any other unit every iteration
    // reports 0.
    const bool timed = figures.first().unit == u"ms";
    benchmark::RegisterBenchmark(
        name.toStdString().c_str(),
        [=](benchmark::State& state) {
            try {
                // Warm-up rounds alternate as the kept rounds do, and their results are dropped.
                for (int i = 0; i < warmUp; ++i) {
                    program();
                    floor();
                }
                for (auto _ : state) {
                    const std::vector<double> mine = program();
                    const std::vector<double> floors = floor();
                    // at() throws std::out_of_range when a side returns fewer values than there
                    // are figures.
                    for (size_t i = 0; i < kept.size(); ++i) {
                        kept[i]->program.push_back(mine.at(i));
                        kept[i]->floor.push_back(floors.at(i));
                        const std::string label = figures[int(i)].operation.toStdString();
                        state.counters[label] = mine.at(i);
                        state.counters[label + " floor"] = floors.at(i);
                    }
                    // Manual time is in seconds and comes from the program's first value alone:
                    // 250 ms gives 0.25; the floor's times show only in the counters.
                    state.SetIterationTime(timed ? mine.front() / 1000.0 : 0.0);
                }
            } catch (const Error& error) {
                // Samples kept before the throw remain in their figures.
                state.SkipWithError(qPrintable(error.description()));
            }
        })
        ->Iterations(iterations)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

void RegisterTimedPair(const FigureName& figure, int iterations, int warmUp, const Step& prepare,
                       const Step& program, const Step& prepareFloor, const Step& floor) {
    // Only the operation runs inside the stopwatch, so the preparation's cost never enters the
    // single value this side returns.
    const auto timedAfter = [](const Step& preparation, const Step& operation) {
        return [preparation, operation] {
            preparation();
            const Stopwatch watch;
            operation();
            return std::vector<double>{watch.milliseconds()};
        };
    };
    // Operation "open" with backend "sql" gives "open/sql"; an empty backend gives just "open".
    const QString name = figure.backend.isEmpty() ? figure.operation : figure.operation + u'/' + figure.backend;
    RegisterPair(name, iterations, warmUp, {figure}, timedAfter(prepare, program), timedAfter(prepareFloor, floor));
}

} // namespace ward::bench
