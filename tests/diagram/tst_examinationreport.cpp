// The printed medical examination report: the page's items, sizes and positions, the picture, the
// missing-page messages and Save Print & Close, read back from the PDF the printing service writes.
#include "diagramfixture.h"
#include "diagramtestkit.h"
#include "datelocale.h"
#include "pdfpage.h"

#include "base/datetimetext.h"

#include "diagram/drawingsurface.h"
#include "diagram/picturestore.h"
#include "startup/printservice.h"

#include <QAbstractButton>
#include <QTemporaryDir>
#include <QLocale>
#include <QMessageBox>
#include <QtTest>

using namespace ward;
using namespace ward::diagram;
using namespace ward::diagram::test;
using ward::test::PdfPage;
using ward::test::PdfWord;
using ward::test::Backend;

namespace {
// The examination's date and time as a locale that shortens them by default writes them.
const ward::test::DateLocale kDates("en_US");
// A point is 1/72 inch and a twip 1/1440 inch, so the PDF's word boxes, which are in points, are
// multiplied by 20 to compare them with the page layout's twips.
constexpr double kTwipsPerPoint = 20.0;
// Letter paper is 8.5 inches wide, and 8.5 × 1440 gives 12240 twips; half of it less the margin is
// the printable centre used for centred items.
constexpr double kLetterWidthTwips = 12240.0;
// 360 twips is 18 points, the smallest margin pageFitsThePrintableArea expects on each side.
constexpr double kMarginTwips = 360.0; // a quarter inch of paper left free on every side
constexpr double kPositionTolerance = 40.0; // twips: glyph side bearings and rounding
// The header's date line and the valid reading AddReadings stores at this moment both use this
// time, so the page's date text can be built from it with DateTimeText.
const QDateTime kExamined(QDate(2026, 12, 1), QTime(8, 30, 0));
// Compared whole with the question Save Print & Close asks between its two pages.
const QString kNextPageQuestion = QStringLiteral("Click OK to print next page. Click CANCEL to cancel printing.");

// Goes through a real left mouse click on the named button, so the button's own click handling
// runs as it does for a user.
void Click(frmAnatomicalDiagram& window, const QString& name) {
    QTest::mouseClick(&window.button(name), Qt::LeftButton);
}

// The vital signs: a reading set aside, the first valid one, and a later valid one.
void AddReadings(DiagramFixture& fixture) {
    // The reading an hour before the examination, with its own last field; the header lines in
    // pageItems expect none of its values.
    fixture.addVitalSigns(kExamined.addSecs(-3600), QStringLiteral("90/60"), QStringLiteral("130"), QStringLiteral("30"), 5);
    // This reading's 120/80, 88 and 20 are the values pageItems and headerOnEachBackend expect
    // after BP:, HR: and RR:.
    fixture.addVitalSigns(kExamined, QStringLiteral("120/80"), QStringLiteral("88"), QStringLiteral("20"), 0);
    // A later reading with a null last field; the header still shows the earlier valid reading at
    // kExamined, not this one.
    fixture.addVitalSigns(kExamined.addSecs(3600), QStringLiteral("140/90"), QStringLiteral("96"), QStringLiteral("24"), QVariant());
}

// The page renders at one pixel per point, and (300, 460) lies well inside 18..594 × 228..708, so
// this colour tells which stored picture a page carries.
QColor Middle(const QImage& page) { return page.pixelColor(300, 460); } // inside the picture's rectangle

// Each channel may differ by up to 29 levels, so blended edge pixels still match while green,
// blue, white and black stay clearly apart.
bool IsColor(const QColor& c, const QColor& expected) {
    return qAbs(c.red() - expected.red()) < 30 && qAbs(c.green() - expected.green()) < 30 &&
           qAbs(c.blue() - expected.blue()) < 30;
}
} // namespace

// QtTest runs these slots in the order they are declared. initTestCase prints one shared page into
// m_printed, which pageItems and pictureFillsItsRectangle then only read. Every other slot builds
// its own fixture, clears the printing service's file list and prints for itself.
class ExaminationReportTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void pageItems_data();
    void pageItems();
    void pictureFillsItsRectangle();
    void headerOnEachBackend_data() { ward::test::AddBackendRows(); }
    void headerOnEachBackend();
    void allegedCaseAsTheWindowShowsIt();
    void emptyVitalSignsPrintBareLabels();
    void pageFitsThePrintableArea_data();
    void pageFitsThePrintableArea();
    void longHeaderValuesWrapInTheirColumn();
    void printButtonStoresTheDrawingFirst();
    void missingPage_data();
    void missingPage();
    void savePrintClose_data();
    void savePrintClose();
    void aFailedStoreKeepsTheDrawing_data();
    void aFailedStoreKeepsTheDrawing();
    void theNoticeOutlivesTheWindow();

private:
    // Held for the whole run, so the folder named in XDG_RUNTIME_DIR exists until every slot has
    // finished.
    QTemporaryDir m_runtime;
    QString m_printed; // the front-and-back page of the standard patient, printed once
    // Keeps the standard patient's database alive after initTestCase returns, although the window
    // it opened is already gone.
    std::unique_ptr<DiagramFixture> m_fixture;
};

