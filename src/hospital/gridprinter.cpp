/*
 * Prints what an item view shows as a table spread over pages. GridContents::of collects the texts
 * of the visible columns, going depth-first through child rows. GridLayout measures every header
 * and cell, caching widths per font in TextWidths, to get each column's full width and widest word
 * plus padding. columnWidths fits those widths to the page, and paint draws the title, a header on
 * each page, rows wrapped by wrapped(), and a footer with the page number, calling newPage between
 * pages. orientationFor builds the same layout only to compare its width with a portrait page.
 */
#include "hospital/gridprinter.h"

#include <QAbstractItemView>
#include <QFontMetricsF>
#include <QHash>
#include <QHeaderView>
#include <QPainter>
#include <QTableView>
#include <QTextLayout>
#include <QTreeView>
#include <algorithm>
#include <numeric>

namespace ward::hospital {

namespace {
// Only table and tree views have a horizontal header to consult; for any other view every column
// counts as visible.
const QHeaderView* horizontalHeaderOf(const QAbstractItemView& grid) {
    if (const auto* table = qobject_cast<const QTableView*>(&grid)) return table->horizontalHeader();
    if (const auto* tree = qobject_cast<const QTreeView*>(&grid)) return tree->header();
    return nullptr;
}

void addRows(const QAbstractItemModel& model, const QModelIndex& parent, const QVector<int>& columns,
             QVector<QStringList>& rows) {
    for (int row = 0; row < model.rowCount(parent); ++row) {
        QStringList cells;
        // Only the listed columns are read, in that order, so each row lines up with the headers
        // gathered for the same columns.
        for (int column : columns) cells << model.index(row, column, parent).data(Qt::DisplayRole).toString();
        rows << cells;
        // Children are found through the row's column-0 index and added right after their parent,
        // so each branch prints under it, depth-first.
        const QModelIndex first = model.index(row, 0, parent);
        if (model.hasChildren(first)) addRows(model, first, columns, rows);
    }
}

QFont titleFont() { return QFont(QStringLiteral("Arial"), 12, QFont::Bold); }
QFont headerFont() { return QFont(QStringLiteral("Arial"), 9, QFont::Bold); }
QFont bodyFont() { return QFont(QStringLiteral("Arial"), 9); }

QStringList paragraphsOf(const QString& text) {
    QString normalised = text;
    // \r\n is replaced first, then a lone \r, so a Windows line end becomes one break rather than
    // two.
    normalised.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
    return normalised.split(u'\n');
}

// The widest line of the text and its widest word, in the device's units.
struct TextExtent {
    double whole = 0;
    double longestWord = 0;
};

// Widths of texts in one font on one device. A grid repeats the same values from row to row
// (codes, units, the same readings), and measuring text is most of the work of printing one.
class TextWidths {
public:
    TextWidths(QFont font, const QPaintDevice* device) : m_font(std::move(font)), m_device(device), m_metrics(m_font, device) {}
    double of(const QString& text) {
        const auto known = m_known.constFind(text);
        if (known != m_known.cend()) return *known;
        // insert returns an iterator to the stored width, so the new measurement is cached and
        // returned in one step.
        return *m_known.insert(text, m_metrics.horizontalAdvance(text));
    }
    const QFont& font() const { return m_font; }
    const QPaintDevice* device() const { return m_device; }

private:
    QFont m_font;
    const QPaintDevice* m_device;
    QFontMetricsF m_metrics;
    QHash<QString, double> m_known;
};

TextExtent extentOf(const QString& text, TextWidths& widths) {
    TextExtent extent;
    for (const QString& paragraph : paragraphsOf(text)) {
        // Words split on single spaces only; a paragraph without spaces is one word, so its
        // longestWord equals its whole width.
        extent.whole = std::max(extent.whole, widths.of(paragraph));
        for (const QString& word : paragraph.split(u' ', Qt::SkipEmptyParts))
            extent.longestWord = std::max(extent.longestWord, widths.of(word));
    }
    return extent;
}

// The lines a text takes in a column of that width: at words, or anywhere in a word that alone
// is wider than the column.
QStringList wrapped(const QString& text, TextWidths& widths, double width) {
    QStringList lines;
    for (const QString& paragraph : paragraphsOf(text)) {
        // A paragraph that already fits is kept whole, without building a QTextLayout.
        if (widths.of(paragraph) <= width) {
            lines << paragraph;
            continue;
        }
        QTextLayout layout(paragraph, widths.font(), widths.device());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // Kept at least 1 so the layout always gets a positive width, even when padding leaves
            // a column no room.
            line.setLineWidth(std::max(1.0, width));
            // Trimmed so the space at which a line broke is not drawn at its start or end.
            lines << paragraph.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
    }
    return lines;
}

// Each column's width for the room there is. Columns whose content fits an equal share of what is
// left keep their full width (narrowest first); the others share the rest, never below their
// widest word where the room allows.
QVector<double> columnWidths(const QVector<TextExtent>& extents, double room) {
    const int count = static_cast<int>(extents.size());
    QVector<double> widths(count, 0);
    double whole = 0;
    for (const TextExtent& extent : extents) whole += extent.whole;
    // When everything fits, each column gets its full width and the spare room is left on the
    // right.
    if (whole <= room) {
        for (int c = 0; c < count; ++c) widths[c] = extents[c].whole;
        return widths;
    }
    QVector<int> order(count);
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) { return extents[a].whole < extents[b].whole; });
    double left = room;
    int i = 0;
    for (; i < count; ++i) {
        // With room 300 and whole widths 50, 80 and 400: the share is 100, so 50 fits and leaves
        // 250. Then the share is 125, so 80 fits and leaves 170. Then the share is 170 and 400
        // exceeds it, so that column is wide.
        const double share = left / (count - i);
        if (extents[order[i]].whole > share) break;
        widths[order[i]] = extents[order[i]].whole;
        left -= widths[order[i]];
    }
    // The wide columns: first each gets its widest word, then what remains is shared equally.
    QVector<int> wide(order.begin() + i, order.end());
    double words = 0;
    for (int c : wide) words += extents[c].longestWord;
    // If the widest words alone overflow what is left, the wide columns start from zero and share
    // the room equally, so words get broken inside.
    const bool wordsFit = words <= left;
    for (int c : wide) widths[c] = wordsFit ? extents[c].longestWord : 0;
    double rest = wordsFit ? left - words : left;
    // Repeated because a column that reaches its full width takes less than its share, and the
    // unused room is shared again among the rest. Leftovers of half a unit or less are ignored.
    while (!wide.isEmpty() && rest > 0.5) {
        const double share = rest / wide.size();
        QVector<int> stillWide;
        for (int c : wide) {
            const double grow = std::min(share, extents[c].whole - widths[c]);
            widths[c] += grow;
            rest -= grow;
            if (extents[c].whole - widths[c] > 0.5) stillWide << c;
        }
        if (stillWide.size() == wide.size()) break; // every share was used whole
        wide = stillWide;
    }
    return widths;
}

