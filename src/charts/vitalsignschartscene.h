#pragma once

#include "charts/vitalsignseries.h"

#include <QGraphicsScene>
#include <QImage>
#include <QList>

class QChart;
class QGraphicsSimpleTextItem;
class QLineSeries;

namespace ward::charts {

// The vital signs of one admission as charts one below the other on a common time axis: blood
// pressure (systolic and diastolic), temperature, pulse rate, respiratory rate and O2 saturation.
// Each chart shades the plausible range of its signs and draws the readings as a line with
// points: abnormal points red and larger, readings set aside hollow. Without readings the scene
// says so instead. The pointer resting on a point shows its description as a tooltip.
class VitalSignsChartScene : public QGraphicsScene {
    Q_OBJECT
public:
    // The points are drawn from pictures made for `pixelRatio` device pixels a point.
    explicit VitalSignsChartScene(const QVector<VitalSignsReading>& readings, qreal pixelRatio = 1,
                                  QObject* parent = nullptr);

    // Lays the charts out to fill a rectangle of `size`, starting at the scene's origin.
    void layoutTo(const QSizeF& size);

    const QList<QChart*>& charts() const { return m_charts; }
    bool hasReadings() const { return !m_charts.isEmpty(); }

    // The description of the point drawn at `scenePosition` (the nearest one where points
    // overlap), empty when there is none.
    QString pointAt(const QPointF& scenePosition) const;
    // The description of the point under the pointer, empty when there is none.
    const QString& hoveredPoint() const { return m_hovered; }

    // The charts of `readings` painted into an image of `size` points at `scale` pixels a point.
    static QImage renderImage(const QVector<VitalSignsReading>& readings, const QSizeF& size, qreal scale);

protected:
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void helpEvent(QGraphicsSceneHelpEvent* event) override;
    bool event(QEvent* event) override;

private:
    // One vital sign as drawn: its readings and the line that carries their points.
    struct DrawnSign {
        QChart* chart;
        QLineSeries* line;
        int series; // index into m_series
    };

    void addChart(const QString& title, const QList<int>& signs, qreal timeFrom, qreal timeTo);
    void addPoints(QChart& chart, const ChartSeries& series, int index);
    void setHovered(const QString& description, const QPoint& screenPosition, QWidget* widget);

    qreal m_pixelRatio;
    QVector<ChartSeries> m_series;
    QList<DrawnSign> m_drawn;
    QList<QChart*> m_charts;
    QGraphicsSimpleTextItem* m_noReadings = nullptr;
    QString m_hovered;
};

} // namespace ward::charts