void ExaminationReportTest::initTestCase() {
    QVERIFY(m_runtime.isValid());
    // Set before any fixture or window exists, so every picture written during the run goes under
    // the temporary folder.
    qputenv("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit()); // the private picture folder goes here
    UseProgramFonts();
    PrintService::setPaper(QPageSize(QPageSize::Letter)); // the page items below are measured on letter paper

    m_fixture = std::make_unique<DiagramFixture>(Backend::SQLite);
    m_fixture->addPatientRecord();
    AddReadings(*m_fixture);
    // A 400 × 300 picture is stretched into the fixed 576 × 480 point rectangle, so
    // pictureFillsItsRectangle can test each corner of that rectangle for green.
    m_fixture->insertPicture(kFrontBackFile, EncodePicture(SolidPicture(QSize(400, 300), Qt::green), "bmp"));
    // Empties the service's list so that writtenFiles afterwards holds only what this one click
    // produced.
    PrintService::clearWrittenFiles();
    auto window = m_fixture->open();
    Click(*window, QStringLiteral("cmdPrintFrontBack"));
    // The print button leaves the window open; only Save Print & Close hides it.
    QVERIFY(window->isVisible());
    // The print must finish without a single message box.
    QCOMPARE(m_fixture->boxes.texts(), QStringList());
    QCOMPARE(PrintService::writtenFiles().size(), 1);
    m_printed = PrintService::writtenFiles().first();
    QCOMPARE(PdfPage::PageCount(m_printed), 1);
}

void ExaminationReportTest::pageItems_data() {
    // X and Y in twips from the printable area's corner; X -1: centred on the page; Y -1: the line
    // after the item before it. The picture is shrunk to the printable width (11520 of 12000
    // twips, so 9600 high), which brings the preparer's line up to 4200 + 9600 + 300.
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("size");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<QString>("lineAbove");
    // Built with the same DateTimeText call the page uses, so the expected line follows whatever
    // format that function gives kExamined.
    const QString exam = DateTimeText(kExamined);
    QTest::newRow("hospital name") << "Test General Hospital" << 20.0 << -1.0 << 1000.0 << QString();
    QTest::newRow("hospital address") << "1 Test Street, Testville" << 12.0 << -1.0 << 1400.0 << QString();
    QTest::newRow("title") << "MEDICAL EXAMINATION REPORT" << 14.0 << -1.0 << 1650.0 << QString();
    QTest::newRow("name") << "NAME: Dela Cruz, Juan Santos" << 10.0 << 500.0 << 2100.0 << QString();
    // BP's Y of -1 puts its top on the bottom of the NAME line: with NAME at 2100 twips and a
    // 10-point line about 230 twips high, BP starts near 2330, just above ADDRESS at 2400.
    QTest::newRow("BP") << "BP: 120/80" << 10.0 << 10000.0 << -1.0 << "NAME: Dela Cruz, Juan Santos";
    QTest::newRow("address") << "ADDRESS: 12 Mabini St San Roque, Calamba, Laguna" << 10.0 << 500.0 << 2400.0 << QString();
    // HR sits on the line just below ADDRESS, in the same right-hand column at 10000 twips as BP.
    QTest::newRow("HR") << "HR: 88" << 10.0 << 10000.0 << -1.0 << "ADDRESS: 12 Mabini St San Roque, Calamba, Laguna";
    QTest::newRow("alleged case") << "ALLEGED CASE: Fall from height" << 10.0 << 500.0 << 2700.0 << QString();
    QTest::newRow("RR") << "RR: 20" << 10.0 << 10000.0 << -1.0 << "ALLEGED CASE: Fall from height";
    QTest::newRow("examined") << "DATE & TIME OF EXAMINATION: " + exam << 10.0 << 500.0 << 3000.0 << QString();
    QTest::newRow("diagram heading") << "ANATOMICAL DIAGRAM" << 10.0 << -1.0 << 3500.0 << QString();
    QTest::newRow("medico-legal") << "(For Medico-Legal Injuries Only)" << 10.0 << -1.0 << 3800.0 << QString();
    // PREPARED BY and the preparer share one line at 14100 twips, at X 4000 and 8000.
    QTest::newRow("prepared by") << "PREPARED BY:" << 10.0 << 4000.0 << 14100.0 << QString();
    QTest::newRow("preparer") << "Nurse Test" << 10.0 << 8000.0 << 14100.0 << QString();
}

void ExaminationReportTest::pageItems() {
    QFETCH(QString, text);
    QFETCH(double, size);
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(QString, lineAbove);
    // The words are read from m_printed, the page initTestCase wrote once, so every row checks
    // that same page.
    const QList<PdfWord> words = PdfPage::Words(m_printed);
    // Find returns the box around the whole run of words only if the text appears there as one
    // line.
    const std::optional<QRectF> found = PdfPage::Find(words, text);
    QVERIFY2(found, qPrintable(QStringLiteral("not printed: ") + text));
    // Converts the box from page points to twips from the printable corner: for example 43 points
    // × 20 = 860 twips, less the 360-twip margin, gives 500, the X of the NAME column.
    const QRectF box(found->topLeft() * kTwipsPerPoint - QPointF(kMarginTwips, kMarginTwips),
                     found->size() * kTwipsPerPoint);

    // A line's box is as high as the font's line: about 1.15 times its size.
    const double ratio = box.height() / (size * kTwipsPerPoint);
    // For a 10-point row the expected height is about 230 twips, a ratio of 1.15; 1.05 and 1.25
    // bound it on either side.
    QVERIFY2(ratio > 1.05 && ratio < 1.25, qPrintable(QString::number(ratio)));

    // The expected centre is 12240 / 2 − 360 = 5760 twips from the printable corner, which is the
    // middle of the paper.
    if (x < 0) // centred: X = (W - T) / 2 + 1440 with W the page width less 2880
        QVERIFY2(qAbs(box.center().x() - (kLetterWidthTwips / 2 - kMarginTwips)) < kPositionTolerance,
                 qPrintable(QString::number(box.center().x())));
    else
        QVERIFY2(qAbs(box.left() - x) < kPositionTolerance, qPrintable(QString::number(box.left())));

    if (y < 0) {
        const std::optional<QRectF> above = PdfPage::Find(words, lineAbove);
        QVERIFY(above);
        // This check is done in points, so its tolerance of 1 point (20 twips) is tighter than
        // kPositionTolerance.
        QVERIFY2(qAbs(found->top() - above->bottom()) < 1.0, qPrintable(QString::number(found->top())));
    } else {
        QVERIFY2(qAbs(box.top() - y) < kPositionTolerance, qPrintable(QString::number(box.top())));
    }
}

void ExaminationReportTest::pictureFillsItsRectangle() {
    // 12000 x 10000 twips shrunk to the printable width, from (0, 4200) in the printable area:
    // points 18..594 across and 228..708 down.
    const QImage page = PdfPage::Render(m_printed);
    // Letter paper is 612 × 792 points, so at this size one pixel is one point and the coordinates
    // below are in points.
    QCOMPARE(page.size(), QSize(612, 792));
    // The four probe points sit 1–2 points inside each corner of the picture rectangle, and the
    // fifth is its middle.
    for (QPoint inside : {QPoint(19, 230), QPoint(592, 230), QPoint(19, 706), QPoint(592, 706), QPoint(300, 460)})
        QVERIFY2(IsColor(page.pixelColor(inside), Qt::green), qPrintable(page.pixelColor(inside).name()));
    // Each of these points lies 2–4 points outside one edge, so a picture drawn even slightly too
    // large would turn one of them green.
    for (QPoint outside : {QPoint(300, 224), QPoint(300, 712), QPoint(16, 460), QPoint(597, 460)})
        QVERIFY2(IsColor(page.pixelColor(outside), Qt::white), qPrintable(page.pixelColor(outside).name()));
}

void ExaminationReportTest::headerOnEachBackend() {
    // Each row added by AddBackendRows runs this test again on a different database backend.
    WARD_FETCH_BACKEND(backend);
    DiagramFixture fixture(backend);
    fixture.addPatientRecord();
    AddReadings(fixture);
    fixture.insertPicture(kSideFile, EncodePicture(SolidPicture(QSize(40, 30), Qt::blue), "bmp"));
    PrintService::clearWrittenFiles();
    auto window = fixture.open();
    Click(*window, QStringLiteral("cmdPrintSide"));
    QCOMPARE(fixture.boxes.texts(), QStringList());
    QCOMPARE(PrintService::writtenFiles().size(), 1);
    const QList<PdfWord> words = PdfPage::Words(PrintService::writtenFiles().first());
    const QString exam = DateTimeText(kExamined);
    // Each header line must be found whole on the side-view page, so the label and its value were
    // printed together on one line.
    for (const QString& line : {QStringLiteral("NAME: Dela Cruz, Juan Santos"),
                                QStringLiteral("ADDRESS: 12 Mabini St San Roque, Calamba, Laguna"),
                                QStringLiteral("ALLEGED CASE: Fall from height"), QStringLiteral("BP: 120/80"),
                                QStringLiteral("HR: 88"), QStringLiteral("RR: 20"),
                                QStringLiteral("DATE & TIME OF EXAMINATION: ") + exam})
        QVERIFY2(PdfPage::Find(words, line), qPrintable(line));
}

// Without a patient-history row the window shows the admission's own diagnosis; so does the page.
void ExaminationReportTest::allegedCaseAsTheWindowShowsIt() {
    DiagramFixture fixture(Backend::SQLite);
    fixture.addPatientRecord();
    // With no history row left, the only diagnosis the program can find is the admission's own,
    // which is set on the next line.
    fixture.hospital.exec(QStringLiteral("delete from Patient_Data.tbPatientHistory"));
    fixture.hospital.exec(QStringLiteral("update Patient_Data.tbPatient set AdmDiagnosis = 'Dog bite, left leg'"));
    AddReadings(fixture);
    fixture.insertPicture(kSideFile, EncodePicture(SolidPicture(QSize(40, 30), Qt::blue), "bmp"));
    PrintService::clearWrittenFiles();
    auto window = fixture.open();
    Click(*window, QStringLiteral("cmdPrintSide"));
    QCOMPARE(PrintService::writtenFiles().size(), 1);
    const QList<PdfWord> words = PdfPage::Words(PrintService::writtenFiles().first());
    // On failure this prints the page's words in reading order, to show which case was printed
    // instead.
    QVERIFY2(PdfPage::Find(words, QStringLiteral("ALLEGED CASE: Dog bite, left leg")), qPrintable(PdfPage::ReadingOrder(words)));
}

void ExaminationReportTest::emptyVitalSignsPrintBareLabels() {
    DiagramFixture fixture(Backend::SQLite);
    fixture.addPatientRecord();
    // A valid reading (last field 0, as in AddReadings) whose three values are empty strings.
    fixture.addVitalSigns(kExamined, QString(), QString(), QString(), 0);
    fixture.insertPicture(kSideFile, EncodePicture(SolidPicture(QSize(40, 30), Qt::blue), "bmp"));
    PrintService::clearWrittenFiles();
    auto window = fixture.open();
    Click(*window, QStringLiteral("cmdPrintSide"));
    QCOMPARE(PrintService::writtenFiles().size(), 1);
    const QList<PdfWord> words = PdfPage::Words(PrintService::writtenFiles().first());
    for (const char* label : {"BP:", "HR:", "RR:"}) {
        const std::optional<QRectF> found = PdfPage::Find(words, QLatin1String(label));
        QVERIFY2(found, label);
        // 450 points is left of the vital-signs column, which starts at 10000 + 360 twips = 518
        // points. Any other word there whose top is within 2 points of the label would be a value
        // printed after it.
        for (const PdfWord& word : words) // nothing else on that line of the page's right side
            if (word.text != QLatin1String(label) && word.box.left() > 450)
                QVERIFY(qAbs(word.box.top() - found->top()) > 2);
    }
}

void ExaminationReportTest::pageFitsThePrintableArea_data() {
    // The margins the printer cannot print on, in points (none for a PDF file), and a heading of
    // ordinary or of long values.
    QTest::addColumn<QPageSize::PageSizeId>("paper");
    QTest::addColumn<QMarginsF>("printerMargins");
    QTest::addColumn<bool>("longValues");
    QTest::newRow("letter, PDF") << QPageSize::Letter << QMarginsF() << false;
    QTest::newRow("A4, PDF") << QPageSize::A4 << QMarginsF() << false;
    QTest::newRow("letter, PDF, long BP and case") << QPageSize::Letter << QMarginsF() << true;
    QTest::newRow("A4, PDF, long BP and case") << QPageSize::A4 << QMarginsF() << true;
    // 24 points is more than 18 on every side, so here the printer's margins set the printable
    // area.
    QTest::newRow("letter, printer keeps a third of an inch") << QPageSize::Letter << QMarginsF(24, 24, 24, 24) << true;
    // Expected margins are max(18, printer margin) on each side: (36, 12, 7, 30) becomes (36, 18,
    // 18, 30).
    QTest::newRow("A4, printer keeps uneven margins") << QPageSize::A4 << QMarginsF(36, 12, 7, 30) << true;
}

// Every line and the picture lie inside the printable area, which keeps at least a quarter inch
// of paper free on each side (more where the printer needs it), so the page prints whole on any
// printer, also from the PDF file.
void ExaminationReportTest::pageFitsThePrintableArea() {
    QFETCH(QPageSize::PageSizeId, paper);
    QFETCH(QMarginsF, printerMargins);
    QFETCH(bool, longValues);
    QTemporaryDir folder;
    Printout printout(QStringLiteral("Medical Examination Report"), folder.filePath(QStringLiteral("page.pdf")));
    // The printer margins are passed as both the margins and the layout's minimum margins, so the
    // page cannot use less than the printer needs.
    printout.device().setPageLayout(
        QPageLayout(QPageSize(paper), QPageLayout::Portrait, printerMargins, QPageLayout::Point, printerMargins));
    PrepareExaminationPage(printout.device());
    const QMarginsF margins = printout.device().pageLayout().margins(QPageLayout::Point);
    // PrepareExaminationPage must raise each margin to at least 18 points and keep any larger one
    // the printer asks for.
    QCOMPARE(margins, QMarginsF(std::max(18.0, printerMargins.left()), std::max(18.0, printerMargins.top()),
                                std::max(18.0, printerMargins.right()), std::max(18.0, printerMargins.bottom())));
    // Only the name and preparer are set here; every other header value keeps the default
    // ReportHeader gives it.
    ReportHeader header;
    header.strPatientName = QStringLiteral("Dela Cruz, Juan Santos");
    header.strPreparedBy = QStringLiteral("Nurse Test");
    if (longValues) {
        header.strBP = QStringLiteral("128/84 sitting, left arm; repeated after ten minutes 122/80 standing, right arm");
        header.strAllegedCase = QStringLiteral(
            "Multiple injuries from a motorcycle collision on the national highway: open fracture of the left tibia, "
            "lacerations of the scalp and both forearms, abrasions of the left flank and knee, contusion of the "
            "chest wall, suspected fracture of the right clavicle, and a possible closed head injury for observation");
    }
    // The 120 × 100 picture has proportions of 1.2, which is what the picture's check further on
    // expects to find on the page.
    PaintExaminationPage(printout, {QStringLiteral("Test General Hospital"), QStringLiteral("1 Test Street")}, header,
                         SolidPicture(QSize(120, 100), Qt::green));
    printout.deliver();

    const QSizeF page = QPageSize(paper).size(QPageSize::Point);
    // The printable rectangle in points; everything that follows is measured against it, not
    // against the paper.
    const QRectF printable(margins.left(), margins.top(), page.width() - margins.left() - margins.right(),
                           page.height() - margins.top() - margins.bottom());
    const QList<PdfWord> words = PdfPage::Words(printout.pdfPath());
    QCOMPARE(PdfPage::PageCount(printout.pdfPath()), 1);
    for (const PdfWord& word : words)
        QVERIFY2(printable.adjusted(-0.5, -0.5, 0.5, 0.5).contains(word.box),
                 qPrintable(QStringLiteral("%1 at %2,%3-%4,%5").arg(word.text).arg(word.box.left()).arg(word.box.top())
                                .arg(word.box.right()).arg(word.box.bottom())));
    if (longValues) {
        const QString printed = PdfPage::ReadingOrder(words);
        // These are the last words of the long BP and the long case, so finding them shows that
        // wrapping kept the end of each value.
        for (const QString& word : {QStringLiteral("right arm"), QStringLiteral("observation")})
            QVERIFY2(printed.contains(word), qPrintable(printed));
    }
    for (const QString& centred : {QStringLiteral("Test General Hospital"), QStringLiteral("MEDICAL EXAMINATION REPORT"),
                                   QStringLiteral("ANATOMICAL DIAGRAM")}) {
        const std::optional<QRectF> box = PdfPage::Find(words, centred);
        QVERIFY2(box, qPrintable(centred));
        // Centring is on the printable area, not the paper; with A4 margins of 36 and 18 the two
        // centres are 9 points apart.
        QVERIFY2(qAbs(box->center().x() - printable.center().x()) < 2, qPrintable(QString::number(box->center().x())));
    }
    const std::optional<QRectF> name = PdfPage::Find(words, QStringLiteral("NAME: Dela Cruz, Juan Santos"));
    QVERIFY(name);
    // NAME's expected left is printable.left() + 500 / 20 = 25 points, and its top is
    // printable.top() + 2100 / 20 = 105 points.
    QVERIFY2(qAbs(name->left() - (printable.left() + 500 / kTwipsPerPoint)) < 2, qPrintable(QString::number(name->left())));
    QVERIFY2(qAbs(name->top() - (printable.top() + 2100 / kTwipsPerPoint)) < 2, qPrintable(QString::number(name->top())));
    const std::optional<QRectF> preparer = PdfPage::Find(words, QStringLiteral("Nurse Test"));
    QVERIFY(preparer && printable.contains(*preparer));

    // The whole picture lies inside the printable area: green just inside its edges, never outside.
    const QImage rendered = PdfPage::Render(printout.pdfPath());
    QRect picture;
    // Grows a bounding rectangle over every green pixel, which gives the picture's extent in
    // points.
    for (int y = 0; y < rendered.height(); ++y)
        for (int x = 0; x < rendered.width(); ++x)
            if (IsColor(rendered.pixelColor(x, y), Qt::green)) picture |= QRect(x, y, 1, 1);
    QVERIFY(!picture.isEmpty());
    QVERIFY2(printable.adjusted(-1, -1, 1, 1).contains(QRectF(picture)), qPrintable(QStringLiteral("%1,%2 %3x%4")
                 .arg(picture.x()).arg(picture.y()).arg(picture.width()).arg(picture.height())));
    // The picture's width × 10 / height must come within 0.2 of 12, which is the 120 × 100 source,
    // so it was scaled without being stretched.
    QVERIFY(qAbs(picture.width() * 10.0 / picture.height() - 12.0) < 0.2); // its proportions kept
    // The picture must fall below the NAME line and above the preparer's line.
    QVERIFY(picture.top() > name->bottom());
    QVERIFY(preparer->top() > picture.bottom());
}

// A long name, address and case wrap within their column, left of the vital signs, and push
// what follows down; every word is printed.
void ExaminationReportTest::longHeaderValuesWrapInTheirColumn() {
    DiagramFixture fixture(Backend::SQLite);
    fixture.addPatientRecord();
    const QString lastName = QStringLiteral("Villanueva-Dela Cruz y Macapagal-Arroyo");
    const QString street = QStringLiteral("Unit 1203 Tower B Residences at Greenbelt, 5001 Esperanza Street corner Makati Avenue");
    const QString diagnosis = QStringLiteral("Multiple injuries from a motorcycle collision on the national highway: "
                                             "open fracture of the left tibia, lacerations of the scalp and both forearms");
    fixture.hospital.exec(QStringLiteral("update Patient_Data.tbMaster set LastName = :last, HouseStreet = :street"),
                          {{QStringLiteral(":last"), lastName}, {QStringLiteral(":street"), street}});
    fixture.hospital.exec(QStringLiteral("update Patient_Data.tbPatientHistory set AdmDiagnosis = :case"),
                          {{QStringLiteral(":case"), diagnosis}});
    AddReadings(fixture);
    fixture.insertPicture(kSideFile, EncodePicture(SolidPicture(QSize(40, 30), Qt::blue), "bmp"));
    PrintService::clearWrittenFiles();
    auto window = fixture.open();
    Click(*window, QStringLiteral("cmdPrintSide"));
    QCOMPARE(PrintService::writtenFiles().size(), 1);

    const QList<PdfWord> words = PdfPage::Words(PrintService::writtenFiles().first());
    QList<PdfWord> left; // the patient lines: everything left of the vital signs above the picture
    for (const PdfWord& word : words) {
        // No word may pass (12240 − 360) / 20 = 594 points, the right edge of the printable area.
        QVERIFY2(word.box.right() <= (kLetterWidthTwips - kMarginTwips) / kTwipsPerPoint, qPrintable(word.text));
        // Words that start below 82.5 points and left of (360 + 9900) / 20 = 513 points must end
        // before 518 points, where the vital-signs column begins.
        if (word.box.top() > 1650 / kTwipsPerPoint && word.box.left() < (kMarginTwips + 9900) / kTwipsPerPoint) {
            QVERIFY2(word.box.right() < (kMarginTwips + 10000) / kTwipsPerPoint, qPrintable(word.text));
            left << word;
        }
    }
    const QString printed = PdfPage::ReadingOrder(left);
    // ReadingOrder joins the wrapped lines again, so each long value must come back whole, exactly
    // as it was stored.
    for (const QString& value : {QStringLiteral("NAME: ") + lastName + QStringLiteral(", Juan Santos"),
                                 QStringLiteral("ADDRESS: ") + street + QStringLiteral(" San Roque, Calamba, Laguna"),
                                 QStringLiteral("ALLEGED CASE: ") + diagnosis})
        QVERIFY2(printed.contains(value), qPrintable(printed));
    // The long values push the lines after them down, so the patient lines must still read in
    // their usual order.
    QVERIFY(printed.indexOf(QStringLiteral("NAME:")) < printed.indexOf(QStringLiteral("ADDRESS:")));
    QVERIFY(printed.indexOf(QStringLiteral("ADDRESS:")) < printed.indexOf(QStringLiteral("ALLEGED CASE:")));
    QVERIFY(printed.indexOf(QStringLiteral("ALLEGED CASE:")) < printed.indexOf(QStringLiteral("DATE & TIME")));
    for (const QString& vital : {QStringLiteral("BP: 120/80"), QStringLiteral("HR: 88"), QStringLiteral("RR: 20")})
        QVERIFY2(PdfPage::Find(words, vital), qPrintable(vital));
    // Even with the wrapped lines, the page must still fit on a single sheet.
    QCOMPARE(PdfPage::PageCount(PrintService::writtenFiles().first()), 1);
}

void ExaminationReportTest::printButtonStoresTheDrawingFirst() {
    DiagramFixture fixture(Backend::SQLite);
    fixture.addPatientRecord();
    AddReadings(fixture);
    fixture.insertPicture(kFrontBackFile, EncodePicture(SolidPicture(QSize(1000, 752), Qt::green), "bmp"));
    PrintService::clearWrittenFiles();
    auto window = fixture.open();
    window->cmdDot_Click(7);
    // A horizontal stroke from x 440 to 560 at y 300, crossing column 500, which is checked next.
    Stroke(window->Picture1(), QPointF(440, 300), QPointF(560, 300));
    Click(*window, QStringLiteral("cmdPrintFrontBack"));

    // After the print button has run, the front-and-back picture no longer counts as changed, so
    // it was stored first.
    QVERIFY(!window->state().blnFBChanged);
    // The stored picture must hold 8 black pixels in column 500 between rows 290 and 310, so the
    // stroke reached the stored bytes.
    QCOMPARE(CountInColumn(QImage::fromData(fixture.storedBytes(kFrontBackFile)), 500, 290, 310, Qt::black), 8);
    QCOMPARE(PrintService::writtenFiles().size(), 1);
    // The stroke at y 300 of 752 lands at 228 + 300 * 480 / 752 points on the page.
    const QImage page = PdfPage::Render(PrintService::writtenFiles().first());
    // 228 + 300 × 480 / 752 ≈ 419.5 points, so the stroke covers pixel row 419, while row 440
    // below it is still green.
    QVERIFY(IsColor(page.pixelColor(300, 419), Qt::black));
    QVERIFY(IsColor(page.pixelColor(300, 440), Qt::green));
}

void ExaminationReportTest::missingPage_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<bool>("validReading");
    QTest::addColumn<bool>("cleared");
    QTest::addColumn<QString>("message");
    const QString front = QStringLiteral("Front or Back View doesn't exist.");
    const QString side = QStringLiteral("Side View doesn't exist.");
    // Each view is tried in three ways with nothing to print: its picture cleared in the window,
    // never stored, or only a reading that is not valid.
    QTest::newRow("front cleared") << "cmdPrintFrontBack" << true << true << true << front;
    QTest::newRow("front not stored") << "cmdPrintFrontBack" << false << true << false << front;
    QTest::newRow("front without valid reading") << "cmdPrintFrontBack" << true << false << false << front;
    QTest::newRow("side cleared") << "cmdPrintSide" << true << true << true << side;
    QTest::newRow("side not stored") << "cmdPrintSide" << false << true << false << side;
    QTest::newRow("side without valid reading") << "cmdPrintSide" << true << false << false << side;
}

