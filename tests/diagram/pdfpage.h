#pragma once

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <optional>

namespace ward::diagram::test {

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
    // The first page rendered at 72 dots per inch, so one pixel is one point.
    static QImage Render(const QString& pdfFile);
    static int PageCount(const QString& pdfFile);
};

} // namespace ward::diagram::test
