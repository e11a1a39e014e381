// Storing, replacing, deleting and loading the diagram's pictures, and leaving the window, on
// SQLite and PostgreSQL.
#include "diagramfixture.h"
#include "diagramtestkit.h"
#include "testseed.h"

#include "diagram/drawingsurface.h"
#include "diagram/picturestore.h"

#include "db/statement.h"
#include "db/transaction.h"

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QtTest>
#include <atomic>
#include <mutex>
#include <thread>

using namespace ward;
using namespace ward::diagram;
using namespace ward::diagram::test;
using ward::test::Backend;

namespace {
// The exact question text expected whenever leaving the window with unsaved changes.
const QString kQuestion = QStringLiteral("Do you want to save the changes before closing the application?");

// Draws a horizontal left-button stroke from x 440 to 560 on row y. Callers pass different rows
// (300, 500, 600) so a later stroke can be told apart from an earlier one.
void DrawOn(DrawingSurface& surface, int y = 300) { Stroke(surface, QPointF(440, y), QPointF(560, y)); }

// Ctrl+Z is sent to the window itself, not to a surface.
void Undo(frmAnatomicalDiagram& window) { QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier); }

void Click(frmAnatomicalDiagram& window, const QString& name) {
    QTest::mouseClick(&window.button(name), Qt::LeftButton);
}

// Decodes whatever format QImage recognises and normalises it to RGB32, so comparisons against the
// on-screen image ignore the storage format. Undecodable bytes give a null image.
QImage Decoded(const QByteArray& bytes) { return QImage::fromData(bytes).convertToFormat(QImage::Format_RGB32); }

} // namespace

// Slots with a _data partner run once per data row. Rows from AddBackendRows are read back with
// WARD_FETCH_BACKEND, and other tests build their own rows or fix SQLite.
class DiagramStorageTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void openingAndSavingWithoutDrawingWritesNothing_data() { ward::test::AddBackendRows(); }
    void openingAndSavingWithoutDrawingWritesNothing();
    void storeAddsThenUpdatesTheSameRow_data() { ward::test::AddBackendRows(); }
    void storeAddsThenUpdatesTheSameRow();
    void clearThenSaveDeletesOnlyThatView_data() { ward::test::AddBackendRows(); }
    void clearThenSaveDeletesOnlyThatView();
    void clearThenDrawThenSaveStores_data() { ward::test::AddBackendRows(); }
    void clearThenDrawThenSaveStores();
    void pendingTextIsNotStored_data() { ward::test::AddBackendRows(); }
    void pendingTextIsNotStored();
    void exitAnswers_data();
    void exitAnswers();
    void exitWithoutChangesAsksNothing();

    void damagedStoredPicture_data();
    void damagedStoredPicture();
    void pictureOfAnotherProgramLoads_data();
    void pictureOfAnotherProgramLoads();
    void storeFailureChangesNothing_data();
    void storeFailureChangesNothing();
    void aViewWhoseStoreFailedStaysUnsaved();
    void printingOneViewLeavesTheOtherUnsaved_data();
    void printingOneViewLeavesTheOtherUnsaved();
    void temporaryFilesDoNotOutliveTheStore();

    void undoBackToTheStoredPicture_data() { ward::test::AddBackendRows(); }
    void undoBackToTheStoredPicture();
    void viewChangedByAnotherWorkstation_data();
    void viewChangedByAnotherWorkstation();
    void pictureReadWhileStoredElsewhereKeepsItsVersion();

private:
    // Lives for the whole run and serves as XDG_RUNTIME_DIR; temporaryFilesDoNotOutliveTheStore
    // checks that the window's strWinDrive lies inside it.
    QTemporaryDir m_runtime;
};

