#pragma once

#include "reportengine/reportlayout.h"

class QPainter;

namespace ward {
class Printout;
}

namespace ward::reportengine {

// Reads the report's data and lays it out. An empty report gives one blank page.
RenderedReport RunReport(const Report& report);

// Paints one page; `scale` is device pixels per twip.
void PaintPage(QPainter& painter, const RenderedReport& report, int pageIndex, double scale);

// Paints every page on the printout, set to the report's paper; delivering it is the caller's.
// With `showProgress` a progress window follows the pages. Throws ward::Error when the printout
// cannot be painted on.
void PrintRendered(const RenderedReport& report, const PageSetup& page, Printout& printout, bool showProgress);

// Prints laid-out pages on the printer the program's printing service gives (a PDF file when
// there is none). Pages laid out on other paper than that printout's are laid out again, in
// `rendered`. With `promptUser` the print dialog opens first; cancelling it prints nothing.
void PrintThroughService(RenderedReport& rendered, const Report& report, bool promptUser);

// Writes the report as a PDF file, replacing one of that name. Throws ward::Error when the file
// cannot be written whole; a file that was there before is then kept.
void SaveAsPdf(const RenderedReport& report, const PageSetup& page, const QString& path);

} // namespace ward::reportengine
