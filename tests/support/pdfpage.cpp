/*
 * Reads the words of a printed PDF with positions by running pdftotext -bbox and parsing its word
 * elements with a regular expression, and answers questions about them. Find locates a phrase as
 * consecutive words, ColumnText uses Find on each page's headers to cut out one column of a table,
 * and ReadingOrder puts words in line order. Render and PageCount use pdftoppm and pdfinfo. When a
 * tool fails or times out, run returns empty output, so Words gives no words and PageCount gives
 * -1.
 */
#include "pdfpage.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace ward::test {

namespace {
QString unescape(QString text) {
    // &amp; comes last, so "&amp;lt;" becomes the text "&lt;" and not "<".
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    text.replace(QStringLiteral("&apos;"), QStringLiteral("'"));
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return text;
}

QByteArray run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    // A timeout after 60 s or a non-zero exit yields an empty array, not partial output.
    if (!process.waitForFinished(60000) || process.exitCode() != 0) return {};
    return process.readAllStandardOutput();
}
} // namespace

QList<PdfWord> PdfPage::Words(const QString& pdfFile) {
    const QString xhtml = QString::fromUtf8(run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdfFile, QStringLiteral("-")}));
    static const QRegularExpression pageStart(QStringLiteral("<page "));
    static const QRegularExpression word(QStringLiteral(
        R"re(<word xMin="([-\d.]+)" yMin="([-\d.]+)" xMax="([-\d.]+)" yMax="([-\d.]+)">([^<]*)</word>)re"));
    QList<PdfWord> words;
    int page = 0;
    // The piece before the first page element holds no words, so the first page's words get page
    // 1.
    for (const QString& pageText : xhtml.split(pageStart)) {
        for (auto it = word.globalMatch(pageText); it.hasNext();) {
            const auto m = it.next();
            const QPointF topLeft(m.captured(1).toDouble(), m.captured(2).toDouble());
            const QPointF bottomRight(m.captured(3).toDouble(), m.captured(4).toDouble());
            words.push_back({page, QRectF(topLeft, bottomRight), unescape(m.captured(5))});
        }
        ++page;
    }
    return words;
}

std::optional<QRectF> PdfPage::Find(const QList<PdfWord>& words, const QString& text) {
    // An empty text gives no wanted words, so the first start matches at once and an empty
    // rectangle is returned.
    const QStringList wanted = text.split(u' ', Qt::SkipEmptyParts);
    for (qsizetype start = 0; start + wanted.size() <= words.size(); ++start) {
        QRectF box;
        bool all = true;
        for (qsizetype i = 0; i < wanted.size() && all; ++i) {
            all = words.at(start + i).text == wanted.at(i);
            // The union also takes in a mismatching word, but that box is only returned when every
            // word matched.
            box |= words.at(start + i).box;
        }
        if (all) return box;
    }
    return std::nullopt;
}

QString PdfPage::ColumnText(const QList<PdfWord>& words, const QStringList& headers, int column) {
    QStringList texts;
    // Words lists pages in order, so the last word's page is the highest.
    const int pages = words.isEmpty() ? 0 : words.last().page + 1;
    for (int page = 0; page < pages; ++page) {
        QList<PdfWord> onPage;
        for (const PdfWord& word : words)
            if (word.page == page) onPage << word;
        QList<QRectF> heads;
        for (const QString& header : headers) {
            const std::optional<QRectF> head = Find(onPage, header);
            // A page that lacks any header is skipped, so a continuation page without a header row
            // adds nothing.
            if (!head) break;
            heads << *head;
        }
        if (heads.size() != headers.size()) continue;
        double footer = 0; // the page's last line, its foot, belongs to no column
        // The lowest top on the page is the footer line; words whose tops lie within 1 point of it
        // are left out.
        for (const PdfWord& word : onPage) footer = std::max(footer, word.box.top());
        const double left = heads.at(column).left() - 0.5;
        // Half a point of slack keeps a word aligned exactly with its header inside the column;
        // the last column reaches to the right edge.
        const double right = column + 1 < heads.size() ? heads.at(column + 1).left() - 0.5 : 1e9;
        QList<PdfWord> inColumn;
        for (const PdfWord& word : onPage)
            if (word.box.top() > heads.at(column).bottom() && word.box.top() < footer - 1 && word.box.left() >= left &&
                word.box.left() < right)
                inColumn << word;
        texts << ReadingOrder(inColumn);
    }
    return texts.join(u' ');
}

QString PdfPage::ReadingOrder(QList<PdfWord> words) {
    std::stable_sort(words.begin(), words.end(), [](const PdfWord& a, const PdfWord& b) {
        if (a.page != b.page) return a.page < b.page;
        // Tops within 1 point count as one line, ordered by left edge; for example, tops 100.4 and
        // 101.2 are one line, while 100 and 102 are two.
        return a.box.top() < b.box.top() - 1 || (qAbs(a.box.top() - b.box.top()) <= 1 && a.box.left() < b.box.left());
    });
    QStringList texts;
    for (const PdfWord& word : std::as_const(words)) texts << word.text;
    return texts.join(u' ');
}

QImage PdfPage::Render(const QString& pdfFile) {
    QTemporaryDir folder;
    const QString stem = folder.filePath(QStringLiteral("page"));
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"),
                                     QStringLiteral("-singlefile"), pdfFile, stem});
    // With -singlefile, pdftoppm writes only the first page, as page.png under the temporary
    // folder.
    return QImage(stem + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
}

int PdfPage::PageCount(const QString& pdfFile) {
    static const QRegularExpression pages(QStringLiteral(R"(Pages:\s+(\d+))"));
    const auto m = pages.match(QString::fromUtf8(run(QStringLiteral("pdfinfo"), {pdfFile})));
    // -1 when pdfinfo fails or its output has no "Pages:" line.
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

} // namespace ward::test
