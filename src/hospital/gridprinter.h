#pragma once

#include "startup/components.h"

#include <QPageLayout>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

class QAbstractItemView;
class QPaintDevice;
class QPainter;
class QRect;

namespace ward::hospital {

// What a grid shows: the headers and cell texts of its visible columns (a column of width zero is
// hidden), row by row, children of a hierarchical grid below their parent.
struct GridContents {
    QStringList headers;
    QVector<QStringList> rows;

    static GridContents of(const QAbstractItemView& grid);
};

// Lays a grid out on pages: the title on top of the grid's first page, the column headers on every
// page, the page number at the foot; a grid without rows says so under its headers. Each column is as wide as its content where the page has room;
// where it has not, the narrow columns keep their width and the wide ones share the rest and wrap.
// Nothing is cut: a row taller than a page goes on over the next one. A first page painter fills a
// page of its own before the grid.
class GridPrinter {
public:
    GridPrinter(QString title, GridContents contents, QString footer, PagePainter firstPage = {}, QString noRows = {});

    // Portrait when every column fits the page's printable width whole, landscape otherwise.
    QPageLayout::Orientation orientationFor(const QPageLayout& portrait, const QPaintDevice& device) const;

    // Paints every page; `newPage` starts the next one. Returns the number of pages.
    int paint(QPainter& painter, const QRect& page, const std::function<void()>& newPage) const;

private:
    QString m_title;
    GridContents m_contents;
    QString m_footer;
    PagePainter m_firstPage;
    QString m_noRows;
};

} // namespace ward::hospital