class GridLayout {
public:
    GridLayout(const GridContents& contents, const QPaintDevice* device)
        : headerWidths(headerFont(), device), bodyWidths(bodyFont(), device) {
        const QFontMetricsF body(bodyFont(), device);
        // Half an average character of padding on each side of a cell. Below, both paddings plus
        // one unit for the rule are added to every extent.
        padding = body.averageCharWidth() / 2;
        // Lines are spaced at 1.3 times the body font's height.
        lineHeight = body.height() * 13 / 10;
        extents.resize(contents.headers.size());
        for (int c = 0; c < contents.headers.size(); ++c) {
            extents[c] = extentOf(contents.headers[c], headerWidths);
            for (const QStringList& row : contents.rows) {
                // value(c) makes a row with fewer cells than headers count as empty in the missing
                // columns.
                const TextExtent cell = extentOf(row.value(c), bodyWidths);
                extents[c].whole = std::max(extents[c].whole, cell.whole);
                extents[c].longestWord = std::max(extents[c].longestWord, cell.longestWord);
            }
        }
        for (TextExtent& extent : extents) {
            extent.whole += 2 * padding + 1;
            extent.longestWord += 2 * padding + 1;
        }
    }

    double wholeWidth() const {
        return std::accumulate(extents.cbegin(), extents.cend(), 0.0,
                               [](double sum, const TextExtent& e) { return sum + e.whole; });
    }

    // Kept for the printing that follows: the same texts are measured again to wrap them.
    TextWidths headerWidths;
    TextWidths bodyWidths;
    QVector<TextExtent> extents;
    double padding = 0;
    double lineHeight = 0;
};
} // namespace

GridContents GridContents::of(const QAbstractItemView& grid) {
    GridContents contents;
    const QAbstractItemModel* model = grid.model();
    if (!model) return contents;
    const QHeaderView* header = horizontalHeaderOf(grid);
    QVector<int> columns;
    for (int column = 0; column < model->columnCount(); ++column) {
        if (header && (header->isSectionHidden(column) || header->sectionSize(column) <= 0)) continue;
        columns << column;
        contents.headers << model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    }
    addRows(*model, QModelIndex(), columns, contents.rows);
    return contents;
}

GridPrinter::GridPrinter(QString title, GridContents contents, QString footer, PagePainter firstPage, QString noRows)
    : m_title(std::move(title)), m_contents(std::move(contents)), m_footer(std::move(footer)),
      m_firstPage(std::move(firstPage)), m_noRows(std::move(noRows)) {}

