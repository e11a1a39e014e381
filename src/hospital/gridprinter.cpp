#include "hospital/gridprinter.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPainter>
#include <QTableView>
#include <QTreeView>

namespace ward::hospital {

namespace {
const QHeaderView* horizontalHeaderOf(const QAbstractItemView& grid) {
    if (const auto* table = qobject_cast<const QTableView*>(&grid)) return table->horizontalHeader();
    if (const auto* tree = qobject_cast<const QTreeView*>(&grid)) return tree->header();
    return nullptr;
}

void addRows(const QAbstractItemModel& model, const QModelIndex& parent, const QVector<int>& columns,
             QVector<QStringList>& rows) {
    for (int row = 0; row < model.rowCount(parent); ++row) {
        QStringList cells;
        for (int column : columns) cells << model.index(row, column, parent).data(Qt::DisplayRole).toString();
        rows << cells;
        const QModelIndex first = model.index(row, 0, parent);
        if (model.hasChildren(first)) addRows(model, first, columns, rows);
    }
}
} // namespace

GridContents GridContents::of(const QAbstractItemView& grid) {
    GridContents contents;
    const QAbstractItemModel* model = grid.model();
    if (!model) return contents;
    const QHeaderView* header = horizontalHeaderOf(grid);
    QVector<int> columns;
    for (int column = 0; column < model->columnCount(); ++column) {
        const int width = header ? (header->isSectionHidden(column) ? 0 : header->sectionSize(column)) : 100;
        if (width <= 0) continue;
        columns << column;
        contents.widths << width;
        contents.headers << model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    }
    addRows(*model, QModelIndex(), columns, contents.rows);
    return contents;
}

GridPrinter::GridPrinter(QString title, GridContents contents, QString footer)
    : m_title(std::move(title)), m_contents(std::move(contents)), m_footer(std::move(footer)) {}

int GridPrinter::paint(QPainter& painter, const QRect& page, const std::function<void()>& newPage) const {
    const QFont titleFont(QStringLiteral("Arial"), 12, QFont::Bold);
    const QFont headerFont(QStringLiteral("Arial"), 9, QFont::Bold);
    const QFont bodyFont(QStringLiteral("Arial"), 9);
    const QFontMetrics body(bodyFont, painter.device());
    const int lineHeight = body.height() * 13 / 10;
    const int padding = body.averageCharWidth() / 2;
    const int footerTop = page.bottom() - lineHeight;

    // The columns keep their proportions on screen and fill the page width.
    QVector<QRect> cells;
    int totalWidth = 0;
    for (int width : m_contents.widths) totalWidth += width;
    int x = page.left();
    for (int width : m_contents.widths) {
        const int printed = static_cast<int>(static_cast<qint64>(width) * page.width() / qMax(1, totalWidth));
        cells << QRect(x, 0, printed, lineHeight);
        x += printed;
    }

    int pageNumber = 1;
    int y = page.top();
    const auto drawLine = [&](const QStringList& texts, const QFont& font) {
        painter.setFont(font);
        const QFontMetrics metrics(font, painter.device());
        for (int column = 0; column < cells.size() && column < texts.size(); ++column) {
            const QRect cell = cells[column].translated(0, y).adjusted(padding, 0, -padding, 0);
            painter.drawText(cell, Qt::AlignLeft | Qt::AlignVCenter,
                             metrics.elidedText(texts[column], Qt::ElideRight, cell.width()));
        }
        y += lineHeight;
    };
    const auto drawHeader = [&] {
        drawLine(m_contents.headers, headerFont);
        painter.drawLine(page.left(), y, page.right(), y);
    };
    const auto drawFooter = [&] {
        painter.setFont(bodyFont);
        const QRect footer(page.left(), footerTop, page.width(), lineHeight);
        painter.drawText(footer, Qt::AlignLeft | Qt::AlignVCenter, m_footer);
        painter.drawText(footer, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Page %1").arg(pageNumber));
    };

    painter.setFont(titleFont);
    const QRect titleBox = painter.boundingRect(page, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_title);
    painter.drawText(titleBox, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_title);
    y = titleBox.bottom() + lineHeight;
    drawHeader();
    for (const QStringList& row : m_contents.rows) {
        if (y + lineHeight > footerTop) {
            drawFooter();
            newPage();
            ++pageNumber;
            y = page.top();
            drawHeader();
        }
        drawLine(row, bodyFont);
    }
    drawFooter();
    return pageNumber;
}

} // namespace ward::hospital
