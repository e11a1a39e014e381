/*
 * Sends each printout either to the system's default printer or to a PDF file, with every setting
 * kept in one process-wide static. PrintService::begin picks the destination, lays PDF pages out
 * on the current paper and tells the observer. The caller then paints through Printout::painter,
 * and PrintService::finish delivers the printout, records the file and reports where it went. A
 * live PrintoutNotices gathers those reports into one notice; nested ones are chained through
 * m_outer. PDF pages are built in memory and reach the disk only at delivery, through a temporary
 * file that is renamed onto the target.
 */
#include "startup/printservice.h"

#include "base/error.h"
#include "startup/messagebox.h"
#include "base/privatefiles.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPdfWriter>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <cerrno>
#include <cstring>

#if defined(__GLIBC__)
#include <langinfo.h>
#include <locale.h>
#endif
#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif

namespace ward {

namespace {
struct PrintSettings {
    bool forcePdf = false;
    QString folder;
    // Invalid by default, meaning no paper was chosen; paper() then falls back.
    QPageSize paper;
    QPageSize printerPaper; // the default printer's, as the last printout to it found it
    // Every PDF path that finish recorded this run; uniquePdfPath avoids these even if the file
    // has since been deleted.
    QStringList written;
    PrintoutNotices* notices = nullptr; // the innermost one alive
    PrintService::Observer observer;
};

PrintSettings& settings() {
    static PrintSettings s;
    return s;
}

QString safeFilePart(const QString& text) {
    // After trimming, each run of characters other than letters, digits, dot, underscore and
    // hyphen becomes one underscore; for example " Blood  count/2 " becomes "Blood_count_2".
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._-]+"));
    QString part = text.trimmed();
    part.replace(unsafe, QStringLiteral("_"));
    // At most 60 characters. An all-space name gives the empty text, which uniquePdfPath handles.
    return part.left(60);
}

QString savedAs(const QString& printoutName, const QString& path) {
    return QStringLiteral("The printout \"%1\" was saved as %2").arg(printoutName, QDir::toNativeSeparators(path));
}

QString pdfFolder() {
    // A folder set with setPdfFolder wins; otherwise the documents location, or the home folder
    // when the platform reports none.
    if (!settings().folder.isEmpty()) return settings().folder;
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty()) documents = QDir::homePath();
    return documents;
}

// Writes the bytes and waits until the disk holds them; the system's reason when it does not.
QString writeWhole(QFile& file, const QByteArray& bytes) {
#if defined(Q_OS_UNIX)
    const char* data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        // Writes straight to the descriptor so that the fsync below covers every byte; after a
        // short write the loop continues from where it stopped.
        const ssize_t written = ::write(file.handle(), data, static_cast<size_t>(left));
        // A write interrupted by a signal is retried.
        if (written < 0 && errno == EINTR) continue;
        // A zero-byte write would loop forever, so it is reported as an I/O error.
        if (written <= 0) return QString::fromLocal8Bit(std::strerror(written < 0 ? errno : EIO));
        data += written;
        left -= written;
    }
    // Only a successful fsync counts the bytes as on disk; the empty text means success.
    if (::fsync(file.handle()) != 0) return QString::fromLocal8Bit(std::strerror(errno));
    return {};
#else
    // Here only Qt's flush is done, which hands the bytes to the system without waiting for the
    // disk.
    if (file.write(bytes) != bytes.size() || !file.flush()) return file.errorString();
    return {};
#endif
}

// With no default printer, every printout becomes a PDF, whatever the setting.
bool printsToPdf() { return settings().forcePdf || QPrinterInfo::defaultPrinter().isNull(); }

// Every PDF failure is thrown as a printer error that names the printout, the path and the reason.
[[noreturn]] void failPdf(const QString& name, const QString& path, const QString& reason) {
    throw Error(ErrorNumber::Printer, QStringLiteral("The printout \"%1\" was not saved as %2: %3. "
                                                     "Print it again once the cause is put right.")
                                          .arg(name, QDir::toNativeSeparators(path), reason));
}
void tellObserver(const QString& printoutName, const QString& admission, const QString& pdfFile) {
    // An unset observer is skipped.
    if (settings().observer) settings().observer(printoutName, admission, pdfFile);
}
} // namespace

// ---- Printout ----

Printout::Printout(QString name, std::unique_ptr<QPrinter> printer)
    : m_name(std::move(name)), m_printer(std::move(printer)) {}

Printout::Printout(QString name, QString pdfPath, bool replaceExisting)
    : m_name(std::move(name)), m_pdfPath(std::move(pdfPath)), m_replaceExisting(replaceExisting) {
    // The writer paints into this in-memory buffer; nothing touches the disk until writePdfFile.
    m_pdfBytes.open(QIODevice::WriteOnly);
    m_pdfWriter = std::make_unique<QPdfWriter>(&m_pdfBytes);
    m_pdfWriter->setTitle(m_name);
    // 1200 dots per inch.
    m_pdfWriter->setResolution(1200);
}

