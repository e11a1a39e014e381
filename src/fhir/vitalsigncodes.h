#pragma once

#include <QList>
#include <QString>

namespace ward::fhir {

// How one measured value is coded: LOINC code and name, UCUM unit.
struct VitalSignCode {
    QString loinc;
    QString display;
    QString ucum;
};

// The readings' columns and their codes. The blood pressure is a panel of two components.
struct VitalSignCodes {
    VitalSignCode bloodPressurePanel;
    VitalSignCode systolic;
    VitalSignCode diastolic;
    VitalSignCode temperature; // column Temperature, degrees Celsius on this ward
    VitalSignCode heartRate;   // column PulseRate
    VitalSignCode respiratoryRate;
    // The base vital-signs profile wants the arterial saturation code; the ward measures it by
    // pulse oximetry, so both codes go with every saturation.
    VitalSignCode oxygenSaturation;
    VitalSignCode oxygenSaturationByPulseOximetry;
};
const VitalSignCodes& Codes();

// A value as the nurse typed it, read as a number only when it plainly is one ("37.5", " 98 %"
// for a saturation); anything else is not a number, never a guess.
struct ParsedValue {
    bool isNumber = false;
    double number = 0;
    int decimals = 0;
};
ParsedValue ParseValue(const QString& typed, bool percentAllowed = false);

// A blood pressure as typed: "120/80" gives both, "120" or "120/" the systolic only, "/80" the
// diastolic only; anything else neither.
struct ParsedPressure {
    ParsedValue systolic;
    ParsedValue diastolic;
    bool understood = false; // false: keep the text as a note
};
ParsedPressure ParsePressure(const QString& typed);

} // namespace ward::fhir
