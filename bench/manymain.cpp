// ward-bench-many: many workstations opening and saving admissions on one PostgreSQL hospital
// database at once. bench/run-many-workstations.sh prepares the server and runs it.
//
//   WARD_BENCH_PG_HOST, _PORT, _USER, _DATABASE, _PASSWORD_FILE   the generated database
//   --workstations 1,10,50     one run per count, in this order
//   --think SECONDS            a nurse's pause between actions (0: none, as fast as the server answers)
//   --stall SECONDS            the first workstation stops this long before each save's COMMIT
//   --seconds N, --warm-up N   the measured window of each run and the unmeasured start before it
//   --seed N                   the workstations' start offsets (printed; another run repeats them)
//   --table FILE               receives the table as Markdown (appended)

#include "base/error.h"
#include "benchenvironment.h"
#include "manyworkstations.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <cstdio>

namespace {

int positive(const QString& text, const QString& what) {
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < 0) throw ward::Error(ward::ErrorNumber::Internal, QStringLiteral("Not a count for %1: %2").arg(what, text));
    return value;
}

std::chrono::milliseconds milliseconds(const QString& seconds) {
    bool ok = false;
    const double value = seconds.toDouble(&ok);
    if (!ok || value < 0) throw ward::Error(ward::ErrorNumber::Internal, QStringLiteral("Not a time in seconds: ") + seconds);
    return std::chrono::milliseconds(qRound64(value * 1000));
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOptions({{QStringLiteral("workstations"), QStringLiteral("Counts, comma-separated."), QStringLiteral("list"), QStringLiteral("1,10,50,100,200")},
                       {QStringLiteral("think"), QStringLiteral("Seconds between actions."), QStringLiteral("seconds"), QStringLiteral("0")},
                       {QStringLiteral("stall"), QStringLiteral("Seconds one workstation waits before each commit."), QStringLiteral("seconds"), QStringLiteral("0")},
                       {QStringLiteral("seconds"), QStringLiteral("Measured seconds per run."), QStringLiteral("seconds"), QStringLiteral("60")},
                       {QStringLiteral("warm-up"), QStringLiteral("Unmeasured seconds first."), QStringLiteral("seconds"), QStringLiteral("5")},
                       {QStringLiteral("seed"), QStringLiteral("Start offsets."), QStringLiteral("number")},
                       {QStringLiteral("table"), QStringLiteral("Markdown file to append to."), QStringLiteral("file")}});
    parser.addHelpOption();
    parser.process(app);

    try {
        const ward::hospital::DatabaseSettings database = ward::bench::PostgresFromEnvironment();

        QList<int> counts;
        for (const QString& count : parser.value(QStringLiteral("workstations")).split(u',')) counts << positive(count, QStringLiteral("workstations"));
        const quint32 seed = parser.isSet(QStringLiteral("seed")) ? quint32(positive(parser.value(QStringLiteral("seed")), QStringLiteral("seed")))
                                                                 : QRandomGenerator::global()->generate() >> 1;
        const std::chrono::milliseconds think = milliseconds(parser.value(QStringLiteral("think")));
        const std::chrono::milliseconds stall = milliseconds(parser.value(QStringLiteral("stall")));
        std::printf("seed %u\n", seed);
        const QStringList admissions = ward::bench::AdmissionsForWorkstations(database, *std::max_element(counts.begin(), counts.end()));

        std::vector<ward::bench::ManyWorkstationsResult> results;
        for (const int count : counts) {
            ward::bench::ManyWorkstationsSettings settings;
            settings.database = database;
            settings.workstations = count;
            settings.think = think;
            settings.stall = stall;
            settings.measured = std::chrono::seconds(positive(parser.value(QStringLiteral("seconds")), QStringLiteral("seconds")));
            settings.warmUp = std::chrono::seconds(positive(parser.value(QStringLiteral("warm-up")), QStringLiteral("warm-up")));
            settings.seed = seed;
            results.push_back(ward::bench::RunManyWorkstations(settings, admissions));
            const auto& last = results.back();
            std::printf("%d workstations: %.1f audited actions/s, %lld errors%s%s\n", count, last.actionsPerSecond(),
                        qint64(last.errors), last.errors ? ", first: " : "", qPrintable(last.firstError));
            std::fflush(stdout);
        }
        const QString table = ward::bench::ManyWorkstationsTable(results);
        std::printf("\n%s\n", qPrintable(table));
        if (parser.isSet(QStringLiteral("table"))) {
            QFile out(parser.value(QStringLiteral("table")));
            if (out.open(QIODevice::WriteOnly | QIODevice::Append)) out.write(table.toUtf8() + "\n\n");
        }
    } catch (const ward::Error& error) {
        std::fprintf(stderr, "ward-bench-many: %s\n", qPrintable(error.description()));
        return 1;
    }
    return 0;
}
