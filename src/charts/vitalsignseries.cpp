#include "charts/vitalsignseries.h"

#include "base/datetimetext.h"

#include <algorithm>

namespace ward::charts {

namespace {
constexpr VitalSign kSigns[] = {VitalSign::Systolic,        VitalSign::Diastolic,      VitalSign::Temperature,
                                VitalSign::PulseRate,       VitalSign::RespiratoryRate, VitalSign::O2Saturation};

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
    std::stable_sort(inOrder.begin(), inOrder.end(), [](const Timed& a, const Timed& b) { return a.time < b.time; });

    QVector<ChartSeries> series;
    for (VitalSign sign : kSigns) {
        ChartSeries one{sign, {}};
        one.points.reserve(inOrder.size());
        for (const auto& [time, reading] : inOrder) {
            const std::optional<double> value = valueOf(sign, *reading);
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
    if (point.abnormal) text += QStringLiteral("\noutside %1").arg(PlausibleRangeOf(sign).text());
    if (point.hollow) text += QStringLiteral("\nset aside");
    return text;
}

QColor AbnormalColour() { return QColor(0xc6, 0x00, 0x00); }

bool IsAbnormalBloodPressure(const QString& text) {
    const BloodPressure pressure = MeasuredBloodPressure(text);
    return outside(VitalSign::Systolic, pressure.systolic) || outside(VitalSign::Diastolic, pressure.diastolic);
}

bool IsAbnormal(VitalSign sign, const QString& text) { return outside(sign, MeasuredValue(text)); }

} // namespace ward::charts
