#pragma once

#include "benchsession.h"

#include <QPoint>
#include <QStringList>
#include <QString>

namespace ward::bench {

// Writes into `folder` what ward-bench-plain-windows shows: the admissions the patient-search
// window lists on opening, both stored diagram views of the long stay, a page of text and the long
// stay's vital signs.
void WritePlainWindowContent(BenchDatabase& db, const QString& folder);

// Chooses `count` three-letter last-name prefixes of the database (seeded) for the nurse to type
// into the patient-search window, and writes into `folder` what ward-bench-plain-windows lists
// for each text typed on the way (typed.txt: a line "#text", then its rows, tab-separated).
QStringList WriteTypedSearchContent(BenchDatabase& db, const QString& folder, quint32 seed, int count);

// Where the centre of the main window's button `name` lies in the window, as the program lays it
// out (its controls are placed in twips, not by the fonts).
QPoint MainWindowButtonCentre(BenchDatabase& db, const QString& name);

} // namespace ward::bench