void ExaminationReportTest::missingPage() {
    QFETCH(QString, button);
    QFETCH(bool, stored);
    QFETCH(bool, validReading);
    QFETCH(bool, cleared);
    QFETCH(QString, message);
    const bool onSide = button == QLatin1String("cmdPrintSide");
    const QString fileName = onSide ? kSideFile : kFrontBackFile;
    DiagramFixture fixture(Backend::SQLite);
    fixture.addPatientRecord();
    // A last field of 2 instead of 0 gives the "without valid reading" rows their reading, as the
    // row names say.
    fixture.addVitalSigns(kExamined, QStringLiteral("120/80"), QStringLiteral("88"), QStringLiteral("20"), validReading ? 0 : 2);
    if (stored) fixture.insertPicture(fileName, EncodePicture(SolidPicture(QSize(40, 30), Qt::blue), "bmp"));
    // Captured before the window opens, so clicking Clear and the print button can be shown to
    // leave the stored picture unchanged.
    const QByteArray before = fixture.storedBytes(fileName);
    PrintService::clearWrittenFiles();
    auto window = fixture.open();
    if (cleared) {
        // For side rows cmdSide_Click runs before Clear, and the test expects the side message
        // afterwards.
        if (onSide) window->cmdSide_Click();
        Click(*window, QStringLiteral("cmdClear"));
    }
    Click(*window, button);

    // Exactly one information box, titled Message and with the view's text, and no file written.
    QCOMPARE(fixture.boxes.boxes().size(), 1);
    const MessageBoxRequest& box = fixture.boxes.boxes().first();
    QCOMPARE(box.text, message);
    QCOMPARE(box.icon, MsgIcon::Information);
    QCOMPARE(box.title, QStringLiteral("Message"));
    QCOMPARE(PrintService::writtenFiles(), QStringList());
    QCOMPARE(fixture.storedBytes(fileName), before);
    QVERIFY(window->isVisible());
}

