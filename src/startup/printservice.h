#pragma once

#include <QPrinter>
#include <QString>
#include <QStringList>
#include <memory>

namespace ward {

// Every printout of the program asks here for its paint device: the system's default printer, or
// a PDF file in the user's documents folder when there is no printer or the settings ask for PDF.
// No printout silently disappears: a PDF's place is told to the user when the printout finishes.
class PrintService {
public:
    // A printer for one printout. `printoutName` and `admission` name the PDF file.
    static std::unique_ptr<QPrinter> begin(const QString& printoutName, const QString& admission);

    // Call once the painter on the printer has ended. Tells the user where a PDF went.
    static void finish(QPrinter& printer);

    // Every PDF written during this run, oldest first.
    static QStringList writtenFiles();

    // Settings and test overrides.
    static void setForcePdf(bool force);
    static void setPdfFolder(const QString& folder); // empty: the user's documents folder
    static void clearWrittenFiles();

    // A file name no earlier printout uses: <name>-<admission>-<yyyyMMdd-HHmmss>[-n].pdf
    static QString uniquePdfPath(const QString& folder, const QString& printoutName, const QString& admission);
};

} // namespace ward
