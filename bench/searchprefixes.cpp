// ward-bench-search: the patient search for every three-letter last-name prefix of a generated
// hospital database. For each prefix it checks that the search lists exactly the rows, in the
// same order, of one plain statement over all admissions, and times the first search on a new
// connection and then warm searches, interleaved with the floor's run of the same statements.
// The databases are named as for ward-bench (WARD_BENCH_SQLITE_FOLDER, WARD_BENCH_PG_*);
// WARD_BENCH_SEARCH_ROUNDS sets the warm rounds (default 5), WARD_BENCH_SEARCH_SEED their order.

#include "base/error.h"
#include "benchsession.h"
#include "db/statement.h"
#include "floorqueries.h"
#include "hospital/database/hospitaldatabase.h"
#include "hospital/frmpatientsearch.h"
#include "hospital/patientsearchquery.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>

namespace ward::bench {
namespace {

// The same row cap as the window, so the search and the plain statement are compared over the same
// first rows.
constexpr int kLimit = hospital::frmPatientSearch::kMaxRows;

// Nanoseconds become fractional milliseconds, e.g. 1,234,567 ns gives 1.234567.
double millisecondsOf(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// Names shorter than three characters give shorter prefixes, since substr returns the whole string
// for them.
QStringList prefixesOf(BenchDatabase& db) {
    Statement prefixes(db.connection(), QStringLiteral("SELECT DISTINCT substr(LastName, 1, 3) FROM Patient_Data.tbMaster"
                                                       " WHERE LastName IS NOT NULL ORDER BY 1"));
    prefixes.exec();
    QStringList found;
    while (prefixes.next()) found << prefixes.text(0);
    return found;
}

// The admissions of one plain statement over every admission, the way the search defines its rows.
QStringList plainStatementRows(BenchDatabase& db, const QString& prefix) {
    const SqlDialect& dialect = db.connection().dialect();
    // Four begins-with tests joined by OR, newest admission first with undated ones last and IDNum
    // descending to break ties. The LEFT JOIN keeps admissions without a master row, which can
    // still match by HospNum or IDNum.
    const QString sql = QStringLiteral("SELECT a.IDNum FROM Patient_Data.tbPatient a LEFT JOIN Patient_Data.tbMaster m"
                                       " ON m.HospNum = a.HospNum WHERE %1 OR %2 OR %3 OR %4"
                                       " ORDER BY a.AdmDate DESC NULLS LAST, a.IDNum DESC %5")
                            .arg(dialect.beginsWith(QStringLiteral("m.LastName"), QStringLiteral("$1")),
                                 dialect.beginsWith(QStringLiteral("m.FirstName"), QStringLiteral("$2")),
                                 dialect.beginsWith(QStringLiteral("a.HospNum"), QStringLiteral("$3")),
                                 dialect.beginsWith(QStringLiteral("a.IDNum"), QStringLiteral("$4")), dialect.limit(kLimit));
    // One pattern, built from the prefix, is bound to all four placeholders.
    const FloorValue pattern = FloorValue::text(LikePrefixPattern(prefix));
    QStringList numbers;
    for (const FloorRow& row : db.floor().query(sql, {pattern, pattern, pattern, pattern}))
        numbers << QString::fromUtf8(*row.first());
    return numbers;
}

QStringList numbersOf(const QVector<hospital::FoundAdmission>& found) {
    QStringList numbers;
    for (const hospital::FoundAdmission& admission : found) numbers << admission.admissionNumber;
    return numbers;
}

struct Spread {
    double p50 = 0, p99 = 0, max = 0;
};

// Takes a copy and sorts it; the index is floor(share × n), clamped to the last element, so 10
// samples give p50 at index 5 and p99 at index 9. An empty input gives zeros.
Spread spreadOf(QVector<double> samples) {
    if (samples.isEmpty()) return {};
    std::sort(samples.begin(), samples.end());
    const auto at = [&samples](double share) {
        return samples.at(std::min<qsizetype>(samples.size() - 1, static_cast<qsizetype>(share * samples.size())));
    };
    return {at(0.5), at(0.99), samples.last()};
}

QString row(const QString& what, const Spread& spread) {
    return QStringLiteral("| %1 | %2 | %3 | %4 |").arg(what).arg(spread.p50, 0, 'f', 2).arg(spread.p99, 0, 'f', 2).arg(spread.max, 0, 'f', 2);
}

// Returns 1 when any comparison differed and 0 otherwise. The comparisons run before the timing,
// so a mismatch still gets its figures.
int measure(BenchDatabase& db, int rounds, quint32 seed) {
    const QStringList prefixes = prefixesOf(db);
    std::printf("%s: %lld three-letter last-name prefixes\n", qPrintable(db.label()), static_cast<long long>(prefixes.size()));

    // The same rows in the same order as the plain statement, by the route the search takes and by
    // every other route.
    int differing = 0;
    for (const QString& prefix : prefixes) {
        const QStringList expected = plainStatementRows(db, prefix);
        // nullopt leaves the choice of route to FindAdmissions. Each route that differs adds one
        // to `differing`, so a single prefix can add up to three.
        QVector<std::optional<hospital::MatchRoute>> routes{std::nullopt, hospital::MatchRoute::ThroughMatches,
                                                            hospital::MatchRoute::NewestFirst};
        for (const auto& route : routes)
            if (numbersOf(hospital::FindAdmissions(db.connection(), prefix, kLimit, route)) != expected) {
                ++differing;
                std::printf("DIFFERENT ROWS for \"%s\" (route %d)\n", qPrintable(prefix), route ? static_cast<int>(*route) : -1);
            }
    }

    // The first search on a connection that has run nothing yet.
    QVector<double> first;
    for (const QString& prefix : prefixes) {
        // A connection is opened per prefix outside the timed lambda, so only the search itself is
        // measured.
        auto fresh = hospital::OpenHospitalConnection(db.settings(), QStringLiteral("bench-search-first"));
        first << millisecondsOf([&] { hospital::FindAdmissions(*fresh, prefix, kLimit); });
    }

    QVector<double> program, floor;
    QHash<QString, QVector<double>> byPrefix;
    // The seed is printed, so an order can be repeated by setting WARD_BENCH_SEARCH_SEED.
    QRandomGenerator random(seed);
    for (int round = 0; round < rounds; ++round) {
        QStringList order = prefixes;
        // Each round reshuffles, so a prefix does not always follow the same one, and program and
        // floor alternate prefix by prefix under similar conditions.
        std::shuffle(order.begin(), order.end(), random);
        for (const QString& prefix : order) {
            program << millisecondsOf([&] { hospital::FindAdmissions(db.connection(), prefix, kLimit); });
            // Each prefix collects one warm time per round, to be ranked by median below.
            byPrefix[prefix] << program.last();
            floor << millisecondsOf([&] { PatientSearchThroughFloor(db, prefix); });
        }
    }

    std::printf("\n%s, %lld prefixes, %d warm rounds (seed %u), ms:\n\n| Search | p50 | p99 | max |\n|---|---|---|---|\n",
                qPrintable(db.label()), static_cast<long long>(prefixes.size()), rounds, seed);
    std::printf("%s\n", qPrintable(row(QStringLiteral("program, warm"), spreadOf(program))));
    std::printf("%s\n", qPrintable(row(QStringLiteral("floor, warm"), spreadOf(floor))));
    std::printf("%s\n", qPrintable(row(QStringLiteral("program, first search on a new connection"), spreadOf(first))));
    // Pairs sort by median descending, with equal medians ordered by prefix descending; at most
    // eight are printed.
    QList<QPair<double, QString>> slowest;
    for (auto it = byPrefix.cbegin(); it != byPrefix.cend(); ++it) slowest << qMakePair(spreadOf(it.value()).p50, it.key());
    std::sort(slowest.begin(), slowest.end(), std::greater<>());
    std::printf("\nSlowest prefixes (program median, ms):");
    for (qsizetype i = 0; i < std::min<qsizetype>(8, slowest.size()); ++i)
        std::printf(" %s %.2f", qPrintable(slowest.at(i).second), slowest.at(i).first);
    std::printf("\n");
    std::printf("\nPrefixes whose rows differ from the plain statement's: %d\n", differing);
    return differing == 0 ? 0 : 1;
}

} // namespace
} // namespace ward::bench

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    // A value that is not an integer reads as 0, which runs no warm rounds and prints zero
    // spreads.
    const int rounds = qEnvironmentVariableIsSet("WARD_BENCH_SEARCH_ROUNDS") ? qEnvironmentVariableIntValue("WARD_BENCH_SEARCH_ROUNDS") : 5;
    const quint32 seed = qEnvironmentVariableIsSet("WARD_BENCH_SEARCH_SEED")
                             ? static_cast<quint32>(qEnvironmentVariableIntValue("WARD_BENCH_SEARCH_SEED"))
                             : QRandomGenerator::global()->generate();
    int result = 0;
    try {
        for (const auto& database : ward::bench::BenchDatabasesFromEnvironment(false))
            result |= ward::bench::measure(*database, rounds, seed);
    } catch (const ward::Error& error) {
        std::fprintf(stderr, "ward-bench-search: %s\n", qPrintable(error.description()));
        return 2;
    }
    return result;
}