Printout::~Printout() {
    // A delivered printout, or one never painted on, needs no clean-up.
    if (m_delivered || !m_painter.isActive()) return;
    // The job is aborted before the painter ends, so the pages are not sent to the printer; a
    // PDF's pages stay in the buffer and are dropped with it.
    if (m_printer) m_printer->abort();
    m_painter.end();
}

QPagedPaintDevice& Printout::device() {
    // A printout made for a printer paints on it; otherwise on the PDF writer.
    if (m_printer) return *m_printer;
    return *m_pdfWriter;
}

QPainter& Printout::painter() {
    // Begun on the first call; later calls return the same active painter.
    if (!m_painter.isActive() && !m_painter.begin(&device()))
        throw Error(ErrorNumber::Printer, QStringLiteral("The printer cannot print \"%1\".").arg(m_name));
    return m_painter;
}

void Printout::deliver() {
    // Called for its side effect. If the device refuses, it throws before m_delivered is set.
    painter(); // a printout nothing was painted on still gives its blank page
    // Set before delivery, so the destructor neither aborts nor ends the painter again, even when
    // delivery throws.
    m_delivered = true;
    if (m_printer) deliverToPrinter();
    else writePdfFile();
}

void Printout::deliverToPrinter() {
    // Ending the painter sends the job; a failed end or the printer's error state both count as
    // refusal.
    const bool ended = m_painter.end();
    if (!ended || m_printer->printerState() == QPrinter::Error)
        throw Error(ErrorNumber::Printer,
                    QStringLiteral("The printer \"%1\" did not accept the printout \"%2\". Check the printer and print again.")
                        .arg(m_printer->printerName(), m_name));
}

// The pages are made in memory and written to a private file beside the target, which takes the
// target's name only once it is whole on disk: a failing disk leaves no half-written printout.
void Printout::writePdfFile() {
    // The pages are complete in memory only once the painter has ended.
    if (!m_painter.end()) failPdf(m_name, m_pdfPath, QStringLiteral("the pages could not be made"));
    const QFileInfo target(m_pdfPath);
    // Made in the target's own folder so the rename stays on one file system; the leading dot and
    // the suffix mark the file as unfinished.
    QTemporaryFile file(target.absoluteDir().filePath(QStringLiteral(".printout-XXXXXX.partial")));
    if (!file.open()) failPdf(m_name, m_pdfPath, file.errorString());
    const QString reason = writeWhole(file, m_pdfBytes.data());
    if (!reason.isEmpty()) failPdf(m_name, m_pdfPath, reason); // the temporary file removes itself
    // When replacement is asked for, the old file is removed first, because QFile::rename does not
    // overwrite.
    if (m_replaceExisting && target.exists() && !QFile::remove(m_pdfPath))
        failPdf(m_name, m_pdfPath, QStringLiteral("the earlier file cannot be replaced"));
    // Fails when a file of the target's name exists, so without replacement an existing file is
    // never overwritten.
    if (!QFile::rename(file.fileName(), m_pdfPath))
        failPdf(m_name, m_pdfPath, QStringLiteral("a file of that name appeared meanwhile"));
    // The temporary file is kept only after the rename succeeds; on every earlier failure
    // QTemporaryFile removes it.
    file.setAutoRemove(false);
}

// ---- PrintService ----

