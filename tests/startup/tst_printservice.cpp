// Where printouts go when there is no printer: a PDF per printout in the chosen folder, named so a
// nurse can find it again, never over an earlier one, private to its owner, announced to the user;
// and a printout the disk cannot hold is reported as failed, leaving no broken file behind.

#include "base/error.h"
#include "startup/messagebox.h"
#include "startup/printservice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>

using ward::PrintService;
using ward::Printout;

class TestPrintService : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void fileNames_data();
    void fileNames();
    void neverOverwritesAnEarlierPrintout();
    void printoutsArePrivate();
    void aFailedWriteIsReportedAndLeavesNoFile_data();
    void aFailedWriteIsReportedAndLeavesNoFile();
    void aRefusingPrinterIsReported();
    void paperOfSize_data();
    void paperOfSize();

private:
    QString print(const QString& name, const QString& admission);

    std::unique_ptr<QTemporaryDir> m_folder;
    QStringList m_notices;
};

void TestPrintService::init() {
    m_folder = std::make_unique<QTemporaryDir>();
    PrintService::setForcePdf(true);
    PrintService::setPdfFolder(m_folder->path());
    PrintService::clearWrittenFiles();
    m_notices.clear();
    ward::MessageBoxSeam::setNoticeSink([this](const QString& text) { m_notices << text; });
}

void TestPrintService::cleanup() {
    ward::MessageBoxSeam::reset();
    PrintService::setForcePdf(false);
    PrintService::setPdfFolder(QString());
}

QString TestPrintService::print(const QString& name, const QString& admission) {
    std::unique_ptr<Printout> printout = PrintService::begin(name, admission);
    printout->painter().drawText(100, 100, QStringLiteral("page"));
    PrintService::finish(*printout);
    return printout->pdfPath();
}

void TestPrintService::fileNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("admission");
    QTest::addColumn<QString>("stem"); // what comes before the time stamp
    QTest::newRow("printout of an admission") << u"Medical Examination Report"_qs << u"1200013"_qs
                                              << u"Medical_Examination_Report-1200013-"_qs;
    QTest::newRow("no admission leaves that part out") << u"Vitas Signs History."_qs << QString()
                                                       << u"Vitas_Signs_History.-"_qs;
    QTest::newRow("path characters cannot leave the folder") << u"../../etc/x"_qs << u"A/1"_qs
                                                             << u".._.._etc_x-A_1-"_qs;
    QTest::newRow("no name at all") << QString() << u"7"_qs << u"Printout-7-"_qs;
}

void TestPrintService::fileNames() {
    QFETCH(QString, name);
    QFETCH(QString, admission);
    QFETCH(QString, stem);
    const QString path = print(name, admission);
    const QFileInfo file(path);
    QCOMPARE(file.absolutePath(), QDir(m_folder->path()).absolutePath());
    QVERIFY2(QRegularExpression(u"^"_qs + QRegularExpression::escape(stem) + u"\\d{8}-\\d{6}\\.pdf$"_qs)
                 .match(file.fileName())
                 .hasMatch(),
             qPrintable(file.fileName()));
    QVERIFY(file.size() > 0);
    QCOMPARE(PrintService::writtenFiles(), QStringList{path});
    QCOMPARE(m_notices.size(), 1);
    QVERIFY(m_notices.first().contains(QDir::toNativeSeparators(path)));
}

void TestPrintService::neverOverwritesAnEarlierPrintout() {
    // A file already there under the name of this second's printout: the printout takes the next name.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const QString taken = PrintService::uniquePdfPath(m_folder->path(), u"Report"_qs, u"1"_qs);
        QFile earlier(taken);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("an earlier printout");
        earlier.close();

        const QString printed = print(u"Report"_qs, u"1"_qs);
        if (!QFileInfo(printed).fileName().startsWith(QFileInfo(taken).completeBaseName()))
            continue; // the clock moved on to the next second in between; try again
        QCOMPARE(printed, taken.chopped(4) + u"-2.pdf"_qs);
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        QCOMPARE(earlier.readAll(), QByteArray("an earlier printout"));
        return;
    }
    QFAIL("The clock moved on at every attempt");
}

void TestPrintService::printoutsArePrivate() {
    // The folder the printouts go to is made for them: it and each folder above it that is new.
    const QString folder = m_folder->filePath(u"ward/printouts"_qs);
    PrintService::setPdfFolder(folder);
    const auto modeOf = [](const QString& path) {
        struct stat status {};
        return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? static_cast<int>(status.st_mode & 0777) : -1;
    };
    QCOMPARE(modeOf(print(u"Report"_qs, u"1"_qs)), 0600);
    for (const QString& made : {folder, m_folder->filePath(u"ward"_qs)}) QCOMPARE(modeOf(made), 0700);
}

