#pragma once

#include <QString>

namespace ward::reports {

// Fills the discharge summary's six parameters from the current admission of the patient search,
// the signed-in employee and the admission number (the text of the main window's txtID, trimmed
// here), then previews "Discharge Summary.rpt". Both the checklist and the main window use it.
void PrintDischargeSummary(const QString& admissionNumberText);

// Trims blanks, then upper-cases the first character and lower-cases the rest.
QString ProperCase(const QString& text);

} // namespace ward::reports
