/*
 * Times the program's vital-signs chart window against a plain chart built directly with Qt
 * Charts. Both sides get the same 500 generated readings and are forced to paint once at the same
 * size. The readings are built once and shared by every iteration of both sides, and neither side
 * has preparation work.
 */
#include "chartbenchmarks.h"

#include "charts/frmvitalsignschart.h"
#include "pairedrun.h"
#include "base/error.h"

#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QLineSeries>
#include <QValueAxis>

namespace ward::bench {

namespace {

// 100 timed runs per side, after 3 untimed warm-up runs.
constexpr int Iterations = 100;
constexpr int WarmUp = 3;
constexpr int Readings = 500;
const QSize WindowSize(900, 760);

// Hourly readings with some abnormal, free-text, empty and set-aside values among them.
QVector<charts::VitalSignsReading> SampleReadings() {
    QVector<charts::VitalSignsReading> readings;
    const QDateTime first(QDate(2026, 12, 1), QTime(0, 0));
    // Counting down puts the newest reading first: element 0 is taken at first + 499 hours, and
    // the last element at first itself.
    for (int i = Readings - 1; i >= 0; --i)
        readings << charts::VitalSignsReading{first.addSecs(3600LL * i),
                                              i % 10 == 0 ? QStringLiteral("palpable") : QStringLiteral("%1/%2").arg(100 + i % 120).arg(60 + i % 50),
                                              i % 7 == 0 ? QString() : QString::number(35.5 + (i % 60) / 10.0),
                                              QString::number(45 + i % 80),
                                              QString::number(12 + i % 20),
                                              QStringLiteral("%1%").arg(88 + i % 12),
                                              QStringLiteral("N%1").arg(i % 9),
                                              i % 50 == 0};
    return readings;
}

// The floor: one chart view, the six series as plain lines, painted once.
void PlainChart(const QVector<charts::VitalSignsReading>& readings) {
    auto* chart = new QChart;
    auto* time = new QDateTimeAxis;
    auto* values = new QValueAxis;
    chart->addAxis(time, Qt::AlignBottom);
    chart->addAxis(values, Qt::AlignLeft);
    for (const auto& text : {&charts::VitalSignsReading::bloodPressure, &charts::VitalSignsReading::temperature,
                             &charts::VitalSignsReading::pulseRate, &charts::VitalSignsReading::respiratoryRate,
                             &charts::VitalSignsReading::o2Saturation, &charts::VitalSignsReading::bloodPressure}) {
        auto* line = new QLineSeries;
        QList<QPointF> points;
        for (const charts::VitalSignsReading& reading : readings)
            points << QPointF(static_cast<qreal>(reading.taken.toMSecsSinceEpoch()), (reading.*text).toDouble());
        line->replace(points);
        chart->addSeries(line);
        line->attachAxis(time);
        line->attachAxis(values);
    }
    // The vector is newest first, so its last element is the start of the range.
    time->setRange(readings.last().taken, readings.first().taken);
    values->setRange(0, 220);
    QChartView view(chart);
    view.resize(WindowSize);
    view.show();
    // grab() renders the view, so the painting happens inside the timed call.
    if (view.grab().isNull()) throw Error(ErrorNumber::Internal, QStringLiteral("The plain chart was not painted"));
}

void ChartWindow(const QVector<charts::VitalSignsReading>& readings) {
    charts::frmVitalSignsChart window(readings, QStringLiteral("Vital Signs Chart. Bench"), QStringLiteral("A1"));
    window.resize(WindowSize);
    window.show();
    if (window.grab().isNull()) throw Error(ErrorNumber::Internal, QStringLiteral("The chart window was not painted"));
}

} // namespace

void RegisterChartBenchmarks() {
    // Built on the first call and kept for the life of the program, so the captureless lambdas
    // below can use it.
    static const QVector<charts::VitalSignsReading> readings = SampleReadings();
    RegisterTimedPair({QStringLiteral("Vital-signs chart opened (500 readings)"), QString()}, Iterations, WarmUp, [] {},
                      [] { ChartWindow(readings); }, [] {}, [] { PlainChart(readings); });
}

} // namespace ward::bench