// The environment variable is set here, before any test opens a window, so every window places its
// folder inside m_runtime.
void DiagramStorageTest::initTestCase() {
    QVERIFY(m_runtime.isValid());
    qputenv("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit()); // the private picture folder goes here
    UseProgramFonts();
}

// Save with nothing drawn must neither add a picture row nor show any message box.
void DiagramStorageTest::openingAndSavingWithoutDrawingWritesNothing() {
    WARD_FETCH_BACKEND(backend);
    DiagramFixture fixture(backend);
    auto window = fixture.open();
    Click(*window, QStringLiteral("cmdSave"));
    QCOMPARE(fixture.hospital.count(QStringLiteral("select count(*) from patient_files.tbpatientimage")), 0);
    QCOMPARE(fixture.boxes.texts(), QStringList());
}

// The first session sits in its own block, so the window is destroyed before the stored row is
// inspected.
void DiagramStorageTest::storeAddsThenUpdatesTheSameRow() {
    WARD_FETCH_BACKEND(backend);
    DiagramFixture fixture(backend);
    QImage firstDrawing;
    {
        auto window = fixture.open();
        DrawOn(window->Picture1());
        firstDrawing = window->Picture1().image();
        Click(*window, QStringLiteral("cmdSave"));
        QVERIFY(window->state().blnStoreOK);
        QVERIFY(!window->state().blnFBChanged);
        QVERIFY(!window->state().blnDirty);
    }
    QCOMPARE(fixture.boxes.texts(), QStringList());
    QCOMPARE(fixture.rowCount(kFrontBackFile), 1);
    QCOMPARE(fixture.rowCount(kSideFile), 0);
    const struct {
        const char* column;
        const char* value;
    } expected[] = {{"HospNum", "H-7"},      {"DoctorID", "N1001"}, {"FileType", "image/jpg"},
                    {"FileSize", "100"},     {"imgnote", "Photo"},  {"FileName", "ER_frontback"}};
    for (const auto& [column, value] : expected)
        QCOMPARE(fixture.storedText(QLatin1String(column), kFrontBackFile), QLatin1String(value));
    QVERIFY(!fixture.storedText(QStringLiteral("TransDate"), kFrontBackFile).isEmpty());

    const QByteArray bytes = fixture.storedBytes(kFrontBackFile);
    QVERIFY(bytes.startsWith("BM"));
    // A BMP file header is 14 bytes, and the bits-per-pixel field sits 14 bytes into the info
    // header, at file offset 28. The value 24 means 24-bit pixels with no alpha.
    QCOMPARE(quint8(bytes.at(28)), quint8(24)); // bits per pixel
    QCOMPARE(Decoded(bytes), firstDrawing.convertToFormat(QImage::Format_RGB32));

    // Someone else opens it later, sees the stored drawing, draws more and saves: the same row changes.
    fixture.hospital.exec(QStringLiteral("update patient_files.tbpatientimage set TransDate = :old"),
                          {{QStringLiteral(":old"), fixture.hospital.connection().dialect().dateTimeValue(
                                                        QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)))}});
    const QString oldDate = fixture.storedText(QStringLiteral("TransDate"), kFrontBackFile);
    // Saving as D2002 must overwrite DoctorID in the same row rather than add a second row.
    fixture.signInAs(QStringLiteral("D2002"));
    auto window = fixture.open();
    QCOMPARE(window->Picture1().image().convertToFormat(QImage::Format_RGB32), firstDrawing.convertToFormat(QImage::Format_RGB32));
    DrawOn(window->Picture1(), 500);
    Click(*window, QStringLiteral("cmdSave"));
    QCOMPARE(fixture.rowCount(kFrontBackFile), 1);
    QCOMPARE(fixture.storedText(QStringLiteral("DoctorID"), kFrontBackFile), QStringLiteral("D2002"));
    QVERIFY(fixture.storedText(QStringLiteral("TransDate"), kFrontBackFile) != oldDate);
    QCOMPARE(Decoded(fixture.storedBytes(kFrontBackFile)), window->Picture1().image().convertToFormat(QImage::Format_RGB32));
}

// sideTemplate is the side view as it looks with nothing stored. Clearing and saving the side must
// delete only the side row and keep the front row.
void DiagramStorageTest::clearThenSaveDeletesOnlyThatView() {
    WARD_FETCH_BACKEND(backend);
    DiagramFixture fixture(backend);
    QImage sideTemplate;
    {
        auto window = fixture.open();
        sideTemplate = window->Picture2().image();
        DrawOn(window->Picture1());
        window->cmdSide_Click();
        DrawOn(window->Picture2());
        Click(*window, QStringLiteral("cmdSave"));
    }
    QCOMPARE(fixture.rowCount(kSideFile), 1);
    {
        auto window = fixture.open();
        QVERIFY(window->Picture2().image() != sideTemplate);
        window->cmdSide_Click();
        Click(*window, QStringLiteral("cmdClear"));
        Click(*window, QStringLiteral("cmdSave"));
        QCOMPARE(fixture.rowCount(kSideFile), 0);
        QCOMPARE(fixture.rowCount(kFrontBackFile), 1);
        // A second Save after the delete must leave the front row alone and show no message
        // (checked at 373).
        Click(*window, QStringLiteral("cmdSave")); // the delete again finds nothing
        QCOMPARE(fixture.rowCount(kFrontBackFile), 1);
    }
    auto window = fixture.open();
    QCOMPARE(window->Picture2().image(), sideTemplate);
    QCOMPARE(fixture.boxes.texts(), QStringList());
}

void DiagramStorageTest::clearThenDrawThenSaveStores() {
    WARD_FETCH_BACKEND(backend);
    DiagramFixture fixture(backend);
    {
        auto window = fixture.open();
        DrawOn(window->Picture1());
        Click(*window, QStringLiteral("cmdSave"));
    }
    auto window = fixture.open();
    Click(*window, QStringLiteral("cmdClear"));
    DrawOn(window->Picture1(), 600);
    Click(*window, QStringLiteral("cmdSave"));
    QCOMPARE(fixture.rowCount(kFrontBackFile), 1);
    QCOMPARE(Decoded(fixture.storedBytes(kFrontBackFile)), window->Picture1().image().convertToFormat(QImage::Format_RGB32));
    QCOMPARE(CountInColumn(Decoded(fixture.storedBytes(kFrontBackFile)), 500, 290, 310, Qt::black), 0);
}