void ExaminationReportTest::savePrintClose_data() {
    QTest::addColumn<bool>("frontStored");
    QTest::addColumn<bool>("sideStored");
    QTest::addColumn<bool>("drawFront");
    QTest::addColumn<MsgAnswer>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QList<QColor>>("pages"); // the colour in the middle of each printed picture
    const QColor green(Qt::green), blue(Qt::blue), white(Qt::white);
    // Both pictures stored and OK answered: the front page (green) prints, then the side page
    // (blue).
    QTest::newRow("both, OK") << true << true << false << MsgAnswer::Ok << true << QList<QColor>{green, blue};
    // Cancel at the question stops after the first page, so only the front page prints.
    QTest::newRow("both, Cancel") << true << true << false << MsgAnswer::Cancel << true << QList<QColor>{green};
    QTest::newRow("only side") << false << true << false << MsgAnswer::Ok << false << QList<QColor>{blue};
    QTest::newRow("neither") << false << false << false << MsgAnswer::Ok << false << QList<QColor>{};
    // Nothing stored, but the stroke drawn on the front is stored and printed; the middle of that
    // page is white, not green.
    QTest::newRow("front drawn, not yet saved") << false << false << true << MsgAnswer::Ok << false << QList<QColor>{white};
}

void ExaminationReportTest::savePrintClose() {
    QFETCH(bool, frontStored);
    QFETCH(bool, sideStored);
    QFETCH(bool, drawFront);
    QFETCH(MsgAnswer, answer);
    QFETCH(bool, asked);
    QFETCH(QList<QColor>, pages);
    DiagramFixture fixture(Backend::SQLite);
    fixture.addPatientRecord();
    AddReadings(fixture);
    if (frontStored) fixture.insertPicture(kFrontBackFile, EncodePicture(SolidPicture(QSize(1000, 752), Qt::green), "bmp"));
    if (sideStored) fixture.insertPicture(kSideFile, EncodePicture(SolidPicture(QSize(1000, 752), Qt::blue), "bmp"));
    PrintService::clearWrittenFiles();
    auto window = fixture.open();
    // The stroke at y 20 lies far from the page middle tested through Middle, which stays the
    // canvas's own colour.
    if (drawFront) Stroke(window->Picture1(), QPointF(100, 20), QPointF(120, 20));
    // The next message box gets this answer, which only matters in the rows where the question is
    // asked.
    fixture.boxes.answerNext(answer);
    Click(*window, QStringLiteral("cmdSavePrintClose"));

    // Save Print & Close hides the window in every row, including the one where nothing was
    // printed.
    QVERIFY(!window->isVisible());
    // The question is asked only between two pages, so only when both pictures are stored.
    if (asked) {
        QCOMPARE(fixture.boxes.boxes().size(), 1);
        const MessageBoxRequest& box = fixture.boxes.boxes().first();
        QCOMPARE(box.text, kNextPageQuestion);
        QCOMPARE(box.buttons, MsgButtons::OkCancel);
        QCOMPARE(box.icon, MsgIcon::None);
        QCOMPARE(box.title, QStringLiteral("Anatomical Diagram Printing"));
    } else {
        QCOMPARE(fixture.boxes.texts(), QStringList());
    }
    const QStringList printed = PrintService::writtenFiles();
    QCOMPARE(printed.size(), pages.size());
    for (int i = 0; i < pages.size(); ++i)
        QVERIFY2(IsColor(Middle(PdfPage::Render(printed.at(i))), pages.at(i)), qPrintable(printed.at(i)));
    // One notice for the whole action, naming every file.
    QCOMPARE(fixture.boxes.notices().size(), printed.isEmpty() ? 0 : 1);
    for (const QString& file : printed)
        QVERIFY2(fixture.boxes.notices().first().contains(QDir::toNativeSeparators(file)), qPrintable(fixture.boxes.notices().first()));
    // The drawing must be stored as exactly one front-and-back row.
    if (drawFront) QCOMPARE(fixture.rowCount(kFrontBackFile), 1);
}

