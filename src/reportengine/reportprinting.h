#pragma once

#include "reportengine/reportlayout.h"

class QPainter;
class QPagedPaintDevice;

namespace ward::reportengine {

// Reads the report's data and lays it out. An empty report gives one blank page.
RenderedReport RunReport(const Report& report);

// Paints one page; `scale` is device pixels per twip.
void PaintPage(QPainter& painter, const RenderedReport& report, int pageIndex, double scale);

// Paints every page on a printer or PDF writer, set to the report's paper. With `showProgress`
// a progress window follows the pages. Throws ward::Error when the device cannot be painted on.
void PrintRendered(const RenderedReport& report, const PageSetup& page, QPagedPaintDevice& device, bool showProgress);

// Prints laid-out pages on the printer the program's printing service gives (a PDF file when
// there is none). With `promptUser` the print dialog opens first; cancelling it prints nothing.
void PrintThroughService(const RenderedReport& rendered, const Report& report, bool promptUser);

// Writes the report as a PDF file.
void SaveAsPdf(const RenderedReport& report, const PageSetup& page, const QString& path);

} // namespace ward::reportengine
