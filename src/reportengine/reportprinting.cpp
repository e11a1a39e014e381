#include "reportengine/reportprinting.h"

#include "base/error.h"
#include "reportengine/reportdata.h"
#include "startup/modalwindows.h"
#include "startup/printservice.h"

#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>

namespace ward::reportengine {

namespace {

QPageLayout pageLayoutOf(const PageSetup& page) {
    QPageSize::PageSizeId id = QPageSize::A4;
    if (page.paper == PaperSize::Letter) id = QPageSize::Letter;
    if (page.paper == PaperSize::Legal) id = QPageSize::Legal;
    return QPageLayout(QPageSize(id), page.landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF());
}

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
    if (report.isEmpty()) return LayoutEmptyReport(report);
    ReportData data(report);
    return LayoutReport(report, data, QDateTime::currentDateTime());
}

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

void PrintRendered(const RenderedReport& report, const PageSetup& page, QPagedPaintDevice& device, bool showProgress) {
    device.setPageLayout(pageLayoutOf(page));
    if (auto* printer = dynamic_cast<QPrinter*>(&device)) printer->setFullPage(true);
    QPainter painter;
    if (!painter.begin(&device))
        throw Error(ErrorNumber::FileNotFound, QStringLiteral("The printer could not start the report \"%1\".").arg(report.title));

    std::unique_ptr<QProgressDialog> progress;
    if (showProgress && report.pages.size() > 1) {
        progress = std::make_unique<QProgressDialog>(QStringLiteral("Printing %1").arg(report.title), QString(), 0,
                                                     static_cast<int>(report.pages.size()));
        progress->setMinimumDuration(500);
    }
    const double scale = device.logicalDpiX() / 1440.0;
    for (int i = 0; i < report.pages.size(); ++i) {
        if (i > 0) device.newPage();
        PaintPage(painter, report, i, scale);
        if (progress) progress->setValue(i + 1);
    }
    if (!painter.end())
        throw Error(ErrorNumber::FileNotFound, QStringLiteral("The printer could not finish the report \"%1\".").arg(report.title));
}

void SaveAsPdf(const RenderedReport& report, const PageSetup& page, const QString& path) {
    QPdfWriter writer(path);
    writer.setTitle(report.title);
    writer.setResolution(1200);
    PrintRendered(report, page, writer, false);
}

void PrintThroughService(const RenderedReport& rendered, const Report& report, bool promptUser) {
    const QString name = report.title().isEmpty() ? QStringLiteral("Report") : report.title();
    auto printer = PrintService::begin(name, report.parameterValue(report.keyParameter()).toString());
    if (promptUser) {
        QPrintDialog dialog(printer.get());
        if (ShowModal(dialog) != QDialog::Accepted) return;
    }
    PrintRendered(rendered, report.page(), *printer, report.displayProgressDialog());
    PrintService::finish(*printer);
}

void Report::PrintOut(bool promptUser) { PrintThroughService(RunReport(*this), *this, promptUser); }

} // namespace ward::reportengine