// The text tool is started and the release places the insertion point. The typed word is still
// pending while lblActive shows, so the stored picture must equal the untouched view.
void DiagramStorageTest::pendingTextIsNotStored() {
    WARD_FETCH_BACKEND(backend);
    DiagramFixture fixture(backend);
    auto window = fixture.open();
    const QImage before = window->Picture1().image();
    window->btnText1_Click();
    Release(window->Picture1(), Qt::LeftButton, QPointF(450, 300));
    window->Picture1().setFocus();
    QTest::keyClicks(&window->Picture1(), QStringLiteral("Bruise"));
    QVERIFY(window->lblActive()->isVisible());
    Click(*window, QStringLiteral("cmdSave"));
    QCOMPARE(Decoded(fixture.storedBytes(kFrontBackFile)), before.convertToFormat(QImage::Format_RGB32));
}

// Six rows: each backend with each of Yes, No and Cancel.
void DiagramStorageTest::exitAnswers_data() {
    QTest::addColumn<Backend>("backend");
    QTest::addColumn<MsgAnswer>("answer");
    for (auto [name, backend] : {std::pair{"sqlite", Backend::SQLite}, std::pair{"postgresql", Backend::PostgreSQL}}) {
        QTest::addRow("%s yes", name) << backend << MsgAnswer::Yes;
        QTest::addRow("%s no", name) << backend << MsgAnswer::No;
        QTest::addRow("%s cancel", name) << backend << MsgAnswer::Cancel;
    }
}

// The side view is stored first, so the second session holds two pending changes: a new front
// drawing and a cleared side. Yes must apply both: delete the side row and store the front. No
// must write neither and reset the flags. Cancel must keep the window open with the drawing and
// all three flags set.
void DiagramStorageTest::exitAnswers() {
    WARD_FETCH_BACKEND(backend);
    QFETCH(MsgAnswer, answer);
    DiagramFixture fixture(backend);
    {
        auto window = fixture.open();
        window->cmdSide_Click();
        DrawOn(window->Picture2());
        Click(*window, QStringLiteral("cmdSave"));
    }
    const QByteArray storedSide = fixture.storedBytes(kSideFile);

    auto window = fixture.open();
    DrawOn(window->Picture1());
    const QImage drawing = window->Picture1().image();
    window->cmdSide_Click();
    Click(*window, QStringLiteral("cmdClear"));
    // The answer is queued before the click because the question is asked during cmdExit's
    // handling.
    fixture.boxes.answerNext(answer);
    Click(*window, QStringLiteral("cmdExit"));

    QCOMPARE(fixture.boxes.boxes().size(), 1);
    const MessageBoxRequest& box = fixture.boxes.boxes().first();
    QCOMPARE(box.text, kQuestion);
    QCOMPARE(box.buttons, MsgButtons::YesNoCancel);
    QCOMPARE(box.icon, MsgIcon::Question);
    QCOMPARE(box.title, QString());

    switch (answer) {
    case MsgAnswer::Yes:
        QVERIFY(!window->isVisible());
        QCOMPARE(fixture.rowCount(kSideFile), 0);
        QCOMPARE(Decoded(fixture.storedBytes(kFrontBackFile)), drawing.convertToFormat(QImage::Format_RGB32));
        break;
    case MsgAnswer::No:
        QVERIFY(!window->isVisible());
        QCOMPARE(fixture.rowCount(kFrontBackFile), 0);
        QCOMPARE(fixture.storedBytes(kSideFile), storedSide);
        QVERIFY(!window->state().blnDirty && !window->state().blnSideCleared);
        break;
    default:
        QVERIFY(window->isVisible());
        QCOMPARE(window->Picture1().image(), drawing);
        QVERIFY(window->state().blnDirty && window->state().blnSideCleared && window->state().blnFBChanged);
        QCOMPARE(fixture.rowCount(kFrontBackFile), 0);
        QCOMPARE(fixture.storedBytes(kSideFile), storedSide);
        break;
    }
}

// Only switching views, with nothing drawn, must close at once without a question.
void DiagramStorageTest::exitWithoutChangesAsksNothing() {
    DiagramFixture fixture(Backend::SQLite);
    auto window = fixture.open();
    window->cmdSide_Click();
    Click(*window, QStringLiteral("cmdExit"));
    QVERIFY(!window->isVisible());
    QCOMPARE(fixture.boxes.boxes().size(), 0);
}

// In a BMP, width and height sit at offsets 18 and 22 as 4-byte little-endian values. 200000 is
// written there as bytes 0x40, 0x0D, 0x03, 0x00. 54 bytes is the 14-byte file header plus the
// 40-byte info header, so the header-only row has no pixel data. The PNG row is a valid picture
// that is still expected to be refused.
void DiagramStorageTest::damagedStoredPicture_data() {
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray bitmap = EncodePicture(SolidPicture(QSize(200, 150), Qt::green), "bmp");
    const QByteArray jpeg = EncodePicture(SolidPicture(QSize(200, 150), Qt::green), "jpeg");
    QByteArray enormous = bitmap;
    const qint32 side = 200000; // 200000 x 200000 pixels claimed by a small file
    for (int at : {18, 22})
        for (int i = 0; i < 4; ++i) enormous[at + i] = char((side >> (8 * i)) & 0xFF);
    QTest::newRow("not a picture") << QByteArray("Patient consent form, page 1");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("bitmap cut short") << bitmap.left(bitmap.size() / 2);
    QTest::newRow("bitmap header only") << bitmap.left(54);
    QTest::newRow("jpeg cut short") << jpeg.left(jpeg.size() / 2);
    QTest::newRow("bitmap claiming enormous size") << enormous;
    QTest::newRow("png is not accepted") << EncodePicture(SolidPicture(QSize(20, 20), Qt::green), "png");
}

