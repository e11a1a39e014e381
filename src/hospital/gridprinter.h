#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

class QAbstractItemView;
class QPainter;
class QRect;

namespace ward::hospital {

// What a grid shows: the headers, widths and cell texts of its visible columns (a column of width
// zero is hidden), row by row, children of a hierarchical grid below their parent.
struct GridContents {
    QStringList headers;
    QVector<int> widths; // as on screen, in pixels
    QVector<QStringList> rows;

    static GridContents of(const QAbstractItemView& grid);
};

// Lays a grid out on pages: the title on top of the first page, the column headers on every page,
// the columns scaled to the page width, and the page number at the foot.
class GridPrinter {
public:
    GridPrinter(QString title, GridContents contents, QString footer);
    // Paints every page; `newPage` starts the next one. Returns the number of pages.
    int paint(QPainter& painter, const QRect& page, const std::function<void()>& newPage) const;

private:
    QString m_title;
    GridContents m_contents;
    QString m_footer;
};

} // namespace ward::hospital