// A file system that is full or will not take a file that large.
enum class Refusal { FullTmpfs, FileSizeLimit };

void TestPrintService::aFailedWriteIsReportedAndLeavesNoFile_data() {
    QTest::addColumn<Refusal>("refusal");
    QTest::addColumn<QString>("reason");
    QTest::newRow("full file system") << Refusal::FullTmpfs << u"No space left on device"_qs;
    QTest::newRow("file larger than allowed") << Refusal::FileSizeLimit << u"File too large"_qs;
}

void TestPrintService::aFailedWriteIsReportedAndLeavesNoFile() {
    QFETCH(Refusal, refusal);
    QFETCH(QString, reason);
    const QString folder = m_folder->filePath(u"disk"_qs);
    QVERIFY(QDir().mkdir(folder));
    struct rlimit before {};
    getrlimit(RLIMIT_FSIZE, &before);
    const auto restore = qScopeGuard([&] {
        setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, SIG_DFL);
        if (refusal == Refusal::FullTmpfs) umount(folder.toLocal8Bit().constData());
    });
    if (refusal == Refusal::FullTmpfs) {
        if (mount("tmpfs", folder.toLocal8Bit().constData(), "tmpfs", 0, "size=16k") != 0)
            QSKIP("A tmpfs cannot be mounted here (it needs root); the file-size row still shows the failure.");
    } else {
        std::signal(SIGXFSZ, SIG_IGN); // the write fails with an error instead of ending the process
        struct rlimit small = before;
        small.rlim_cur = 4096;
        QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
    }
    PrintService::setPdfFolder(folder);

    std::unique_ptr<Printout> printout = PrintService::begin(u"Vital Signs History"_qs, u"1200013"_qs);
    QPainter& painter = printout->painter();
    for (int page = 0; page < 20; ++page) { // far more than 16 kB
        if (page) printout->device().newPage();
        for (int line = 0; line < 60; ++line)
            painter.drawText(100, 200 + 150 * line, u"Reading %1 of page %2, with text enough to fill the page"_qs.arg(line).arg(page));
    }
    try {
        PrintService::finish(*printout);
        QFAIL("a printout the disk could not hold was reported as saved");
    } catch (const ward::Error& error) {
        QCOMPARE(error.number(), ward::ErrorNumber::Printer);
        QVERIFY2(error.description().contains(u"was not saved"_qs), qPrintable(error.description()));
        QVERIFY2(error.description().contains(reason), qPrintable(error.description()));
        QVERIFY2(error.description().contains(printout->pdfPath()), qPrintable(error.description()));
    }
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
    QCOMPARE(m_notices, QStringList());
    QCOMPARE(PrintService::writtenFiles(), QStringList());
}

void TestPrintService::aRefusingPrinterIsReported() {
    // A printer whose job Qt cannot start (here one that writes into a folder that is not there).
    auto printer = std::make_unique<QPrinter>();
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(m_folder->filePath(u"no-such-folder/job.pdf"_qs));
    Printout printout(u"Admission Record"_qs, std::move(printer));
    try {
        printout.painter();
        QFAIL("a printer that refused the job was used");
    } catch (const ward::Error& error) {
        QCOMPARE(error.number(), ward::ErrorNumber::Printer);
        QVERIFY(error.description().contains(u"Admission Record"_qs));
    }
}

void TestPrintService::paperOfSize_data() {
    QTest::addColumn<QSizeF>("millimetres"); // as the C library gives a locale's paper
    QTest::addColumn<QPageSize::PageSizeId>("paper");
    QTest::newRow("A4") << QSizeF(210, 297) << QPageSize::A4;
    QTest::newRow("US letter, rounded to whole millimetres") << QSizeF(216, 279) << QPageSize::Letter;
    QTest::newRow("US legal") << QSizeF(216, 356) << QPageSize::Legal;
    QTest::newRow("a paper of its own") << QSizeF(200, 300) << QPageSize::Custom;
}

void TestPrintService::paperOfSize() {
    QFETCH(QSizeF, millimetres);
    QFETCH(QPageSize::PageSizeId, paper);
    const QPageSize size = PrintService::paperOfSize(millimetres);
    QCOMPARE(size.id(), paper);
    if (paper == QPageSize::Custom) QCOMPARE(size.size(QPageSize::Millimeter), millimetres);
    // Without a printer or a chosen paper, printouts take the locale's.
    QCOMPARE(PrintService::paper(), PrintService::localePaper());
}

QTEST_MAIN(TestPrintService)
#include "tst_printservice.moc"
