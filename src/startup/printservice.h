#pragma once

#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QPdfWriter;

namespace ward {

// One printout on its way to the system printer or to a PDF file. Set the page layout on
// `device()` first, then paint with `painter()`; PrintService::finish delivers it.
class Printout {
public:
    Printout(QString name, std::unique_ptr<QPrinter> printer); // to a printer
    // To a PDF file. Unless told to replace it, an existing file of that name is never touched.
    Printout(QString name, QString pdfPath, bool replaceExisting = false);
    // A printout that was never delivered is abandoned: the printer job is aborted, no file is written.
    ~Printout();
    Printout(const Printout&) = delete;
    Printout& operator=(const Printout&) = delete;

    const QString& name() const { return m_name; }
    QPagedPaintDevice& device();
    QPrinter* printer() { return m_printer.get(); } // null when the printout becomes a PDF file
    const QString& pdfPath() const { return m_pdfPath; } // empty for a printer

    // The painter on the device, begun at first use. Throws ward::Error when the device refuses.
    QPainter& painter();

    // Ends painting and hands the pages on: checks the printer's job, or writes the PDF file,
    // readable by its owner only. Throws ward::Error naming the reason; a PDF file that could not
    // be written whole is removed.
    void deliver();

private:
    void deliverToPrinter();
    void writePdfFile();

    QString m_name;
    std::unique_ptr<QPrinter> m_printer;
    QString m_pdfPath;
    bool m_replaceExisting = false;
    QBuffer m_pdfBytes;
    std::unique_ptr<QPdfWriter> m_pdfWriter;
    QPainter m_painter;
    bool m_delivered = false;
};

// Every printout of the program asks here for its paint device: the system's default printer, or
// a PDF file in the user's documents folder when there is no printer or the settings ask for PDF.
// No printout silently disappears: where a PDF went, or why it failed, is told to the user.
class PrintService {
public:
    // A printout on the paper of `paper()`. `printoutName` and `admission` name the PDF file.
    static std::unique_ptr<Printout> begin(const QString& printoutName, const QString& admission);

    // Delivers the printout and tells the user where a PDF went. Throws ward::Error when the
    // printer or the file system refuses it; nothing is then reported as saved.
    static void finish(Printout& printout);

    // The paper printouts are laid out for: the one chosen in the settings, else the default
    // printer's, else the one the workstation's locale uses. The printer's is known once a
    // printout went to it in this session (begin() asks it): a printout laid out before is to be
    // laid out again when begin() has changed this.
    static QPageSize paper();
    static QPageSize localePaper();
    // The standard paper of that size in millimetres, or a custom one.
    static QPageSize paperOfSize(const QSizeF& millimetres);

    // Told of every printout as it begins: which printout, which admission, the PDF file if any.
    using Observer = std::function<void(const QString& printoutName, const QString& admission, const QString& pdfFile)>;
    static void setObserver(Observer observer);

    // Every PDF written during this run, oldest first.
    static QStringList writtenFiles();

    // Settings and test overrides.
    static void setForcePdf(bool force);
    static void setPdfFolder(const QString& folder); // empty: the user's documents folder
    static void setPaper(const QPageSize& paper);     // invalid: the printer's or the locale's
    static void clearWrittenFiles();

    // A file name no earlier printout uses: <name>-<admission>-<yyyyMMdd-HHmmss>[-n].pdf
    static QString uniquePdfPath(const QString& folder, const QString& printoutName, const QString& admission);
};

// While one lives, the PDFs that printouts write are not told one by one: when it goes, one notice
// names every file written meanwhile. An action that prints several pages, and may close its
// window on the way, holds one for its whole length.
class PrintoutNotices {
public:
    PrintoutNotices();
    ~PrintoutNotices();
    PrintoutNotices(const PrintoutNotices&) = delete;
    PrintoutNotices& operator=(const PrintoutNotices&) = delete;

private:
    QList<std::pair<QString, QString>> m_written; // printout name, file
    PrintoutNotices* m_outer;
    friend class PrintService;
};

} // namespace ward
