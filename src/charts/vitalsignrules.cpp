/*
 * Holds each vital sign's plausible range, name and unit, and reads measured values out of the
 * free text in which a reading is stored. A value is the number at the start of the text, after
 * any blanks, made of digits with at most one point, so units or notes after it are ignored. Blood
 * pressure splits the text at its first slash and reads each side that way.
 */
#include "charts/vitalsignrules.h"

#include <limits>

namespace ward::charts {

namespace {
// An infinite bound leaves a range open on that side, and text() tests for it when wording the
// range.
constexpr double kOpen = std::numeric_limits<double>::infinity();

// Where the leading number of `text` begins and ends (blanks before it skipped).
std::pair<qsizetype, qsizetype> leadingNumber(const QString& text) {
    qsizetype position = 0;
    // Only spaces are skipped; a minus sign, tab or other leading character ends the number at
    // once, leaving an empty span.
    while (position < text.size() && text.at(position) == u' ')
        ++position;
    const qsizetype start = position;
    bool seenPoint = false;
    while (position < text.size()) {
        const QChar c = text.at(position);
        if (c.unicode() >= u'0' && c.unicode() <= u'9') {
            ++position;
        } else if (c == u'.' && !seenPoint) {
            seenPoint = true;
            ++position;
        } else {
            break;
        }
    }
    return {start, position};
}
} // namespace

QString PlausibleRange::text() const {
    const auto number = [](double value) { return QString::number(value); };
    // For example, {-kOpen, 100} reads "up to 100" and {92, kOpen} reads "92 and above".
    if (low == -kOpen) return QStringLiteral("up to %1").arg(number(high));
    if (high == kOpen) return QStringLiteral("%1 and above").arg(number(low));
    return QStringLiteral("%1–%2").arg(number(low), number(high));
}

PlausibleRange PlausibleRangeOf(VitalSign sign) {
    switch (sign) {
    case VitalSign::Systolic: return {70, 200};
    case VitalSign::Diastolic: return {50, 150};
    case VitalSign::Temperature: return {35, 41};
    case VitalSign::PulseRate: return {50, 110};
    case VitalSign::RespiratoryRate: return {-kOpen, 100}; // no lower limit: 0 passes
    // Not asked at entry; a saturation below 92 % needs the nurse's attention.
    case VitalSign::O2Saturation: return {92, kOpen};
    }
    // A value outside the enumeration gets a range open on both sides.
    return {-kOpen, kOpen};
}

QString VitalSignName(VitalSign sign) {
    switch (sign) {
    case VitalSign::Systolic: return QStringLiteral("Systolic");
    case VitalSign::Diastolic: return QStringLiteral("Diastolic");
    case VitalSign::Temperature: return QStringLiteral("Temperature");
    case VitalSign::PulseRate: return QStringLiteral("Pulse Rate");
    case VitalSign::RespiratoryRate: return QStringLiteral("Respiratory Rate");
    case VitalSign::O2Saturation: return QStringLiteral("O2 Sat");
    }
    return QString();
}

QString VitalSignUnit(VitalSign sign) {
    switch (sign) {
    case VitalSign::Systolic:
    case VitalSign::Diastolic: return QStringLiteral("mmHg");
    case VitalSign::Temperature: return QStringLiteral("°C");
    case VitalSign::PulseRate:
    case VitalSign::RespiratoryRate: return QStringLiteral("/ min.");
    case VitalSign::O2Saturation: return QStringLiteral("%");
    }
    return QString();
}

// Text with no number gives 0, the same as a measured 0; MeasuredValue keeps the two apart.
double NumericValue(const QString& text) { return MeasuredValue(text).value_or(0.0); }

std::optional<double> MeasuredValue(const QString& text) {
    const auto [start, end] = leadingNumber(text);
    bool ok = false;
    const double value = QStringView(text).mid(start, end - start).toDouble(&ok);
    if (!ok) return std::nullopt;
    return value;
}

BloodPressure MeasuredBloodPressure(const QString& text) {
    const qsizetype slash = text.indexOf(u'/');
    if (slash < 0) return {};
    // For example, 120/80 mmHg gives 120 and 80, and text without a slash gives neither.
    return {MeasuredValue(text.left(slash)), MeasuredValue(text.mid(slash + 1))};
}

} // namespace ward::charts
