#include "charts/vitalsignschartscene.h"

#include <QAreaSeries>
#include <QChart>
#include <QDateTimeAxis>
#include <QGraphicsSceneHelpEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSimpleTextItem>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#include <QToolTip>
#include <QValueAxis>
#include <algorithm>
#include <limits>
#include <cmath>

namespace ward::charts {

namespace {
constexpr qreal kPointRadius = 4;
constexpr qreal kAbnormalPointRadius = 5.5;
// How far beyond a point's edge the pointer still counts as on it.
constexpr qreal kPointerSlack = 2;
constexpr qint64 kOneHour = 3600 * 1000;

QColor colourOf(VitalSign sign) {
    switch (sign) {
    case VitalSign::Systolic: return QColor(0x1f, 0x5f, 0xa8);
    case VitalSign::Diastolic: return QColor(0x2e, 0x8b, 0x57);
    case VitalSign::Temperature: return QColor(0xb0, 0x60, 0x10);
    case VitalSign::PulseRate: return QColor(0x7b, 0x3f, 0xa0);
    case VitalSign::RespiratoryRate: return QColor(0x00, 0x83, 0x8f);
    case VitalSign::O2Saturation: return QColor(0x39, 0x49, 0xab);
    }
    return Qt::black;
}

// The part of a sign's plausible range that lies between `low` and `high`.
std::pair<qreal, qreal> shadedBand(VitalSign sign, qreal low, qreal high) {
    const PlausibleRange range = PlausibleRangeOf(sign);
    return {std::max<qreal>(range.low, low), std::min<qreal>(range.high, high)};
}

// The value axis shows every point and the finite ends of every range; an open end stops at 0 or 100.
std::pair<qreal, qreal> valueSpan(const QList<const ChartSeries*>& series) {
    qreal low = std::numeric_limits<qreal>::infinity();
    qreal high = -low;
    for (const ChartSeries* one : series) {
        const PlausibleRange range = PlausibleRangeOf(one->sign);
        low = std::min<qreal>(low, std::isfinite(range.low) ? range.low : 0);
        high = std::max<qreal>(high, std::isfinite(range.high) ? range.high : 100);
        for (const ChartPoint& point : one->points) {
            low = std::min(low, point.value);
            high = std::max(high, point.value);
        }
    }
    const qreal margin = (high - low) * 0.08;
    // Readings are never negative: an axis that starts at 0 stays there.
    return {low >= 0 ? std::max<qreal>(0, low - margin) : low - margin, high + margin};
}

qreal timeOf(const ChartPoint& point) { return static_cast<qreal>(point.time); }

qreal radiusOf(bool abnormal) { return abnormal ? kAbnormalPointRadius : kPointRadius; }

QString seriesName(VitalSign sign, bool abnormal, bool hollow) {
    QString name = VitalSignName(sign);
    if (hollow) name += QStringLiteral(" set aside");
    if (abnormal) name += QStringLiteral(" abnormal");
    return name;
}

// The picture of a point `diameter` wide, at `pixelRatio` pixels a point so that it is copied
// pixel for pixel: a disc of `colour`, or for a hollow point a ring of `colour` filled white.
QImage pointMarker(const QColor& colour, bool hollow, qreal diameter, qreal pixelRatio) {
    const int side = static_cast<int>(std::ceil(diameter * pixelRatio));
    QImage marker(side, side, QImage::Format_ARGB32_Premultiplied);
    marker.fill(Qt::transparent);
    QPainter painter(&marker);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal pen = hollow ? 2 * pixelRatio : 0;
    painter.setPen(hollow ? QPen(colour, pen) : QPen(Qt::NoPen));
    painter.setBrush(hollow ? QColor(Qt::white) : colour);
    painter.drawEllipse(QRectF(pen / 2, pen / 2, side - pen, side - pen));
    return marker;
}

void attach(QChart& chart, QAbstractSeries* series, bool inLegend) {
    chart.addSeries(series);
    for (QAbstractAxis* axis : chart.axes()) series->attachAxis(axis);
    if (!inLegend)
        for (QLegendMarker* marker : chart.legend()->markers(series)) marker->setVisible(false);
}
} // namespace

VitalSignsChartScene::VitalSignsChartScene(const QVector<VitalSignsReading>& readings, qreal pixelRatio,
                                           QObject* parent)
    : QGraphicsScene(parent), m_pixelRatio(pixelRatio) {
    qint64 first = std::numeric_limits<qint64>::max();
    qint64 last = std::numeric_limits<qint64>::min();
    for (const VitalSignsReading& reading : readings) {
        if (!reading.taken.isValid()) continue;
        const qint64 time = reading.taken.toMSecsSinceEpoch();
        first = std::min(first, time);
        last = std::max(last, time);
    }
    if (first > last) {
        m_noReadings = addSimpleText(QStringLiteral("There are no vital-signs readings for this admission."),
                                     QFont(QStringLiteral("Arial"), 12));
        return;
    }
    // One reading still gets a readable time axis around it.
    const qint64 padding = first == last ? kOneHour : (last - first) / 40;
    const qreal from = static_cast<qreal>(first - padding);
    const qreal to = static_cast<qreal>(last + padding);

    m_series = BuildChartSeries(readings);
    const auto of = [](VitalSign sign) { return static_cast<int>(sign); };
    addChart(QStringLiteral("Blood Pressure (mmHg)"), {of(VitalSign::Systolic), of(VitalSign::Diastolic)}, from, to);
    addChart(QStringLiteral("Temperature (°C)"), {of(VitalSign::Temperature)}, from, to);
    addChart(QStringLiteral("Pulse Rate (/ min.)"), {of(VitalSign::PulseRate)}, from, to);
    addChart(QStringLiteral("Respiratory Rate (/ min.)"), {of(VitalSign::RespiratoryRate)}, from, to);
    addChart(QStringLiteral("O2 Sat (%)"), {of(VitalSign::O2Saturation)}, from, to);
}

void VitalSignsChartScene::addChart(const QString& title, const QList<int>& signs, qreal timeFrom, qreal timeTo) {
    auto* chart = new QChart;
    chart->setTitle(title);
    chart->setTitleFont(QFont(QStringLiteral("Arial"), 10, QFont::Bold));
    chart->setMargins(QMargins(4, 2, 4, 2));
    chart->legend()->setAlignment(Qt::AlignRight);
    chart->legend()->setFont(QFont(QStringLiteral("Arial"), 8));

    auto* time = new QDateTimeAxis(chart);
    time->setFormat(QStringLiteral("dd MMM HH:mm"));
    time->setRange(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(timeFrom)),
                   QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(timeTo)));
    time->setTickCount(6);
    time->setLabelsFont(QFont(QStringLiteral("Arial"), 8));
    chart->addAxis(time, Qt::AlignBottom);
    auto* values = new QValueAxis(chart);
    QList<const ChartSeries*> series;
    for (int index : signs) series << &m_series[index];
    const auto [spanLow, spanHigh] = valueSpan(series);
    // Ticks on round numbers, a step of 1, 2 or 5 times a power of ten; few enough that their
    // labels fit the height of a chart a fifth of the window high.
    const qreal rough = (spanHigh - spanLow) / 3;
    const qreal power = std::pow(10, std::floor(std::log10(rough)));
    const qreal step = rough <= power ? power : rough <= 2 * power ? 2 * power : rough <= 5 * power ? 5 * power : 10 * power;
    const qreal low = std::floor(spanLow / step) * step;
    const qreal high = std::ceil(spanHigh / step) * step;
    values->setRange(low, high);
    values->setTickCount(static_cast<int>(std::lround((high - low) / step)) + 1);
    values->setLabelFormat(QStringLiteral("%g"));
    values->setLabelsFont(QFont(QStringLiteral("Arial"), 8));
    chart->addAxis(values, Qt::AlignLeft);

    for (int index : signs) {
        const ChartSeries& one = m_series[index];
        const QColor colour = colourOf(one.sign);
        const auto [bandLow, bandHigh] = shadedBand(one.sign, low, high);
        auto* upper = new QLineSeries(chart);
        auto* lower = new QLineSeries(chart);
        upper->append({{timeFrom, bandHigh}, {timeTo, bandHigh}});
        lower->append({{timeFrom, bandLow}, {timeTo, bandLow}});
        auto* band = new QAreaSeries(upper, lower);
        band->setObjectName(VitalSignName(one.sign) + QStringLiteral(" range"));
        QColor shade = colour;
        shade.setAlpha(36);
        band->setBrush(shade);
        band->setPen(Qt::NoPen);
        attach(*chart, band, false);
        addPoints(*chart, one, index);
    }
    addItem(chart);
    m_charts << chart;
}

