/*
 * Reads a printed PDF back through the command-line programs pdftotext, pdftoppm and pdfinfo, all
 * started by run. Words parses the bounding-box XHTML into boxed words, Find searches that list
 * for a phrase, Render rasterizes the first page, and PageCount reads the reported page total. A
 * program that cannot start, runs past a minute or exits nonzero yields empty output. In that case
 * Words returns no words, Render returns a null image and PageCount returns -1.
 */
#include "pdfpage.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace ward::diagram::test {

namespace {
// "&amp;" is replaced last, so an escaped "&amp;lt;" becomes the literal "&lt;" rather than "<".
QString unescape(QString text) {
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    text.replace(QStringLiteral("&apos;"), QStringLiteral("'"));
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return text;
}

// Waits at most 60000 ms. A timeout, a failed start or a nonzero exit code all return an empty
// byte array instead of partial output.
QByteArray run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0) return {};
    return process.readAllStandardOutput();
}
} // namespace

// Splitting on "<page " leaves the document header as the first piece, and that piece holds no
// words. The header takes page number 0, so words of the first real page carry page 1.
QList<PdfWord> PdfPage::Words(const QString& pdfFile) {
    const QString xhtml = QString::fromUtf8(run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdfFile, QStringLiteral("-")}));
    static const QRegularExpression pageStart(QStringLiteral("<page "));
    static const QRegularExpression word(QStringLiteral(
        R"re(<word xMin="([-\d.]+)" yMin="([-\d.]+)" xMax="([-\d.]+)" yMax="([-\d.]+)">([^<]*)</word>)re"));
    QList<PdfWord> words;
    int page = 0;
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

// Only consecutive words match, compared exactly. Repeated spaces in `text` are skipped. The inner
// loop stops at the first mismatch, and that window's box is then discarded. Words "Front" and
// "view" at indices 3 and 4 return the union of their two boxes. An empty `text` matches at start
// 0 and returns an empty QRectF, even when `words` is empty.
std::optional<QRectF> PdfPage::Find(const QList<PdfWord>& words, const QString& text) {
    const QStringList wanted = text.split(u' ', Qt::SkipEmptyParts);
    for (qsizetype start = 0; start + wanted.size() <= words.size(); ++start) {
        QRectF box;
        bool all = true;
        for (qsizetype i = 0; i < wanted.size() && all; ++i) {
            all = words.at(start + i).text == wanted.at(i);
            box |= words.at(start + i).box;
        }
        if (all) return box;
    }
    return std::nullopt;
}

// -singlefile writes only the first page, as stem plus ".png". The image is loaded into memory
// before the temporary folder is removed on return.
QImage PdfPage::Render(const QString& pdfFile) {
    QTemporaryDir folder;
    const QString stem = folder.filePath(QStringLiteral("page"));
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"),
                                     QStringLiteral("-singlefile"), pdfFile, stem});
    return QImage(stem + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
}

// Takes the number from the "Pages:" line of pdfinfo's output, or -1 when the line is absent or
// pdfinfo failed.
int PdfPage::PageCount(const QString& pdfFile) {
    static const QRegularExpression pages(QStringLiteral(R"(Pages:\s+(\d+))"));
    const auto m = pages.match(QString::fromUtf8(run(QStringLiteral("pdfinfo"), {pdfFile})));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

} // namespace ward::diagram::test
