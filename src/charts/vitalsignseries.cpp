/*
 * Turns stored vital-signs readings into six time-ordered point series and derives from them the
 * hover text, a screen-reader summary and the abnormality checks used elsewhere. BuildChartSeries
 * sorts the readings that have a valid time once, then for each sign in kSigns reads its value
 * through valueOf and flags it through outside. ChartSummary builds its series the same way, and
 * the IsAbnormal functions reuse outside on single texts.
 */
#include "charts/vitalsignseries.h"

#include "base/datetimetext.h"

#include <algorithm>

namespace ward::charts {

namespace {
// BuildChartSeries returns its series in this order, and the chart scene indexes them by the
// enum's integer value, so this list must follow VitalSign's declaration order.
constexpr VitalSign kSigns[] = {VitalSign::Systolic,        VitalSign::Diastolic,      VitalSign::Temperature,
                                VitalSign::PulseRate,       VitalSign::RespiratoryRate, VitalSign::O2Saturation};

// Systolic and diastolic parse the same blood-pressure text, each taking its own side of the "/".
std::optional<double> valueOf(VitalSign sign, const VitalSignsReading& reading) {
    switch (sign) {
    case VitalSign::Systolic: return MeasuredBloodPressure(reading.bloodPressure).systolic;
    case VitalSign::Diastolic: return MeasuredBloodPressure(reading.bloodPressure).diastolic;
    case VitalSign::Temperature: return MeasuredValue(reading.temperature);
    case VitalSign::PulseRate: return MeasuredValue(reading.pulseRate);
    case VitalSign::RespiratoryRate: return MeasuredValue(reading.respiratoryRate);
    case VitalSign::O2Saturation: return MeasuredValue(reading.o2Saturation);
    }
    return std::nullopt;
}

// An absent value is never abnormal, so free text or an empty field is not flagged.
bool outside(VitalSign sign, std::optional<double> value) {
    return value && !PlausibleRangeOf(sign).contains(*value);
}
} // namespace

QVector<ChartSeries> BuildChartSeries(const QVector<VitalSignsReading>& readings) {
    // Each local time is converted once: the conversion asks the system for the time zone.
    struct Timed {
        qint64 time;
        const VitalSignsReading* reading;
    };
    QVector<Timed> inOrder;
    inOrder.reserve(readings.size());
    for (const VitalSignsReading& reading : readings)
        if (reading.taken.isValid()) inOrder << Timed{reading.taken.toMSecsSinceEpoch(), &reading};
    // A stable sort keeps readings with equal times in the order they were stored.
    std::stable_sort(inOrder.begin(), inOrder.end(), [](const Timed& a, const Timed& b) { return a.time < b.time; });

    QVector<ChartSeries> series;
    for (VitalSign sign : kSigns) {
        ChartSeries one{sign, {}};
        one.points.reserve(inOrder.size());
        for (const auto& [time, reading] : inOrder) {
            const std::optional<double> value = valueOf(sign, *reading);
            // A reading without this sign still gives points to the other signs, so series can
            // differ in length and can be empty.
            if (!value) continue;
            one.points << ChartPoint{reading->taken, time, *value, reading->nurse, outside(sign, value), reading->setAside};
        }
        series << one;
    }
    return series;
}

QString PointDescription(VitalSign sign, const ChartPoint& point) {
    QString text = QStringLiteral("%1: %2 %3\n%4\nby %5")
                       .arg(VitalSignName(sign), QString::number(point.value), VitalSignUnit(sign),
                            DateTimeText(point.taken), point.nurse);
    // Only abnormal points get the line naming the range they fell outside.
    if (point.abnormal) text += QStringLiteral("\noutside %1").arg(PlausibleRangeOf(sign).text());
    if (point.hollow) text += QStringLiteral("\nset aside");
    return text;
}

QString ChartSummary(const QVector<VitalSignsReading>& readings) {
    const QLocale locale = QLocale::system();
    QDateTime first;
    QDateTime last;
    int timed = 0;
    for (const VitalSignsReading& reading : readings) {
        if (!reading.taken.isValid()) continue;
        ++timed;
        // An invalid first or last means nothing has been seen yet, so the first timed reading
        // sets both.
        if (!first.isValid() || reading.taken < first) first = reading.taken;
        if (!last.isValid() || reading.taken > last) last = reading.taken;
    }
    // Readings without a valid time are not counted, so all-untimed input also gives this text.
    if (timed == 0) return QStringLiteral("No readings.");
    QStringList sentences;
    sentences << (timed == 1 ? QStringLiteral("1 reading, %1.").arg(locale.toString(first, QLocale::ShortFormat))
                             : QStringLiteral("%1 readings from %2 to %3.")
                                   .arg(timed)
                                   .arg(locale.toString(first, QLocale::ShortFormat),
                                        locale.toString(last, QLocale::ShortFormat)));
    QStringList outOfRange;
    // Series are oldest first, so constLast is the latest reading; signs with no points get no
    // sentence.
    for (const ChartSeries& series : BuildChartSeries(readings)) {
        if (series.points.isEmpty()) continue;
        const QString unit = VitalSignUnit(series.sign);
        const auto [lowest, highest] = std::minmax_element(series.points.cbegin(), series.points.cend(),
                                                           [](const ChartPoint& a, const ChartPoint& b) { return a.value < b.value; });
        // The unit is %5 so that it follows the latest value only, e.g. "latest 80 <unit>, lowest
        // 60, highest 110."
        sentences << QStringLiteral("%1: latest %2 %5, lowest %3, highest %4.")
                         .arg(VitalSignName(series.sign), QString::number(series.points.constLast().value),
                              QString::number(lowest->value), QString::number(highest->value), unit);
        for (const ChartPoint& point : series.points)
            if (point.abnormal)
                outOfRange << QStringLiteral("%1 %2 %3 at %4")
                                  .arg(VitalSignName(series.sign), QString::number(point.value), unit,
                                       locale.toString(point.taken, QLocale::ShortFormat));
    }
    // Out-of-range values are listed in series order, then by time within each sign.
    sentences << (outOfRange.isEmpty() ? QStringLiteral("No value out of range.")
                                       : QStringLiteral("Out of range: %1.").arg(outOfRange.join(QStringLiteral("; "))));
    return sentences.join(u' ');
}

QColor AbnormalColour() { return QColor(0xc6, 0x00, 0x00); }

// A pressure with only one readable side is judged on that side alone.
bool IsAbnormalBloodPressure(const QString& text) {
    const BloodPressure pressure = MeasuredBloodPressure(text);
    return outside(VitalSign::Systolic, pressure.systolic) || outside(VitalSign::Diastolic, pressure.diastolic);
}

bool IsAbnormal(VitalSign sign, const QString& text) { return outside(sign, MeasuredValue(text)); }

} // namespace ward::charts