// The readings of one sign as a line with a disc on each point; abnormal points and readings set
// aside are drawn over it by series of their own. Every point is painted from a marker picture:
// copying pictures is much quicker than painting shapes.
void VitalSignsChartScene::addPoints(QChart& chart, const ChartSeries& series, int index) {
    const QColor colour = colourOf(series.sign);
    auto* line = new QLineSeries(&chart);
    line->setName(VitalSignName(series.sign));
    line->setObjectName(VitalSignName(series.sign));
    line->setPen(QPen(colour, 1.5));
    line->setLightMarker(pointMarker(colour, false, 2 * kPointRadius, m_pixelRatio));
    line->setMarkerSize(2 * kPointRadius);
    QList<QPointF> points;
    QList<QPointF> marked[2][2]; // [hollow][abnormal]
    points.reserve(series.points.size());
    for (const ChartPoint& point : series.points) {
        const QPointF position(timeOf(point), point.value);
        points << position;
        if (point.hollow || point.abnormal) marked[point.hollow][point.abnormal] << position;
    }
    line->replace(points);
    attach(chart, line, true);
    m_drawn << DrawnSign{&chart, line, index};

    for (bool hollow : {false, true})
        for (bool abnormal : {false, true}) {
            if (marked[hollow][abnormal].isEmpty()) continue;
            auto* kind = new QLineSeries(&chart);
            kind->setObjectName(seriesName(series.sign, abnormal, hollow));
            kind->setPen(Qt::NoPen);
            const qreal diameter = 2 * radiusOf(abnormal);
            kind->setLightMarker(pointMarker(abnormal ? AbnormalColour() : colour, hollow, diameter, m_pixelRatio));
            kind->setMarkerSize(diameter);
            kind->replace(marked[hollow][abnormal]);
            attach(chart, kind, false);
        }
}

