#pragma once

#include <QString>
#include <optional>

namespace ward::charts {

enum class VitalSign { Systolic, Diastolic, Temperature, PulseRate, RespiratoryRate, O2Saturation };

// The values of a vital sign the ward takes as plausible. A value outside makes the entry screen
// ask "Is this Entry Correct ?" and is marked as abnormal in the history and on the chart.
// An open end is infinite.
struct PlausibleRange {
    double low;
    double high;

    bool contains(double value) const { return value >= low && value <= high; }
    // "70–200", "up to 100", "92 and above".
    QString text() const;
};

PlausibleRange PlausibleRangeOf(VitalSign sign);

// The name of the vital sign with its unit, as the chart and the history's tooltips show it.
QString VitalSignName(VitalSign sign);
QString VitalSignUnit(VitalSign sign);

// The leading number of a vital-sign text: blanks skipped, then digits with at most one decimal
// point ("37.5" is 37.5, "12/8" is 12); a text that does not begin with a number counts as 0.
double NumericValue(const QString& text);

// The reading a text records: its leading number as NumericValue reads it, or nothing when the
// text does not begin with a number (empty, free text such as "palpable").
std::optional<double> MeasuredValue(const QString& text);

// Systolic and diastolic of a stored blood pressure "systolic/diastolic": each side read as
// MeasuredValue, the diastolic from the text after the first "/". A free-text pressure gives nothing.
struct BloodPressure {
    std::optional<double> systolic;
    std::optional<double> diastolic;
};
BloodPressure MeasuredBloodPressure(const QString& text);

} // namespace ward::charts
