/*
 * Shows one admission's vital-signs readings in a scene that is laid out again whenever the window
 * is shown or resized, and prints them on one page. The constructor builds the scene from the
 * readings at the window's pixel ratio and enables Print only when the scene has readings.
 * Printing renders the charts once into an image through VitalSignsChartPage. It then paints that
 * image, under the title, into the area inside the margins of the printout that PrintService opens
 * and finishes.
 */
#include "charts/frmvitalsignschart.h"

#include "charts/vitalsignschartscene.h"
#include "startup/printservice.h"
#include "startup/screenfit.h"
#include "startup/toplevelerror.h"

#include <QDialogButtonBox>
#include <QGraphicsView>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace ward::charts {

frmVitalSignsChart::frmVitalSignsChart(const QVector<VitalSignsReading>& readings, const QString& title,
                                       const QString& admission, QWidget* parent)
    : QDialog(parent), chartView(new QGraphicsView(this)), m_readings(readings), m_title(title),
      m_admission(admission), m_scene(new VitalSignsChartScene(readings, devicePixelRatioF(), this)) {
    setObjectName(QStringLiteral("frmVitalSignsChart"));
    setWindowTitle(title);
    resize(900, 760);
    KeepOnScreen(*this);

    chartView->setObjectName(QStringLiteral("chartView"));
    chartView->setScene(m_scene);
    chartView->setRenderHint(QPainter::Antialiasing);
    chartView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chartView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chartView->setFrameShape(QFrame::NoFrame);
    chartView->setAccessibleName(QStringLiteral("Vital signs chart"));
    chartView->setAccessibleDescription(ChartSummary(readings));
    chartView->viewport()->setAccessibleName(QStringLiteral("Charts of the readings"));
    chartView->viewport()->setMouseTracking(true); // the pointer resting on a point describes it

    auto* buttons = new QDialogButtonBox(this);
    cmdPrint = buttons->addButton(QStringLiteral("&Print"), QDialogButtonBox::ActionRole);
    cmdPrint->setObjectName(QStringLiteral("cmdPrint"));
    cmdPrint->setAutoDefault(false); // Enter never prints by surprise
    cmdClose = buttons->addButton(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    cmdPrint->setEnabled(m_scene->hasReadings());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(chartView);
    layout->addWidget(buttons);

    connect(cmdPrint, &QPushButton::clicked, this, [this] { RunGuarded([this] { cmdPrint_Click(); }); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

frmVitalSignsChart::~frmVitalSignsChart() = default;

void frmVitalSignsChart::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // The scene follows the viewport's size; without this the charts would keep their last layout
    // after a resize.
    layoutCharts();
}

void frmVitalSignsChart::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The layout also runs on show, so the first display fits the viewport.
    layoutCharts();
}

void frmVitalSignsChart::layoutCharts() {
    m_scene->layoutTo(chartView->viewport()->size());
    // With the scroll bars off, the view's rect must follow the scene's new rect to show exactly
    // the laid-out charts.
    chartView->setSceneRect(m_scene->sceneRect());
}

void frmVitalSignsChart::cmdPrint_Click() {
    const PagePainter chartPage = VitalSignsChartPage(m_readings, m_title);
    std::unique_ptr<Printout> printout = PrintService::begin(QStringLiteral("Vital Signs Chart"), m_admission);
    QPagedPaintDevice& device = printout->device();
    // The margins are set before the paint rect is read, so that rectangle is the area inside
    // them.
    device.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    const QRect page = device.pageLayout().paintRectPixels(device.logicalDpiX());
    // The page painter receives a rectangle at the origin, sized as the paint area.
    chartPage(printout->painter(), page.translated(-page.topLeft()));
    PrintService::finish(*printout);
}

PagePainter VitalSignsChartPage(const QVector<VitalSignsReading>& readings, const QString& title) {
    // The proportions of a portrait page below its title, large enough for every axis label;
    // 1.8 pixels a point is sharp on paper and keeps the file small.
    const QImage chart = VitalSignsChartScene::renderImage(readings, QSizeF(760, 900), 1.8);
    // The image is captured by value, so each call of the returned painter draws the same picture
    // without rendering it again.
    return [chart, title](QPainter& painter, const QRect& page) {
        painter.setFont(QFont(QStringLiteral("Arial"), 12, QFont::Bold));
    const QRect titleBox = painter.boundingRect(page, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, title);
    painter.drawText(titleBox, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, title);
    // The chart starts two title heights below the top, leaving a blank band one title high under
    // the title.
    const QRect area = page.adjusted(0, titleBox.height() * 2, 0, 0);
    QSize fitted = chart.size();
    fitted.scale(area.size(), Qt::KeepAspectRatio);
    // The picture is centred across the area and kept at its top; a picture twice as tall as it is
    // wide, in a 1000 by 1000 area, becomes 500 by 1000 and starts 250 pixels in.
    const QRect target(area.left() + (area.width() - fitted.width()) / 2, area.top(), fitted.width(), fitted.height());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, chart);
    };
}

} // namespace ward::charts