// frontTemplate comes from an open with no stored picture. Each damaged row must produce exactly
// one OK message carrying the program title, show the template, and leave the window clean.
void DiagramStorageTest::damagedStoredPicture() {
    QFETCH(QByteArray, bytes);
    DiagramFixture fixture(Backend::SQLite);
    QImage frontTemplate;
    {
        auto window = fixture.open();
        frontTemplate = window->Picture1().image();
    }
    fixture.insertPicture(kFrontBackFile, bytes);
    auto window = fixture.open();
    QCOMPARE(fixture.boxes.boxes().size(), 1);
    const MessageBoxRequest& box = fixture.boxes.boxes().first();
    QVERIFY2(box.text.startsWith(QStringLiteral("The stored picture cannot be shown")), qPrintable(box.text));
    QCOMPARE(box.title, kProgramTitle);
    QCOMPARE(box.buttons, MsgButtons::Ok);
    QCOMPARE(window->Picture1().image(), frontTemplate);
    QVERIFY(!window->state().blnDirty && !window->state().blnFBChanged);
}

void DiagramStorageTest::pictureOfAnotherProgramLoads_data() {
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<int>("padding"); // zero bytes some programs write after the picture
    QTest::newRow("bmp") << QByteArray("bmp") << 0;
    QTest::newRow("jpeg") << QByteArray("jpeg") << 0;
    // Ten thousand trailing zero bytes follow the JPEG's end.
    QTest::newRow("jpeg padded past a read of its end") << QByteArray("jpeg") << 10000;
}

// A 300x200 blue picture must load at its own size in the top left of a surface-sized image. The
// colour thresholds allow for lossy JPEG colours. The blank checks start 10 pixels beyond the
// picture's right and bottom edges.
void DiagramStorageTest::pictureOfAnotherProgramLoads() {
    QFETCH(QByteArray, format);
    QFETCH(int, padding);
    DiagramFixture fixture(Backend::SQLite);
    fixture.insertPicture(kSideFile, EncodePicture(SolidPicture(QSize(300, 200), Qt::blue), format.constData()) +
                                         QByteArray(padding, '\0'));
    auto window = fixture.open();
    QCOMPARE(fixture.boxes.texts(), QStringList());
    const QImage& image = window->Picture2().image();
    QCOMPARE(image.size(), window->Picture2().size());
    // Shown at its own size from the top left corner; the rest of the surface is empty.
    for (QPoint inside : {QPoint(5, 5), QPoint(150, 100), QPoint(294, 194)}) {
        const QColor c = image.pixelColor(inside);
        QVERIFY2(c.blue() > 230 && c.red() < 25 && c.green() < 25, qPrintable(c.name()));
    }
    QVERIFY(IsBlank(image, QRect(310, 0, 100, 100)));
    QVERIFY(IsBlank(image, QRect(0, 210, 100, 100)));
}

// The two rows break the save at different steps: writing the temporary file, or updating the
// database row.
void DiagramStorageTest::storeFailureChangesNothing_data() {
    QTest::addColumn<bool>("fileFails");
    QTest::newRow("temporary file cannot be written") << true;
    QTest::newRow("row cannot be written") << false;
}

