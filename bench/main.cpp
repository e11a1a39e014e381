// ward-bench: the program's interactive operations measured on generated hospital databases,
// each against its floor. bench/run-benchmarks.sh prepares everything and runs it.
//
// Environment (each part runs only when its variables are set):
//   WARD_BENCH_SQLITE_FOLDER                   data folder of a generated SQLite hospital database
//   WARD_BENCH_PG_HOST, _PORT, _USER, _DATABASE, _PASSWORD_FILE
//                                              a generated PostgreSQL hospital database
//   WARD_BENCH_PROGRAM, WARD_BENCH_WINDOW      admission-record and ward-bench-window, for start-up
//   WARD_BENCH_PLAIN_WINDOWS                   ward-bench-plain-windows, for the windows on the screen
//   WARD_BENCH_CONFIG_HOME, WARD_BENCH_DATA_HOME, WARD_BENCH_EMPLOYEE, WARD_BENCH_PASSWORD_FILE
//                                              the program's settings and an account to sign in with
//   WARD_BENCH_TABLE                           file that receives the table of figures (Markdown)
//   WARD_BENCH_SEED                            replays the prefixes typed into the search window
// The vital-signs chart window is measured in every run; it needs no database.

#include "base/error.h"
#include "benchenvironment.h"
#include "benchsession.h"
#include "chartbenchmarks.h"
#include "databasebenchmarks.h"
#include "plainwindowcontent.h"
#include "samples.h"
#include "windowbenchmarks.h"

#include <QApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <vector>

using ward::bench::Environment;
using ward::bench::FirstLineOf;

// Three-letter prefixes typed into the patient-search window, one a round (the first warms up).
constexpr int TypedSearchRounds = 41;

int main(int argc, char* argv[]) {
    // The operations run on hidden windows; the programs measured for start-up get the real display.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (platform.isEmpty()) qunsetenv("QT_QPA_PLATFORM");
    else qputenv("QT_QPA_PLATFORM", platform);
    benchmark::Initialize(&argc, argv);

    int result = 0;
    try {
        const std::vector<std::unique_ptr<ward::bench::BenchDatabase>> databases = ward::bench::BenchDatabasesFromEnvironment();
        auto operations = std::make_unique<ward::bench::DatabaseBenchmarks>();
        for (const auto& database : databases) {
            std::printf("%s: admission %s with %d vital-sign readings; last-name prefixes \"%s\" (common), \"%s\" (rare)\n",
                        qPrintable(database->label()), qPrintable(database->admission()), database->readings(),
                        qPrintable(database->commonPrefix()), qPrintable(database->rarePrefix()));
            operations->add(*database);
        }
        QTemporaryDir plainContent;
        if (!Environment("WARD_BENCH_PROGRAM").isEmpty()) {
            if (databases.empty()) throw ward::Error(ward::ErrorNumber::Internal, QStringLiteral("The windows need a database."));
            ward::bench::WritePlainWindowContent(*databases.front(), plainContent.path());
            const quint32 typingSeed = Environment("WARD_BENCH_SEED").isEmpty() ? QRandomGenerator::global()->generate()
                                                                               : Environment("WARD_BENCH_SEED").toUInt();
            std::printf("Typed search prefixes: seed %u (WARD_BENCH_SEED replays them)\n", typingSeed);
            ward::bench::WindowBenchSetup setup{Environment("WARD_BENCH_PROGRAM"),
                                                Environment("WARD_BENCH_WINDOW"),
                                                Environment("WARD_BENCH_CONFIG_HOME"),
                                                Environment("WARD_BENCH_DATA_HOME"),
                                                Environment("WARD_BENCH_EMPLOYEE"),
                                                FirstLineOf(Environment("WARD_BENCH_PASSWORD_FILE")),
                                                databases.front()->admission(),
                                                Environment("WARD_BENCH_PLAIN_WINDOWS"),
                                                plainContent.path(),
                                                ward::bench::MainWindowButtonCentre(*databases.front(), QStringLiteral("cmdVitalsHist")),
                                                ward::bench::WriteTypedSearchContent(*databases.front(), plainContent.path(),
                                                                                     typingSeed, TypedSearchRounds),
                                                typingSeed};
            ward::bench::RegisterWindowBenchmarks(setup);
        }
        ward::bench::RegisterChartBenchmarks();
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        operations.reset();

        const QString table = ward::bench::Samples::table();
        std::printf("\n%s\n", qPrintable(table));
        if (!Environment("WARD_BENCH_TABLE").isEmpty()) {
            QFile out(Environment("WARD_BENCH_TABLE"));
            if (out.open(QIODevice::WriteOnly | QIODevice::Truncate)) out.write(table.toUtf8() + '\n');
        }
    } catch (const ward::Error& error) {
        std::fprintf(stderr, "ward-bench: %s\n", qPrintable(error.description()));
        result = 1;
    }
    return result;
}
