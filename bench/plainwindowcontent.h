#pragma once

#include "benchsession.h"

#include <QPoint>
#include <QString>

namespace ward::bench {

// Writes into `folder` what ward-bench-plain-windows shows: the admissions the patient-search
// window lists on opening, both stored diagram views of the long stay, a page of text and the long
// stay's vital signs.
void WritePlainWindowContent(BenchDatabase& db, const QString& folder);

// Where the centre of the main window's button `name` lies in the window, as the program lays it
// out (its controls are placed in twips, not by the fonts).
QPoint MainWindowButtonCentre(BenchDatabase& db, const QString& name);

} // namespace ward::bench