QString VitalSignsChartScene::pointAt(const QPointF& scenePosition) const {
    constexpr qreal reach = kAbnormalPointRadius + kPointerSlack;
    const ChartPoint* nearest = nullptr;
    VitalSign nearestSign = VitalSign::Systolic;
    qreal nearestDistance = std::numeric_limits<qreal>::infinity();
    for (const DrawnSign& drawn : m_drawn) {
        const QPointF at = drawn.chart->mapFromScene(scenePosition);
        if (!drawn.chart->plotArea().adjusted(-reach, -reach, reach, reach).contains(at)) continue;
        // Points are in time order: only those within reach left and right of the pointer count.
        const qreal from = drawn.chart->mapToValue(at - QPointF(reach, 0), drawn.line).x();
        const qreal to = drawn.chart->mapToValue(at + QPointF(reach, 0), drawn.line).x();
        const ChartSeries& series = m_series[drawn.series];
        auto point = std::lower_bound(series.points.cbegin(), series.points.cend(), from,
                                      [](const ChartPoint& one, qreal time) { return timeOf(one) < time; });
        for (; point != series.points.cend() && timeOf(*point) <= to; ++point) {
            const QPointF drawnAt = drawn.chart->mapToPosition(QPointF(timeOf(*point), point->value), drawn.line);
            const qreal distance = QLineF(at, drawnAt).length();
            const qreal radius = radiusOf(point->abnormal) + kPointerSlack;
            if (distance <= radius && distance < nearestDistance) {
                nearest = &*point;
                nearestSign = series.sign;
                nearestDistance = distance;
            }
        }
    }
    return nearest ? PointDescription(nearestSign, *nearest) : QString();
}

void VitalSignsChartScene::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
    QGraphicsScene::mouseMoveEvent(event);
    setHovered(pointAt(event->scenePos()), event->screenPos(), event->widget());
}

// The pointer resting on the view asks for a tooltip; the scene's own answer looks for an item with
// a tooltip, finds none and would hide the description of the point under the pointer.
void VitalSignsChartScene::helpEvent(QGraphicsSceneHelpEvent* event) {
    if (m_hovered.isEmpty()) {
        QGraphicsScene::helpEvent(event);
        return;
    }
    QToolTip::showText(event->screenPos(), m_hovered, event->widget());
    event->accept();
}

bool VitalSignsChartScene::event(QEvent* event) {
    if (event->type() == QEvent::GraphicsSceneLeave) setHovered(QString(), QPoint(), nullptr);
    return QGraphicsScene::event(event);
}

// The description shows as soon as the pointer reaches a point, without the tooltip delay.
void VitalSignsChartScene::setHovered(const QString& description, const QPoint& screenPosition, QWidget* widget) {
    if (description == m_hovered) return;
    m_hovered = description;
    if (description.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(screenPosition, description, widget);
}

void VitalSignsChartScene::layoutTo(const QSizeF& size) {
    setSceneRect(QRectF(QPointF(0, 0), size));
    if (m_noReadings) {
        const QRectF text = m_noReadings->boundingRect();
        m_noReadings->setPos((size.width() - text.width()) / 2, (size.height() - text.height()) / 2);
        return;
    }
    const qreal height = size.height() / m_charts.size();
    for (int index = 0; index < m_charts.size(); ++index)
        m_charts[index]->setGeometry(QRectF(0, index * height, size.width(), height));
}

QImage VitalSignsChartScene::renderImage(const QVector<VitalSignsReading>& readings, const QSizeF& size, qreal scale) {
    VitalSignsChartScene scene(readings, scale);
    scene.layoutTo(size);
    QImage image((size * scale).toSize(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    scene.render(&painter, QRectF(QPointF(0, 0), size * scale), scene.sceneRect());
    return image;
}

} // namespace ward::charts