void ExaminationReportTest::aFailedStoreKeepsTheDrawing_data() {
    QTest::addColumn<QString>("button");
    QTest::newRow("print button") << "cmdPrintFrontBack";
    QTest::newRow("save print and close") << "cmdSavePrintClose";
}

void ExaminationReportTest::aFailedStoreKeepsTheDrawing() {
    QFETCH(QString, button);
    DiagramFixture fixture(Backend::SQLite);
    fixture.addPatientRecord();
    AddReadings(fixture);
    fixture.insertPicture(kFrontBackFile, EncodePicture(SolidPicture(QSize(1000, 752), Qt::green), "bmp"));
    const QByteArray stored = fixture.storedBytes(kFrontBackFile);
    // The trigger is created after the picture was inserted and fires only before an update, so
    // only the window's attempt to store the drawing aborts, with this message.
    fixture.hospital.exec(QStringLiteral("create trigger patient_files.refuse_picture before update on tbpatientimage "
                                         "begin select raise(abort, 'The records office has locked this picture.'); end"));
    PrintService::clearWrittenFiles();
    auto window = fixture.open();
    Stroke(window->Picture1(), QPointF(440, 300), QPointF(560, 300));
    // Kept so the test can show afterwards that the window's picture was neither reverted nor
    // altered.
    const QImage drawing = window->Picture1().image();
    Click(*window, button);

    // The store's error must reach the user in a box that contains the trigger's message.
    QCOMPARE(fixture.boxes.texts().size(), 1);
    QVERIFY(fixture.boxes.texts().first().contains(QStringLiteral("The records office has locked this picture.")));
    QCOMPARE(fixture.storedBytes(kFrontBackFile), stored);
    // The page shows the picture as stored; the new drawing stays on screen, unsaved, in an open window.
    QCOMPARE(PrintService::writtenFiles().size(), 1);
    QVERIFY(IsColor(Middle(PdfPage::Render(PrintService::writtenFiles().first())), Qt::green));
    // Even Save Print & Close leaves the window open when the store fails.
    QVERIFY(window->isVisible());
    QCOMPARE(window->Picture1().image(), drawing);
    // Both flags stay set, so the drawing still counts as changed and unsaved.
    QVERIFY(window->state().blnFBChanged && window->state().blnDirty);
}

