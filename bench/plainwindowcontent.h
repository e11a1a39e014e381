#pragma once

#include "benchsession.h"

#include <QString>

namespace ward::bench {

// Writes into `folder` what ward-bench-plain-windows shows: the admissions the patient-search
// window lists on opening, both stored diagram views of the long stay, a page of text and the long
// stay's vital signs.
void WritePlainWindowContent(BenchDatabase& db, const QString& folder);

} // namespace ward::bench
