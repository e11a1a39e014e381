#pragma once

#include "reportengine/reportmodel.h"

#include <QDateTime>
#include <QFont>
#include <QImage>
#include <QLineF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVector>

namespace ward::reportengine {

class ReportData;

// One thing to draw on a page, in twips from the page's top-left corner.
struct DrawItem {
    enum class Type { Text, Line, Box, Picture };
    enum class PageValue { None, PageNumber, PageCount, PageNofM }; // filled in when the page is painted

    Type type = Type::Text;
    QRectF rect;
    QLineF line;
    QString text;
    QFont font;
    int flags = 0;
    double penWidth = 0;
    QImage picture;
    PageValue pageValue = PageValue::None;

    void moveBy(double dy);
};

struct RenderedPage {
    QVector<DrawItem> items;
};

// Where an entry of the viewer's group tree begins.
struct GroupEntry {
    QString title;
    int page = 0; // from 0
};

// A report laid out into pages, ready to paint on the screen, a printer or a PDF file.
struct RenderedReport {
    QString title;
    QSizeF pageSize; // twips
    QVector<RenderedPage> pages;
    QVector<GroupEntry> groups;
};

// Lays the report out: report header once, page header and footer on every page, detail rows
// repeated per row of their table, growing text and subreports pushing what is below them down,
// and long content carried over to further pages between lines of text.
RenderedReport LayoutReport(const Report& report, const ReportData& data, const QDateTime& printedAt);

// The laid-out report of an empty report object: one blank page.
RenderedReport LayoutEmptyReport(const Report& report);

// A font measured and drawn in twips: its pixel size is its point size times 20.
QFont TwipsFont(const FontSpec& wanted);

} // namespace ward::reportengine