// The real notice, not the recorded one: the diagram window goes, the notice stays.
void ExaminationReportTest::theNoticeOutlivesTheWindow() {
    DiagramFixture fixture(Backend::SQLite);
    fixture.addPatientRecord();
    AddReadings(fixture);
    fixture.insertPicture(kFrontBackFile, EncodePicture(SolidPicture(QSize(1000, 752), Qt::green), "bmp"));
    fixture.insertPicture(kSideFile, EncodePicture(SolidPicture(QSize(1000, 752), Qt::blue), "bmp"));
    PrintService::clearWrittenFiles();
    // Without a sink, notices are shown as real message boxes instead of being recorded in
    // fixture.boxes.
    MessageBoxSeam::setNoticeSink(nullptr);
    auto window = fixture.open();
    window->activateWindow();
    // Waits until the window is really active before clicking, so the notice is raised while that
    // window is still up.
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    Click(*window, QStringLiteral("cmdSavePrintClose"));
    QVERIFY(!window->isVisible());
    // Destroys the window. A notice that was its child widget would be destroyed with it, so the
    // search below only finds one that does not depend on it.
    window.reset();

    const QStringList printed = PrintService::writtenFiles();
    QCOMPARE(printed.size(), 2);
    QList<QMessageBox*> notices;
    // Only visible top-level QMessageBox widgets count as notices here.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) notices << box;
    QCOMPARE(notices.size(), 1);
    for (const QString& file : printed)
        QVERIFY2(notices.first()->text().contains(QDir::toNativeSeparators(file)), qPrintable(notices.first()->text()));
    // Closes the real box so that no message box is left open when the run ends.
    notices.first()->close();
}

// QTEST_MAIN creates the application object and runs the slots of ExaminationReportTest in the
// order they are declared.
QTEST_MAIN(ExaminationReportTest)
#include "tst_examinationreport.moc"