// The first save stores a picture. The second drawing is then refused, and the test checks that
// the stored bytes and all unsaved flags survive.
void DiagramStorageTest::storeFailureChangesNothing() {
    QFETCH(bool, fileFails);
    DiagramFixture fixture(Backend::SQLite);
    {
        auto window = fixture.open();
        DrawOn(window->Picture1());
        Click(*window, QStringLiteral("cmdSave"));
    }
    const QByteArray stored = fixture.storedBytes(kFrontBackFile);
    auto window = fixture.open();
    DrawOn(window->Picture1(), 500);
    const QString temporaryFolder = QDir(window->state().strWinDrive).filePath(QStringLiteral("temp"));
    // Removes the blocking plain file when the test ends, however it ends.
    const auto restoreFolder = qScopeGuard([&] {
        if (QFileInfo(temporaryFolder).isFile()) QFile::remove(temporaryFolder);
    });
    if (fileFails) {
        // A plain file where the folder should be: nothing can be created in it.
        QVERIFY(QDir(temporaryFolder).removeRecursively());
        QFile blocker(temporaryFolder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    } else {
        // This SQLite trigger aborts every update of the table with a known message. The message
        // box is expected to pass that message through.
        fixture.hospital.exec(QStringLiteral("create trigger patient_files.refuse_picture before update on tbpatientimage "
                                             "begin select raise(abort, 'The records office has locked this picture.'); end"));
    }
    Click(*window, QStringLiteral("cmdSave"));

    QCOMPARE(fixture.boxes.texts().size(), 1);
    const MessageBoxRequest& box = fixture.boxes.boxes().first();
    QCOMPARE(box.title, kProgramTitle);
    if (fileFails)
        QVERIFY2(box.text.contains(temporaryFolder), qPrintable(box.text));
    else
        QVERIFY2(box.text.contains(QStringLiteral("The records office has locked this picture.")), qPrintable(box.text));
    QCOMPARE(fixture.storedBytes(kFrontBackFile), stored);
    QVERIFY(!window->state().blnStoreOK);
    QVERIFY(window->state().blnFBChanged);
    QVERIFY(window->state().blnDirty);
}

void DiagramStorageTest::aViewWhoseStoreFailedStaysUnsaved() {
    DiagramFixture fixture(Backend::SQLite);
    // The trigger refuses only inserts whose FileName is the front view's, so in one Save the side
    // succeeds and the front fails.
    fixture.hospital.exec(QStringLiteral("create trigger patient_files.refuse_front before insert on tbpatientimage "
                                         "when new.FileName = 'ER_frontback' "
                                         "begin select raise(abort, 'The front view was refused.'); end"));
    auto window = fixture.open();
    DrawOn(window->Picture1());
    window->cmdSide_Click();
    DrawOn(window->Picture2());
    Click(*window, QStringLiteral("cmdSave"));

    // The side view went in; the front view did not, and the window still knows it is unsaved.
    QCOMPARE(fixture.rowCount(kSideFile), 1);
    QCOMPARE(fixture.rowCount(kFrontBackFile), 0);
    QVERIFY(window->state().blnFBChanged);
    QVERIFY(!window->state().blnSideChanged);
    QVERIFY(window->state().blnDirty);

    // Leaving asks; Yes tries the front view again, fails again, and the drawing stays on screen.
    fixture.boxes.clear();
    fixture.boxes.answerNext(MsgAnswer::Yes);
    Click(*window, QStringLiteral("cmdExit"));
    QCOMPARE(fixture.boxes.texts().first(), kQuestion);
    QVERIFY(fixture.boxes.texts().last().contains(QStringLiteral("The front view was refused.")));
    QVERIFY(window->isVisible());
    QVERIFY(window->state().blnFBChanged);
}

// Each row names the print button, the view it stores, and the view it must leave unsaved.
void DiagramStorageTest::printingOneViewLeavesTheOtherUnsaved_data() {
    QTest::addColumn<QString>("printButton");
    QTest::addColumn<QString>("printedView");
    QTest::addColumn<QString>("otherView");
    QTest::newRow("front and back printed") << "cmdPrintFrontBack" << kFrontBackFile << kSideFile;
    QTest::newRow("side printed") << "cmdPrintSide" << kSideFile << kFrontBackFile;
}

void DiagramStorageTest::printingOneViewLeavesTheOtherUnsaved() {
    QFETCH(QString, printButton);
    QFETCH(QString, printedView);
    QFETCH(QString, otherView);
    DiagramFixture fixture(Backend::SQLite);
    auto window = fixture.open();
    DrawOn(window->Picture1());
    window->cmdSide_Click();
    DrawOn(window->Picture2());
    Click(*window, printButton); // stores its own view first, whether or not a page follows

    QCOMPARE(fixture.rowCount(printedView), 1);
    QCOMPARE(fixture.rowCount(otherView), 0);
    QVERIFY(window->state().blnDirty);

    // Leaving still asks, and Yes stores the other view's drawing.
    fixture.boxes.clear();
    fixture.boxes.answerNext(MsgAnswer::Yes);
    Click(*window, QStringLiteral("cmdExit"));
    QCOMPARE(fixture.boxes.texts().value(0), kQuestion);
    QVERIFY(!window->isVisible());
    QCOMPARE(fixture.rowCount(otherView), 1);
}

// After a store, the temp folder under strWinDrive must exist, grant no group or other
// permissions, and hold no files, hidden ones included.
void DiagramStorageTest::temporaryFilesDoNotOutliveTheStore() {
    DiagramFixture fixture(Backend::SQLite);
    auto window = fixture.open();
    DrawOn(window->Picture1());
    Click(*window, QStringLiteral("cmdSave"));
    QCOMPARE(fixture.rowCount(kFrontBackFile), 1);
    const QString base = window->state().strWinDrive;
    QVERIFY(base.startsWith(m_runtime.path()));
    const QFileInfo folder(QDir(base).filePath(QStringLiteral("temp")));
    QVERIFY(folder.isDir());
    QCOMPARE(folder.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther |
                                     QFile::ExeGroup | QFile::ExeOther),
             QFile::Permissions());
    QCOMPARE(QDir(folder.filePath()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// Undo must step back through one view's history at a time. A window undone all the way back to
// what is stored must leave without asking and without touching the rows or TransDate.
void DiagramStorageTest::undoBackToTheStoredPicture() {
    WARD_FETCH_BACKEND(backend);
    DiagramFixture fixture(backend);
    {
        auto window = fixture.open();
        DrawOn(window->Picture1());
        window->cmdSide_Click();
        DrawOn(window->Picture2());
        Click(*window, QStringLiteral("cmdSave"));
    }
    const QByteArray front = fixture.storedBytes(kFrontBackFile);
    const QByteArray side = fixture.storedBytes(kSideFile);
    const QString stamp = fixture.storedText(QStringLiteral("TransDate"), kFrontBackFile);

    {
        auto window = fixture.open();
        // The window is made active before the Ctrl+Z key clicks are sent to it.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        DrawOn(window->Picture1(), 500);
        window->cmdSide_Click();
        Click(*window, QStringLiteral("cmdClear"));
        DrawOn(window->Picture2(), 600);
        // The first undo removes the side stroke at 600 and leaves the side still cleared. The
        // second undo reverses the Clear, leaving the side unchanged. The front stroke is still
        // drawn, so the window stays dirty until the front undo at 687.
        Undo(*window);
        QVERIFY(window->state().blnSideCleared);
        Undo(*window);
        QVERIFY(!window->state().blnSideCleared && !window->state().blnSideChanged);
        QVERIFY(window->state().blnDirty); // the front view is still drawn on
        window->cmdFrontBack_Click();
        Undo(*window);
        QVERIFY(!window->state().blnDirty);
        Click(*window, QStringLiteral("cmdExit"));
        QVERIFY(!window->isVisible());
    }
    QCOMPARE(fixture.boxes.texts(), QStringList());
    QCOMPARE(fixture.storedBytes(kFrontBackFile), front);
    QCOMPARE(fixture.storedBytes(kSideFile), side);
    QCOMPARE(fixture.storedText(QStringLiteral("TransDate"), kFrontBackFile), stamp);

    // Undone past a save, the view differs from what is stored again, and Save puts the older picture back.
    auto window = fixture.open();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    DrawOn(window->Picture1(), 500);
    Click(*window, QStringLiteral("cmdSave"));
    QVERIFY(fixture.storedBytes(kFrontBackFile) != front);
    Undo(*window);
    QVERIFY(window->state().blnFBChanged && window->state().blnDirty);
    Click(*window, QStringLiteral("cmdSave"));
    QCOMPARE(Decoded(fixture.storedBytes(kFrontBackFile)), Decoded(front));
    QVERIFY(!window->state().blnDirty);
    QCOMPARE(fixture.boxes.texts(), QStringList());
}

namespace {
// Both enums travel through the data rows as int and are cast back in the test.
enum class Elsewhere { Stored, Removed };
enum class Mine { Drawn, Cleared };

// Nobody holds a write lock: another workstation can start writing at once (SQLite) and lock the
// view's row without waiting (PostgreSQL).
bool OthersCanWrite(DbConnection& other) {
    const bool sqlite = other.dialect().name() == QStringLiteral("sqlite");
    try {
        if (sqlite) Statement(other, QStringLiteral("PRAGMA busy_timeout = 50")).exec();
        Transaction writing(other); // rolled back when it goes
        Statement(other, QStringLiteral("select IDNum from patient_files.tbpatientimage where IDNum = :id") +
                             (sqlite ? QString() : QStringLiteral(" for update nowait")))
            .bind(QStringLiteral(":id"), kAdmission)
            .exec();
        return true;
    } catch (const Error&) {
        return false;
    }
}
} // namespace

// 26 rows: for each backend, four asked cases with three answers each, plus one unasked case with
// a single row named "no question".
void DiagramStorageTest::viewChangedByAnotherWorkstation_data() {
    QTest::addColumn<Backend>("backend");
    QTest::addColumn<bool>("storedAtOpen");
    QTest::addColumn<int>("elsewhere");
    QTest::addColumn<int>("mine");
    QTest::addColumn<MsgAnswer>("answer"); // Yes: keep theirs, No: save mine, Cancel: back to drawing
    QTest::addColumn<bool>("asked");
    const struct {
        const char* name;
        bool storedAtOpen;
        Elsewhere elsewhere;
        Mine mine;
        bool asked;
    } cases[] = {
        {"drawn, they stored", true, Elsewhere::Stored, Mine::Drawn, true},
        {"cleared, they stored", true, Elsewhere::Stored, Mine::Cleared, true},
        {"drawn, they removed", true, Elsewhere::Removed, Mine::Drawn, true},
        {"drawn on the outline, they stored first", false, Elsewhere::Stored, Mine::Drawn, true},
        {"cleared, they removed too", true, Elsewhere::Removed, Mine::Cleared, false},
    };
    for (auto [backendName, backend] : {std::pair{"sqlite", Backend::SQLite}, std::pair{"postgresql", Backend::PostgreSQL}})
        for (const auto& c : cases)
            for (auto [answerName, answer] : {std::pair{"keep theirs", MsgAnswer::Yes}, std::pair{"save mine", MsgAnswer::No},
                                              std::pair{"back to drawing", MsgAnswer::Cancel}}) {
                if (!c.asked && answer != MsgAnswer::Yes) continue;
                QTest::addRow("%s %s, %s", backendName, c.name, c.asked ? answerName : "no question")
                    << backend << c.storedAtOpen << int(c.elsewhere) << int(c.mine) << answer << c.asked;
            }
}

// After this window opens the front view, another connection with its own PictureStore changes it.
// It loads first, so its store or remove passes the version it actually read. An empty
// PictureVersion stands for nothing stored. This window's Save must then detect the conflict and
// ask.
void DiagramStorageTest::viewChangedByAnotherWorkstation() {
    WARD_FETCH_BACKEND(backend);
    QFETCH(bool, storedAtOpen);
    QFETCH(int, elsewhere);
    QFETCH(int, mine);
    QFETCH(MsgAnswer, answer);
    QFETCH(bool, asked);
    DiagramFixture fixture(backend);
    QImage outline;
    {
        auto window = fixture.open();
        outline = window->Picture1().image();
        if (storedAtOpen) {
            DrawOn(window->Picture1());
            Click(*window, QStringLiteral("cmdSave"));
        }
    }
    auto window = fixture.open();

    // Another workstation, on its own connection, changes the view after this window opened it.
    std::unique_ptr<DbConnection> other = fixture.hospital.openSecondConnection();
    QTemporaryDir otherFolder;
    PictureStore theirStore(*other, otherFolder.path());
    const std::optional<StoredPicture> theyRead = theirStore.load(kAdmission, kFrontBackFile);
    // With no stored picture, a default PictureVersion is passed.
    const PictureVersion theirVersion = theyRead ? theyRead->version : PictureVersion{};
    const QImage theirPicture = SolidPicture(window->Picture1().size(), Qt::green);
    if (Elsewhere(elsewhere) == Elsewhere::Stored)
        QVERIFY(theirStore.store(theirPicture, kFrontBackFile, {kAdmission, kHospitalNumber, QStringLiteral("D2002")}, theirVersion).written);
    else
        QVERIFY(theirStore.remove(kAdmission, kFrontBackFile, theirVersion, QStringLiteral("D2002")).written);
    const QByteArray theirs = fixture.storedBytes(kFrontBackFile);

    if (Mine(mine) == Mine::Drawn)
        DrawOn(window->Picture1(), 500);
    else
        Click(*window, QStringLiteral("cmdClear"));
    const QImage myView = window->Picture1().image();

    QList<MessageBoxRequest> questions;
    bool othersCouldWrite = false;
    // The responder also checks, while the question is showing, that another connection can still
    // lock the row. No write lock may be held across the question.
    MessageBoxSeam::setResponder([&](const MessageBoxRequest& box) {
        questions << box;
        othersCouldWrite = OthersCanWrite(*other);
        return answer;
    });
    Click(*window, QStringLiteral("cmdSave"));
    QVERIFY(window->isVisible());

    // When both sides removed the view there is nothing to resolve. Save must ask nothing and end
    // clean with no row.
    if (!asked) {
        QCOMPARE(questions.size(), 0);
        QCOMPARE(fixture.rowCount(kFrontBackFile), 0);
        QVERIFY(!window->state().blnDirty);
        return;
    }
    QCOMPARE(questions.size(), 1);
    const MessageBoxRequest& box = questions.first();
    QVERIFY2(box.text.contains(QStringLiteral("front and back view")), qPrintable(box.text));
    if (Elsewhere(elsewhere) == Elsewhere::Stored) QVERIFY2(box.text.contains(QStringLiteral("D2002")), qPrintable(box.text));
    QCOMPARE(box.buttons, MsgButtons::YesNoCancel);
    QCOMPARE(box.captions, (QStringList{"&Keep Theirs", "&Save Mine", "&Back to Drawing"}));
    QCOMPARE(box.defaultAnswer, std::optional<MsgAnswer>(MsgAnswer::Cancel));
    QVERIFY2(othersCouldWrite, "the question was asked while the database was locked");

    switch (answer) {
    case MsgAnswer::Yes:
        QCOMPARE(fixture.storedBytes(kFrontBackFile), theirs);
        // Keep Theirs must show their green picture, or the empty outline when they removed it.
        QVERIFY(window->Picture1().image() ==
                (Elsewhere(elsewhere) == Elsewhere::Stored ? theirPicture.convertToFormat(QImage::Format_RGB32) : outline));
        QVERIFY(!window->state().blnDirty);
        break;
    case MsgAnswer::No:
        if (Mine(mine) == Mine::Drawn) {
            QCOMPARE(Decoded(fixture.storedBytes(kFrontBackFile)), myView.convertToFormat(QImage::Format_RGB32));
            // Save Mine stores this window's drawing under the fixture's own signed-in doctor, or
            // deletes the row when this window cleared the view.
            QCOMPARE(fixture.storedText(QStringLiteral("DoctorID"), kFrontBackFile), QStringLiteral("N1001"));
        } else {
            QCOMPARE(fixture.rowCount(kFrontBackFile), 0);
        }
        QVERIFY(!window->state().blnDirty);
        break;
    default:
        // Back to Drawing must write nothing and keep the view dirty, with the cleared flag
        // matching what this window did.
        QCOMPARE(fixture.storedBytes(kFrontBackFile), theirs);
        QVERIFY(window->Picture1().image() == myView);
        QVERIFY(window->state().blnDirty);
        QCOMPARE(window->state().blnFBCleared, Mine(mine) == Mine::Cleared);
        break;
    }
}

// One workstation stores the view while another has it open for reading, round after round:
// every picture read comes with the version it was stored under, whole. A picture paired with
// another store's stamp would let the next save overwrite that store unasked. WARD_TEST_SEED
// replays a failing run.
void DiagramStorageTest::pictureReadWhileStoredElsewhereKeepsItsVersion() {
    // 1000x752 makes (500,376) the centre and (999,751) the last pixel, so each read is checked at
    // both corners and the middle.
    constexpr int kRounds = 30;
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::black};
    // The writer seeds with runSeed and the reader with runSeed + 1, so one seed replays both the
    // colour choices and the sleep lengths.
    const quint32 runSeed = ward::test::TestSeed();
    const QByteArray replay = "WARD_TEST_SEED=" + QByteArray::number(runSeed);
    DiagramFixture fixture(Backend::SQLite);
    const QSize size(1000, 752);
    std::mutex mutex;
    QStringList failures;
    // The mutex guards both the failures list and the opening of the second connections.
    const auto fail = [&](const QString& text) {
        std::lock_guard lock(mutex);
        failures << text;
    };
    QSemaphore storeNow;
    std::atomic<bool> reading = true;
    // Round 0 stores at once so the reader has something to load. Every later round waits up to
    // 100 ms for storeNow, which the reader releases at each observed load step, so stores land in
    // the middle of reads. The short wait lets the loop see `reading` turn false. Each store
    // passes the version from the previous store, and only this thread stores, so a refused write
    // shows a version mismatch.
    std::thread writer([&] {
        QRandomGenerator random(runSeed);
        QTemporaryDir folder;
        std::unique_ptr<DbConnection> connection;
        {
            std::lock_guard lock(mutex);
            connection = fixture.hospital.openSecondConnection();
        }
        connection->setCommandTimeout(60);
        PictureStore store(*connection, folder.path());
        PictureVersion shown;
        try {
            for (int round = 0; reading; ++round) {
                // The first store before any read; every later one while a read holds the picture.
                if (round > 0 && !storeNow.tryAcquire(1, 100)) continue;
                // The colour index is stored in storedBy as "D" plus the index. The reader maps
                // "D2" back to colours[2], which is blue.
                const int colour = int(random.bounded(4));
                const PictureWrite write = store.store(SolidPicture(size, colours[colour]), kFrontBackFile,
                                                       {kAdmission, kHospitalNumber, QStringLiteral("D%1").arg(colour)}, shown);
                if (!write.written) fail(QStringLiteral("store %1 found another version").arg(round));
                shown = write.current;
            }
        } catch (const Error& error) {
            fail(error.description());
        }
    });
    std::thread reader([&] {
        QRandomGenerator random(runSeed + 1);
        std::unique_ptr<DbConnection> connection;
        {
            std::lock_guard lock(mutex);
            connection = fixture.hospital.openSecondConnection();
        }
        connection->setCommandTimeout(60);
        // At each load step the hook releases the writer, then sleeps for up to 20 ms, so stores
        // overlap different parts of a read.
        PictureStore::observeLoadSteps([&](const char*) {
            storeNow.release();
            std::this_thread::sleep_for(std::chrono::microseconds(random.bounded(20000)));
        });
        PictureStore store(*connection, QString());
        try {
            for (int round = 0; round < kRounds;) {
                const std::optional<StoredPicture> read = store.load(kAdmission, kFrontBackFile);
                // A load that finds no picture does not count as a round; the reader keeps going
                // until 30 pictures have been read.
                if (!read) continue;
                ++round;
                const QColor expected = colours[read->version.storedBy.mid(1).toInt()];
                for (const QPoint at : {QPoint(0, 0), QPoint(500, 376), QPoint(999, 751)})
                    if (read->picture.pixelColor(at) != expected)
                        fail(QStringLiteral("read %1 stored by %2 shows %3 at %4,%5")
                                 .arg(round)
                                 .arg(read->version.storedBy, read->picture.pixelColor(at).name())
                                 .arg(at.x())
                                 .arg(at.y()));
            }
        } catch (const Error& error) {
            fail(error.description());
        }
        // The hook is cleared before `reading` turns false, so the writer stops getting releases
        // only once reading has ended.
        PictureStore::observeLoadSteps({});
        reading = false;
    });
    // The reader is joined first, because only its setting `reading` to false ends the writer's
    // loop.
    reader.join();
    writer.join();
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n') + u' ' + QString::fromLatin1(replay)));
}

QTEST_MAIN(DiagramStorageTest)
#include "tst_diagramstorage.moc"
