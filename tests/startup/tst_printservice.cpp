// Where printouts go when there is no printer: a PDF per printout in the chosen folder, named so a
// nurse can find it again, never over an earlier one, and announced to the user.

#include "startup/messagebox.h"
#include "startup/printservice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using ward::PrintService;

class TestPrintService : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void fileNames_data();
    void fileNames();
    void neverOverwritesAnEarlierPrintout();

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
    std::unique_ptr<QPrinter> printer = PrintService::begin(name, admission);
    {
        QPainter painter(printer.get());
        painter.drawText(100, 100, QStringLiteral("page"));
    }
    PrintService::finish(*printer);
    return printer->outputFileName();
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

QTEST_MAIN(TestPrintService)
#include "tst_printservice.moc"
