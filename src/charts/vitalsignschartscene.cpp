#include "charts/vitalsignschartscene.h"

#include <QAreaSeries>
#include <QChart>
#include <QDateTimeAxis>
#include <QGraphicsSimpleTextItem>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#include <QScatterSeries>
#include <QValueAxis>
#include <algorithm>
#include <limits>
#include <cmath>

namespace ward::charts {

namespace {
constexpr qreal kPointSize = 8;
constexpr qreal kAbnormalPointSize = 11;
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

QString seriesName(VitalSign sign, bool abnormal, bool hollow) {
    QString name = VitalSignName(sign);
    if (hollow) name += QStringLiteral(" set aside");
    if (abnormal) name += QStringLiteral(" abnormal");
    if (!hollow && !abnormal) name += QStringLiteral(" points");
    return name;
}
} // namespace

VitalSignsChartScene::VitalSignsChartScene(const QVector<VitalSignsReading>& readings, QObject* parent)
    : QGraphicsScene(parent) {
    qint64 first = std::numeric_limits<qint64>::max();
    qint64 last = std::numeric_limits<qint64>::min();
    for (const VitalSignsReading& reading : readings) {
        if (!reading.taken.isValid()) continue;
        first = std::min(first, reading.taken.toMSecsSinceEpoch());
        last = std::max(last, reading.taken.toMSecsSinceEpoch());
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

    const QVector<ChartSeries> series = BuildChartSeries(readings);
    const auto of = [&series](VitalSign sign) { return &series[static_cast<int>(sign)]; };
    addChart(QStringLiteral("Blood Pressure (mmHg)"), {of(VitalSign::Systolic), of(VitalSign::Diastolic)}, from, to);
    addChart(QStringLiteral("Temperature (°C)"), {of(VitalSign::Temperature)}, from, to);
    addChart(QStringLiteral("Pulse Rate (/ min.)"), {of(VitalSign::PulseRate)}, from, to);
    addChart(QStringLiteral("Respiratory Rate (/ min.)"), {of(VitalSign::RespiratoryRate)}, from, to);
    addChart(QStringLiteral("O2 Sat (%)"), {of(VitalSign::O2Saturation)}, from, to);
}

void VitalSignsChartScene::addChart(const QString& title, const QList<const ChartSeries*>& series, qreal timeFrom,
                                    qreal timeTo) {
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

    const auto attach = [&](QAbstractSeries* added, bool inLegend) {
        chart->addSeries(added);
        added->attachAxis(time);
        added->attachAxis(values);
        if (!inLegend)
            for (QLegendMarker* marker : chart->legend()->markers(added)) marker->setVisible(false);
    };

    for (const ChartSeries* one : series) {
        const QColor colour = colourOf(one->sign);
        const auto [bandLow, bandHigh] = shadedBand(one->sign, low, high);
        auto* upper = new QLineSeries(chart);
        auto* lower = new QLineSeries(chart);
        upper->append({{timeFrom, bandHigh}, {timeTo, bandHigh}});
        lower->append({{timeFrom, bandLow}, {timeTo, bandLow}});
        auto* band = new QAreaSeries(upper, lower);
        band->setObjectName(VitalSignName(one->sign) + QStringLiteral(" range"));
        QColor shade = colour;
        shade.setAlpha(36);
        band->setBrush(shade);
        band->setPen(Qt::NoPen);
        attach(band, false);

        auto* line = new QLineSeries(chart);
        line->setName(VitalSignName(one->sign));
        line->setObjectName(VitalSignName(one->sign));
        line->setPen(QPen(colour, 1.5));
        QList<QPointF> points;
        points.reserve(one->points.size());
        for (const ChartPoint& point : one->points)
            points << QPointF(static_cast<qreal>(point.taken.toMSecsSinceEpoch()), point.value);
        line->replace(points);
        attach(line, true);

        for (bool hollow : {false, true})
            for (bool abnormal : {false, true}) addPoints(*chart, *one, abnormal, hollow);
    }
    addItem(chart);
    m_charts << chart;
}

// The points of one kind as a scatter series of their own: hovering one describes it.
void VitalSignsChartScene::addPoints(QChart& chart, const ChartSeries& series, bool abnormal, bool hollow) {
    QVector<ChartPoint> kind;
    QList<QPointF> positions;
    for (const ChartPoint& point : series.points) {
        if (point.abnormal != abnormal || point.hollow != hollow) continue;
        kind << point;
        positions << QPointF(static_cast<qreal>(point.taken.toMSecsSinceEpoch()), point.value);
    }
    if (kind.isEmpty()) return;

    auto* scatter = new QScatterSeries(&chart);
    scatter->setObjectName(seriesName(series.sign, abnormal, hollow));
    scatter->setMarkerShape(QScatterSeries::MarkerShapeCircle);
    scatter->setMarkerSize(abnormal ? kAbnormalPointSize : kPointSize);
    const QColor colour = abnormal ? AbnormalColour() : colourOf(series.sign);
    scatter->setPen(QPen(colour, hollow ? 2 : 1));
    scatter->setBrush(hollow ? QBrush(Qt::white) : QBrush(colour));
    scatter->replace(positions);
    chart.addSeries(scatter);
    for (QAbstractAxis* axis : chart.axes()) scatter->attachAxis(axis);
    for (QLegendMarker* marker : chart.legend()->markers(scatter)) marker->setVisible(false);

    const VitalSign sign = series.sign;
    connect(scatter, &QScatterSeries::hovered, this, [this, sign, kind](const QPointF& at, bool entered) {
        QString description;
        if (entered) {
            const auto found = std::find_if(kind.cbegin(), kind.cend(), [&at](const ChartPoint& point) {
                return static_cast<qreal>(point.taken.toMSecsSinceEpoch()) == at.x() && point.value == at.y();
            });
            if (found != kind.cend()) description = PointDescription(sign, *found);
        }
        m_hovered = description;
        emit hoveredPointChanged(description);
    });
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
    VitalSignsChartScene scene(readings);
    scene.layoutTo(size);
    QImage image((size * scale).toSize(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    scene.render(&painter, QRectF(QPointF(0, 0), size * scale), scene.sceneRect());
    return image;
}

} // namespace ward::charts
