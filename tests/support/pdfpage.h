#pragma once

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <optional>

namespace ward::test {

// The words of a printed PDF as pdftotext -bbox reports them, in points from the page's top left.
struct PdfWord {
    int page;
    QRectF box;
    QString text;
};

class PdfPage {
public:
    // Reads every word of `pdfFile`; fails the test when pdftotext cannot run.
    static QList<PdfWord> Words(const QString& pdfFile);
    // The box around the first run of consecutive words that reads `text` (spaces between words
    // ignored), if any.
    static std::optional<QRectF> Find(const QList<PdfWord>& words, const QString& text);
    // The words' texts page by page, line by line from the top, left to right, joined by blanks.
    static QString ReadingOrder(QList<PdfWord> words);
    // The text of one column of a printed table, page after page: on every page where all the
    // `headers` are printed, the words below them whose left edge lies between the left of the
    // column's header and the left of the next one, in reading order, joined by blanks.
    static QString ColumnText(const QList<PdfWord>& words, const QStringList& headers, int column);
    // The first page rendered at 72 dots per inch, so one pixel is one point.
    static QImage Render(const QString& pdfFile);
    static int PageCount(const QString& pdfFile);
};

} // namespace ward::test
