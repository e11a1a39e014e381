#include "startup/printservice.h"

#include "startup/messagebox.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace ward {

namespace {
struct PrintSettings {
    bool forcePdf = false;
    QString folder;
    QStringList written;
};

PrintSettings& settings() {
    static PrintSettings s;
    return s;
}

QString safeFilePart(const QString& text) {
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._-]+"));
    QString part = text.trimmed();
    part.replace(unsafe, QStringLiteral("_"));
    return part.left(60);
}

QString pdfFolder() {
    if (!settings().folder.isEmpty()) return settings().folder;
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty()) documents = QDir::homePath();
    return documents;
}
} // namespace

QString PrintService::uniquePdfPath(const QString& folder, const QString& printoutName, const QString& admission) {
    // A printout that belongs to no admission (a grid, say) leaves that part out.
    QStringList parts{safeFilePart(printoutName), safeFilePart(admission),
                      QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"))};
    if (parts.first().isEmpty()) parts.first() = QStringLiteral("Printout");
    parts.removeAll(QString());
    const QString stem = parts.join(u'-');
    QString path = QDir(folder).filePath(stem + QStringLiteral(".pdf"));
    for (int n = 2; QFileInfo::exists(path) || settings().written.contains(path); ++n)
        path = QDir(folder).filePath(QStringLiteral("%1-%2.pdf").arg(stem).arg(n));
    return path;
}

std::unique_ptr<QPrinter> PrintService::begin(const QString& printoutName, const QString& admission) {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(printoutName);
    const bool toPdf = settings().forcePdf || QPrinterInfo::defaultPrinter().isNull();
    if (toPdf) {
        const QString folder = pdfFolder();
        QDir().mkpath(folder);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(uniquePdfPath(folder, printoutName, admission));
    }
    return printer;
}

void PrintService::finish(QPrinter& printer) {
    if (printer.outputFormat() != QPrinter::PdfFormat) return;
    const QString path = printer.outputFileName();
    settings().written << path;
    ShowNotice(QStringLiteral("The printout \"%1\" was saved as %2").arg(printer.docName(), QDir::toNativeSeparators(path)));
}

QStringList PrintService::writtenFiles() { return settings().written; }
void PrintService::setForcePdf(bool force) { settings().forcePdf = force; }
void PrintService::setPdfFolder(const QString& folder) { settings().folder = folder; }
void PrintService::clearWrittenFiles() { settings().written.clear(); }

} // namespace ward