QPageLayout::Orientation GridPrinter::orientationFor(const QPageLayout& portrait, const QPaintDevice& device) const {
    // The portrait printable width in pixels at the device's horizontal logical DPI is compared
    // with the layout's total width.
    const double room = portrait.paintRectPixels(device.logicalDpiX()).width();
    // Only full widths are compared, so portrait is chosen only when no column would need
    // wrapping.
    return GridLayout(m_contents, &device).wholeWidth() <= room ? QPageLayout::Portrait : QPageLayout::Landscape;
}

int GridPrinter::paint(QPainter& painter, const QRect& page, const std::function<void()>& newPage) const {
    const QPaintDevice* device = painter.device();
    GridLayout layout(m_contents, device);
    const double lineHeight = layout.lineHeight;
    // The last line height of the page is kept for the footer; rows and the first page painter
    // stop above it.
    const double footerTop = page.bottom() - lineHeight;
    const QVector<double> widths = columnWidths(layout.extents, page.width());
    QVector<double> lefts;
    double x = page.left();
    for (double width : widths) {
        lefts << x;
        x += width;
    }

    int pageNumber = 1;
    double y = page.top();
    const auto drawFooter = [&] {
        painter.setFont(bodyFont());
        const QRectF footer(page.left(), footerTop, page.width(), lineHeight);
        painter.drawText(footer, Qt::AlignLeft | Qt::AlignVCenter, m_footer);
        painter.drawText(footer, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Page %1").arg(pageNumber));
    };
    // A row's cells, each wrapped to its column, drawn line by line so that a page may end inside it.
    const auto drawRow = [&](const QStringList& texts, TextWidths& measured, const std::function<void()>& pageBreak) {
        QVector<QStringList> cells;
        int lines = 1;
        for (int column = 0; column < widths.size(); ++column) {
            cells << wrapped(texts.value(column), measured, widths[column] - 2 * layout.padding);
            lines = std::max(lines, static_cast<int>(cells.last().size()));
        }
        // A row jumps to a fresh page only if it would fit there with two lines to spare for the
        // header above it. With room for 10 lines, an 8-line row jumps; a 9-line row starts where
        // it is and breaks between its lines.
        const bool fitsAFreshPage = page.top() + (lines + 2) * lineHeight <= footerTop;
        if (y + lines * lineHeight > footerTop && fitsAFreshPage) pageBreak();
        painter.setFont(measured.font());
        for (int line = 0; line < lines; ++line) {
            // Checked before each line, so a row taller than the space left goes on after a fresh
            // header on the next page.
            if (y + lineHeight > footerTop) pageBreak();
            for (int column = 0; column < cells.size(); ++column) {
                const QRectF cell(lefts[column] + layout.padding, y, widths[column] - 2 * layout.padding, lineHeight);
                painter.drawText(cell, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, cells[column].value(line));
            }
            y += lineHeight;
        }
    };
    const auto drawHeader = [&] {
        // The header gets an empty page break, so drawing it never starts another page, even when
        // it does not fit.
        drawRow(m_contents.headers, layout.headerWidths, [] {});
        painter.drawLine(QPointF(page.left(), y), QPointF(page.right(), y));
    };
    const auto breakPage = [&] {
        drawFooter();
        newPage();
        ++pageNumber;
        y = page.top();
        drawHeader();
        // Needed when a page breaks inside a row: drawHeader left the header font set, and the
        // rest of the row's lines use the body font.
        painter.setFont(bodyFont());
    };

    // The first page painter works in saved painter state, so its pen and font changes stay out of
    // the grid. It gets the page above the footer, and the grid starts on the next page.
    if (m_firstPage) {
        painter.save();
        m_firstPage(painter, QRect(page.left(), page.top(), page.width(), static_cast<int>(footerTop) - page.top()));
        painter.restore();
        drawFooter();
        newPage();
        ++pageNumber;
    }
    painter.setFont(titleFont());
    // The title wraps to the page width, and the grid starts one line height below its box.
    const QRect titleBox = painter.boundingRect(page, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_title);
    painter.drawText(titleBox, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_title);
    y = titleBox.bottom() + lineHeight;
    drawHeader();
    for (const QStringList& row : m_contents.rows) drawRow(row, layout.bodyWidths, breakPage);
    // The no-rows text fills only the space left on the current page, between the header and the
    // footer.
    if (m_contents.rows.isEmpty() && !m_noRows.isEmpty()) {
        painter.setFont(bodyFont());
        const QRectF room(page.left() + layout.padding, y, page.width() - 2 * layout.padding, footerTop - y);
        painter.drawText(room, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_noRows);
    }
    drawFooter();
    // The count includes the first page painter's page.
    return pageNumber;
}

} // namespace ward::hospital
