#pragma once

#include "charts/vitalsignrules.h"

#include <QColor>
#include <QDateTime>
#include <QString>
#include <QVector>

namespace ward::charts {

// One vital-signs reading as it was stored: the texts the nurse typed, who recorded it and when.
struct VitalSignsReading {
    QDateTime taken;
    QString bloodPressure;
    QString temperature;
    QString pulseRate;
    QString respiratoryRate;
    QString o2Saturation;
    QString nurse;
    bool setAside = false; // a Marker other than 0: the reading was put aside and is drawn hollow
};

struct ChartPoint {
    QDateTime taken;
    qint64 time = 0; // `taken` in milliseconds since the epoch: the point's place on the time axis
    double value = 0;
    QString nurse;
    bool abnormal = false;
    bool hollow = false;
};

// The points of one vital sign, oldest first. Readings whose text is not a number, and readings
// without a time, have no point.
struct ChartSeries {
    VitalSign sign;
    QVector<ChartPoint> points;
};

// The six series in the order of VitalSign, built from readings in any order.
QVector<ChartSeries> BuildChartSeries(const QVector<VitalSignsReading>& readings);

// What hovering a point shows: the value with its unit, the time and the nurse's code.
QString PointDescription(VitalSign sign, const ChartPoint& point);

// The chart in words, for a screen reader: how many readings over which time, each vital sign's
// latest, lowest and highest value, and every value outside its plausible range.
QString ChartSummary(const QVector<VitalSignsReading>& readings);

// The colour of an abnormal value, in the history grid and on the chart.
QColor AbnormalColour();

// Whether a stored text is a number outside the plausible range of `sign`; free text and empty
// texts are not.
bool IsAbnormal(VitalSign sign, const QString& text);
// The same for a stored blood pressure "systolic/diastolic": abnormal when either side is.
bool IsAbnormalBloodPressure(const QString& text);

} // namespace ward::charts