QString PrintService::uniquePdfPath(const QString& folder, const QString& printoutName, const QString& admission) {
    // A printout that belongs to no admission (a grid, say) leaves that part out.
    QStringList parts{safeFilePart(printoutName), safeFilePart(admission),
                      QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"))};
    // An empty name becomes "Printout"; an empty admission is then dropped by removeAll.
    if (parts.first().isEmpty()) parts.first() = QStringLiteral("Printout");
    parts.removeAll(QString());
    const QString stem = parts.join(u'-');
    // For example, name "Chart" and no admission give "Chart-<timestamp>.pdf".
    QString path = QDir(folder).filePath(stem + QStringLiteral(".pdf"));
    // Starts at 2, so the first clash becomes "<stem>-2.pdf", then "-3" and so on; a clash is a
    // file on disk or a path already written this run.
    for (int n = 2; QFileInfo::exists(path) || settings().written.contains(path); ++n)
        path = QDir(folder).filePath(QStringLiteral("%1-%2.pdf").arg(stem).arg(n));
    return path;
}

std::unique_ptr<Printout> PrintService::begin(const QString& printoutName, const QString& admission) {
    if (!printsToPdf()) {
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setDocName(printoutName);
        // A chosen paper is set on the printer. Otherwise the printer keeps its own, and that size
        // is remembered so that paper() can lay out later printouts on it.
        if (settings().paper.isValid()) printer->setPageSize(settings().paper);
        else settings().printerPaper = QPrinterInfo::defaultPrinter().defaultPageSize();
        // An empty PDF path tells the observer that the printout goes to a printer.
        tellObserver(printoutName, admission, QString());
        return std::make_unique<Printout>(printoutName, std::move(printer));
    }
    // Forgotten when printing to PDF, so paper() falls back to the locale's size.
    settings().printerPaper = QPageSize();
    const QString folder = pdfFolder();
    // A failure throws before any Printout exists.
    if (!MakePrivateFolder(folder))
        failPdf(printoutName, folder, QStringLiteral("the folder cannot be created"));
    auto printout = std::make_unique<Printout>(printoutName, uniquePdfPath(folder, printoutName, admission));
    // PDF pages are portrait, with no margins, on paper(); a printer's layout is left to the
    // caller.
    printout->device().setPageLayout(QPageLayout(paper(), QPageLayout::Portrait, QMarginsF()));
    tellObserver(printoutName, admission, printout->pdfPath());
    return printout;
}

void PrintService::finish(Printout& printout) {
    // A throw here skips both the record and the notice, so nothing is reported as saved.
    printout.deliver();
    // A printer printout ends here, with nothing recorded.
    if (printout.pdfPath().isEmpty()) return;
    settings().written << printout.pdfPath();
    // With a collector alive, the innermost one takes the entry; otherwise the user is told at
    // once.
    if (PrintoutNotices* notices = settings().notices)
        notices->m_written.append({printout.name(), printout.pdfPath()});
    else
        ShowNotice(savedAs(printout.name(), printout.pdfPath()));
}

// Pushes itself onto the chain of collectors and restores the previous one in the destructor, so
// collectors must end in the reverse order of their creation.
PrintoutNotices::PrintoutNotices() : m_outer(settings().notices) { settings().notices = this; }

PrintoutNotices::~PrintoutNotices() {
    settings().notices = m_outer;
    // One file gives the same notice as an uncollected printout; several give one listing; none
    // gives no notice.
    if (m_written.size() == 1) {
        ShowNotice(savedAs(m_written.first().first, m_written.first().second));
    } else if (!m_written.isEmpty()) {
        QStringList lines{QStringLiteral("The printouts were saved as PDF files:")};
        for (const auto& [name, path] : std::as_const(m_written))
            lines << QStringLiteral("\"%1\": %2").arg(name, QDir::toNativeSeparators(path));
        ShowNotice(lines.join(u'\n'));
    }
}

// Never asks the printing system, which a preview would otherwise load (megabytes of libraries
// and a query to the print server) only to learn the paper.
QPageSize PrintService::paper() {
    // Checked in order: the settings, then the last printer's size, then the locale; the printer
    // is not queried.
    if (settings().paper.isValid()) return settings().paper;
    if (settings().printerPaper.isValid()) return settings().printerPaper;
    return localePaper();
}

QPageSize PrintService::localePaper() {
#if defined(__GLIBC__)
    // The C library knows each locale's paper (LC_PAPER), in millimetres.
    if (locale_t locale = newlocale(LC_PAPER_MASK, "", locale_t(nullptr))) {
        // nl_langinfo_l returns these numbers packed into the pointer value, hence the casts.
        const auto width = static_cast<int>(reinterpret_cast<intptr_t>(nl_langinfo_l(_NL_PAPER_WIDTH, locale)));
        const auto height = static_cast<int>(reinterpret_cast<intptr_t>(nl_langinfo_l(_NL_PAPER_HEIGHT, locale)));
        freelocale(locale);
        // A zero or negative size falls through to the measurement system.
        if (width > 0 && height > 0) return paperOfSize(QSizeF(width, height));
    }
#endif
    const QLocale::MeasurementSystem system = QLocale::system().measurementSystem();
    // The US measurement system gives Letter; every other system gives A4.
    return QPageSize(system == QLocale::ImperialUSSystem ? QPageSize::Letter : QPageSize::A4);
}

QPageSize PrintService::paperOfSize(const QSizeF& millimetres) {
    // FuzzyMatch returns a size close to a standard one, for example 210 by 297 mm, as that
    // standard paper; the empty name lets Qt name a custom size.
    return QPageSize(millimetres, QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch);
}

void PrintService::setObserver(Observer observer) { settings().observer = std::move(observer); }
// The paths stay listed even if the files are removed later.
QStringList PrintService::writtenFiles() { return settings().written; }
void PrintService::setForcePdf(bool force) { settings().forcePdf = force; }
void PrintService::setPdfFolder(const QString& folder) { settings().folder = folder; }
void PrintService::setPaper(const QPageSize& paper) { settings().paper = paper; }
// Afterwards uniquePdfPath checks only the disk for clashes.
void PrintService::clearWrittenFiles() { settings().written.clear(); }

} // namespace ward
