/*
 * Describes how each vital-signs reading is coded (LOINC code, display name, UCUM unit) and reads
 * the nurse's typed text into numbers only when the text plainly holds one. ParsePressure splits a
 * blood pressure on the slash and reads each part with ParseValue; a result that is not understood
 * comes back with no numbers at all.
 */
#include "fhir/vitalsigncodes.h"

#include "startup/text.h"

#include <QRegularExpression>

namespace ward::fhir {

const VitalSignCodes& Codes() {
    // Built once on the first call; the entries fill the struct's members in declaration order, so
    // the panel comes first and has no unit of its own.
    static const VitalSignCodes codes{
        {QStringLiteral("85354-9"), QStringLiteral("Blood pressure panel with all children optional"), QString()},
        {QStringLiteral("8480-6"), QStringLiteral("Systolic blood pressure"), QStringLiteral("mm[Hg]")},
        {QStringLiteral("8462-4"), QStringLiteral("Diastolic blood pressure"), QStringLiteral("mm[Hg]")},
        {QStringLiteral("8310-5"), QStringLiteral("Body temperature"), QStringLiteral("Cel")},
        {QStringLiteral("8867-4"), QStringLiteral("Heart rate"), QStringLiteral("/min")},
        {QStringLiteral("9279-1"), QStringLiteral("Respiratory rate"), QStringLiteral("/min")},
        {QStringLiteral("2708-6"), QStringLiteral("Oxygen saturation in Arterial blood"), QStringLiteral("%")},
        {QStringLiteral("59408-5"), QStringLiteral("Oxygen saturation in Arterial blood by Pulse oximetry"),
         QStringLiteral("%")},
    };
    return codes;
}

ParsedValue ParseValue(const QString& typed, bool percentAllowed) {
    // One to four digits, optionally a point and one to three digits; a sign, a comma, a thousands
    // separator or a fifth digit all fail.
    static const QRegularExpression number(QStringLiteral("^([0-9]{1,4})(?:\\.([0-9]{1,3}))?$"));
    QString text = TrimSpaces(typed);
    // With percentAllowed, " 98 %" is trimmed to "98 %", chopped to "98 " and trimmed again to
    // "98".
    if (percentAllowed && text.endsWith(u'%')) text = TrimSpaces(text.chopped(1));
    const QRegularExpressionMatch match = number.match(text);
    if (!match.hasMatch()) return {};
    // The decimals are the length of the fraction group: "37.5" gives 1, "98" gives 0.
    return {true, text.toDouble(), static_cast<int>(match.capturedLength(2))};
}

ParsedPressure ParsePressure(const QString& typed) {
    const QString text = TrimSpaces(typed);
    const QStringList parts = text.split(u'/');
    ParsedPressure pressure;
    if (parts.size() == 1) {
        // An empty text splits into one empty part, which fails to parse, so it is not understood.
        pressure.systolic = ParseValue(parts.at(0));
        pressure.understood = pressure.systolic.isNumber;
    } else if (parts.size() == 2) {
        // Two boxes with one left empty still give the other box's value.
        pressure.systolic = ParseValue(parts.at(0));
        pressure.diastolic = ParseValue(parts.at(1));
        const auto readOrEmpty = [](const ParsedValue& value, const QString& typed) {
            return value.isNumber || TrimSpaces(typed).isEmpty();
        };
        // "/" has no number and is refused; "120/abc" has a part that is neither a number nor
        // empty and is refused.
        pressure.understood = (pressure.systolic.isNumber || pressure.diastolic.isNumber) &&
                              readOrEmpty(pressure.systolic, parts.at(0)) && readOrEmpty(pressure.diastolic, parts.at(1));
    }
    // Clears any half-read value, including after three or more parts, so a caller never uses a
    // number from text that was not understood.
    if (!pressure.understood) pressure = {};
    return pressure;
}

} // namespace ward::fhir
