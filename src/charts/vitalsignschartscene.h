#pragma once

#include "charts/vitalsignseries.h"

#include <QGraphicsScene>
#include <QImage>
#include <QList>

class QChart;
class QGraphicsSimpleTextItem;

namespace ward::charts {

// The vital signs of one admission as charts one below the other on a common time axis: blood
// pressure (systolic and diastolic), temperature, pulse rate, respiratory rate and O2 saturation.
// Each chart shades the plausible range of its signs and draws the readings as a line with
// points: abnormal points red and larger, readings set aside hollow. Without readings the scene
// says so instead.
class VitalSignsChartScene : public QGraphicsScene {
    Q_OBJECT
public:
    explicit VitalSignsChartScene(const QVector<VitalSignsReading>& readings, QObject* parent = nullptr);

    // Lays the charts out to fill a rectangle of `size`, starting at the scene's origin.
    void layoutTo(const QSizeF& size);

    const QList<QChart*>& charts() const { return m_charts; }
    bool hasReadings() const { return !m_charts.isEmpty(); }

    // The description of the point under the pointer, empty when there is none.
    const QString& hoveredPoint() const { return m_hovered; }

    // The charts of `readings` painted into an image of `size` points at `scale` pixels a point.
    static QImage renderImage(const QVector<VitalSignsReading>& readings, const QSizeF& size, qreal scale);

signals:
    void hoveredPointChanged(const QString& description);

private:
    void addChart(const QString& title, const QList<const ChartSeries*>& series, qreal timeFrom, qreal timeTo);
    void addPoints(QChart& chart, const ChartSeries& series, bool abnormal, bool hollow);

    QList<QChart*> m_charts;
    QGraphicsSimpleTextItem* m_noReadings = nullptr;
    QString m_hovered;
};

} // namespace ward::charts
