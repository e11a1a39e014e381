#pragma once

#include "admission/admissionrecordcontrols.h"

#include <QString>

class QWidget;

namespace ward::admission {

// Twips taken by the strip of tab captions at the top of SSTab1. Positions on the tabs are laid
// out relative to the whole tab control, so the pages are shifted up by this much.
constexpr int kTabStripTwips = 360;

// Widths of txtBloodPressure(0): one numeric box, or the single free-text box that reaches
// across the "/" into the space of the diastolic box.
constexpr int kSystolicBoxTwips = 615;
constexpr int kFreeTextBloodPressureTwips = 1515;
constexpr int kVitalSignLength = 3;
constexpr int kTemperatureLength = 4;

// lblVitalsBy as laid out, before any reading names its nurse.
inline const QString kVitalsByCaption = QStringLiteral("by");

// Builds every control of the admission-record window as laid out (twips, captions, colours,
// read-only and disabled states, length limits, access keys, tab order) and fills `ui`.
void BuildAdmissionRecordLayout(QWidget& window, AdmissionRecordControls& ui);

} // namespace ward::admission
