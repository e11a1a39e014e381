#pragma once

#include "samples.h"

#include <QList>
#include <QString>
#include <functional>
#include <vector>

namespace ward::bench {

// One figure a paired run fills.
struct FigureName {
    QString operation;
    QString backend; // "" for the program as a whole
    QString unit = QStringLiteral("ms");
};

// One side of a pair, run once: one value per figure, in the order of the figures.
using Side = std::function<std::vector<double>()>;
using Step = std::function<void()>;

// Registers one benchmark that runs the program's side and then the floor's in every iteration
// (program, floor, program, floor, ...), so that noise of the shared machine falls on both alike.
// The first `warmUp` rounds run but are not kept. A ward::Error ends the benchmark with its text.
void RegisterPair(const QString& name, int iterations, int warmUp, const QList<FigureName>& figures,
                  const Side& program, const Side& floor);

// The common case: one operation timed on each side, after a preparation that is not timed.
void RegisterTimedPair(const FigureName& figure, int iterations, int warmUp, const Step& prepare,
                       const Step& program, const Step& prepareFloor, const Step& floor);

} // namespace ward::bench
