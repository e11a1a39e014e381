/*
 * Runs reports and sends the laid-out pages to the screen, a printer or a PDF file. RunReport
 * reads the data and lays the report out. PaintPage draws one page, scaling twips to device units
 * and filling in page-number fields. PrintRendered paints every page onto a printout's device.
 * PrintThroughService adds the optional print dialog, and lays the report out again when the paper
 * size changed.
 */
#include "reportengine/reportprinting.h"

#include "base/error.h"
#include "reportengine/reportdata.h"
#include "startup/modalwindows.h"
#include "startup/printservice.h"

#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>

namespace ward::reportengine {

namespace {

// No margins here: the report's margins are already part of every item's position.
QPageLayout pageLayoutOf(const PageSetup& page) {
    return QPageLayout(page.pageSize(), page.landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF());
}

// Page numbers count from 1, and the count is the number of laid-out pages.
QString pageValueText(const DrawItem& item, int pageIndex, int pageCount) {
    switch (item.pageValue) {
    case DrawItem::PageValue::PageNumber: return QString::number(pageIndex + 1);
    case DrawItem::PageValue::PageCount: return QString::number(pageCount);
    case DrawItem::PageValue::PageNofM: return QStringLiteral("Page %1 of %2").arg(pageIndex + 1).arg(pageCount);
    case DrawItem::PageValue::None: break;
    }
    return item.text;
}

} // namespace

RenderedReport RunReport(const Report& report) {
    // An empty report gives a blank page without reading any data.
    if (report.isEmpty()) return LayoutEmptyReport(report);
    ReportData data(report);
    return LayoutReport(report, data, QDateTime::currentDateTime());
}

// An index outside the pages draws nothing. The scale is device units per twip. save and restore
// leave the caller's painter as it was.
void PaintPage(QPainter& painter, const RenderedReport& report, int pageIndex, double scale) {
    if (pageIndex < 0 || pageIndex >= report.pages.size()) return;
    painter.save();
    painter.scale(scale, scale);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const DrawItem& item : report.pages[pageIndex].items) {
        switch (item.type) {
        case DrawItem::Type::Text:
            painter.setPen(Qt::black);
            painter.setFont(item.font);
            painter.drawText(item.rect, item.flags, pageValueText(item, pageIndex, static_cast<int>(report.pages.size())));
            break;
        case DrawItem::Type::Line:
            painter.setPen(QPen(Qt::black, item.penWidth));
            painter.drawLine(item.line);
            break;
        case DrawItem::Type::Box:
            painter.setPen(QPen(Qt::black, item.penWidth));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(item.rect);
            break;
        case DrawItem::Type::Picture: painter.drawImage(item.rect, item.picture); break;
        }
    }
    painter.restore();
}

void PrintRendered(const RenderedReport& report, const PageSetup& page, Printout& printout, bool showProgress) {
    QPagedPaintDevice& device = printout.device();
    device.setPageLayout(pageLayoutOf(page));
    // Full-page printing puts the origin at the paper's corner, where item coordinates start.
    if (QPrinter* printer = printout.printer()) printer->setFullPage(true);
    QPainter& painter = printout.painter();

    std::unique_ptr<QProgressDialog> progress;
    // The dialog is shown only for more than one page, and only once printing has taken 500 ms.
    if (showProgress && report.pages.size() > 1) {
        progress = std::make_unique<QProgressDialog>(QStringLiteral("Printing %1").arg(report.title), QString(), 0,
                                                     static_cast<int>(report.pages.size()));
        progress->setMinimumDuration(500);
    }
    // E.g. 1200 logical dots per inch give 0.833 device units per twip.
    const double scale = device.logicalDpiX() / 1440.0;
    for (int i = 0; i < report.pages.size(); ++i) {
        // Each page after the first starts a new device page.
        if (i > 0) device.newPage();
        PaintPage(painter, report, i, scale);
        if (progress) progress->setValue(i + 1);
    }
}

void SaveAsPdf(const RenderedReport& report, const PageSetup& page, const QString& path) {
    Printout printout(report.title, path, true);
    PrintRendered(report, page, printout, false);
    printout.deliver();
}

void PrintThroughService(RenderedReport& rendered, const Report& report, bool promptUser) {
    const QString name = report.title().isEmpty() ? QStringLiteral("Report") : report.title();
    // The job is named after the report's title, or "Report" when it has none, together with the
    // key parameter's value.
    auto printout = PrintService::begin(name, report.parameterValue(report.keyParameter()).toString());
    if (promptUser && printout->printer()) {
        QPrintDialog dialog(printout->printer());
        // Cancelling returns before anything is painted or finished.
        if (ShowModal(dialog) != QDialog::Accepted) return;
    }
    // Laid out before the printer was asked for its paper, which turned out to be another.
    if (rendered.pageSize != QSizeF(report.page().sizeTwips())) rendered = RunReport(report);
    PrintRendered(rendered, report.page(), *printout, report.displayProgressDialog());
    PrintService::finish(*printout);
}

void Report::PrintOut(bool promptUser) {
    RenderedReport rendered = RunReport(*this);
    PrintThroughService(rendered, *this, promptUser);
}

} // namespace ward::reportengine
