// The diagram window without a database: layout, tools, drawing, dot sizes, text notes and flags.
#include "diagramtestkit.h"

#include "diagram/dotsizepanel.h"
#include "diagram/drawingsurface.h"
#include "diagram/frmanatomicaldiagram.h"
#include "startup/messagebox.h"
#include "startup/twips.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QtTest>
#include <memory>

using namespace ward;
using namespace ward::diagram;
using namespace ward::diagram::test;

Q_DECLARE_METATYPE(ward::diagram::DiagramTool)
Q_DECLARE_METATYPE(Qt::MouseButton)

namespace {
// Between the two figures of either outline nothing is drawn: strokes there land on white.
const QRect kOpenArea(430, 100, 140, 560);
// The three colours that pixels are compared against; kWhite is used to count pixels the stroke
// left untouched.
const QColor kRed(Qt::red);
const QColor kBlack(Qt::black);
const QColor kWhite(Qt::white);

// Selects a tool through the same handler its button calls, so data rows can name a tool without
// waiting out an access key's press. A DiagramTool value with no case here leaves the current tool
// as it was.
void ChooseTool(frmAnatomicalDiagram& window, DiagramTool tool) {
    switch (tool) {
    case DiagramTool::Pencil: window.btnPencil1_Click(); break;
    case DiagramTool::Line: window.btnLine_Click(); break;
    case DiagramTool::Text: window.btnText1_Click(); break;
    case DiagramTool::Eraser: window.btnEraser1_Click(); break;
    }
}

// Removes one trailing '|' that the blinking cursor may have appended, so label text compares the
// same in either blink phase: "AC|" gives "AC", and "AC" is returned unchanged.
QString WithoutCursor(QString caption) {
    if (caption.endsWith(u'|')) caption.chop(1);
    return caption;
}
} // namespace

// QtTest calls init before, and cleanup after, every test function and every data row. Each case
// therefore gets a new window with the pencil, width 2 and the front view shown.
class DiagramWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void opensWithBothTemplates();
    void opensCentredOnTheScreen();
    void accessKeys_data();
    void accessKeys();
    void escapeDoesNotDropTheDrawing();

    void pencilStroke_data();
    void pencilStroke();
    void clickWithoutMovementLeavesNoMark_data();
    void clickWithoutMovementLeavesNoMark();
    void strokeStartsAtLastPositionSeen();
    void eraserStaysWhiteWhenRedIsChosen();
    void lineIsDrawnOnlyOnLeftRelease_data();
    void lineIsDrawnOnlyOnLeftRelease();
    void clearPaintsTheTemplateOfTheShownViewOnly_data();
    void clearPaintsTheTemplateOfTheShownViewOnly();
    void everyReleaseMarksItsViewChanged_data();
    void everyReleaseMarksItsViewChanged();

    void dotSizePanel_data();
    void dotSizePanel();
    void dotSizeByMouse();

    void typedTextIsWrittenAtLabelPlusOne();
    void emptyLabelIsAbandoned();
    void keysWithoutPendingLabelAreIgnored();
    void pendingLabelCommitsToItsOwnView();
    void cursorBlinks();

    void undoAndRedoOnEachView_data();
    void undoAndRedoOnEachView();
    void undoKeepsAHundredStepsInLittleMemory();
    void storedPictureIsHeldOnceUntilDrawnOn();
    void pressedToolAndColour_data();
    void pressedToolAndColour();
    void titleNamesThePatient();

private:
    // Lives as long as the test object, so its path stays valid for every window created in init.
    QTemporaryDir m_runtime;
    // Recreated for each test function and data row, so no drawing, undo history or flag carries
    // over between cases.
    std::unique_ptr<frmAnatomicalDiagram> m_window;
    // Texts of the message boxes the responder answered, emptied at the start of each case.
    QStringList m_boxes;

    // Picture1 is the front-and-back surface, visible when the window opens; Picture2 is the side
    // view, hidden at first. opensWithBothTemplates checks this.
    DrawingSurface& front() { return m_window->Picture1(); }
    DrawingSurface& sideView() { return m_window->Picture2(); }
};

void DiagramWindowTest::initTestCase() {
    QVERIFY(m_runtime.isValid());
    // This has to run before any window is created, because init builds the window afterwards.
    qputenv("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit()); // the private picture folder goes here
    UseProgramFonts();
}

void DiagramWindowTest::init() {
    m_boxes.clear();
    // Answers every box without user input: a Yes/No/Cancel box gets Cancel and any other box gets
    // Ok. Each box's text is recorded first.
    MessageBoxSeam::setResponder([this](const MessageBoxRequest& box) {
        m_boxes << box.text;
        return box.buttons == MsgButtons::YesNoCancel ? MsgAnswer::Cancel : MsgAnswer::Ok;
    });
    m_window = std::make_unique<frmAnatomicalDiagram>();
    // Set before show, because the title is built from it when the window is shown.
    m_window->strIDNum = QStringLiteral("A-1");
    m_window->show();
    m_window->activateWindow(); // access keys reach the active window only
    // Fails the case here if the window never becomes active, rather than letting a later
    // access-key check fail for an unclear reason.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
}

void DiagramWindowTest::cleanup() {
    // The window is destroyed before the seam is reset, so any box raised while it closes is still
    // answered by this case's responder.
    m_window.reset();
    MessageBoxSeam::reset();
}

void DiagramWindowTest::opensWithBothTemplates() {
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Anatomical Diagram - Admission No. A-1"));
    QVERIFY(front().isVisible());
    QVERIFY(!sideView().isVisible());
    QCOMPARE(sideView().geometry(), front().geometry());
    // The hidden side view also has an image of the surface's own size, not just the visible front
    // view.
    for (DrawingSurface* surface : {&front(), &sideView()}) {
        QCOMPARE(surface->image().size(), surface->size());
        // The outline fills the surface: its figures reach into every quarter of the image.
        const QImage& image = surface->image();
        const int w = image.width(), h = image.height();
        // The quarters use integer halves. For w = 1001 they are 500 wide and cover columns 0 to
        // 999, so they can miss the last odd column or row.
        for (QRect quarter : {QRect(0, 0, w / 2, h / 2), QRect(w / 2, 0, w / 2, h / 2), QRect(0, h / 2, w / 2, h / 2),
                              QRect(w / 2, h / 2, w / 2, h / 2)})
            QVERIFY2(!IsBlank(image, quarter), "the outline does not fill the surface");
    }
    // The two views open with different templates.
    QVERIFY(front().image() != sideView().image());
    const DiagramState& state = m_window->state();
    QCOMPARE(state.strTool, DiagramTool::Pencil);
    QCOMPARE(state.intPenWidth, 2);
    QCOMPARE(state.dblFontSize, 10.25);
    // Index 1 matches the opening pen width 2 and text size 10.25, which are cell 1 in
    // dotSizePanel_data.
    QCOMPARE(m_window->FraOptDot().chosen(), 1);
    // A fresh window has nothing to store or delete on either view.
    QVERIFY(!state.blnDirty && !state.blnFBChanged && !state.blnSideChanged && !state.blnFBCleared && !state.blnSideCleared);
    QVERIFY(!m_window->Label1().isVisible());
}

void DiagramWindowTest::opensCentredOnTheScreen() {
    // The admission window sits in a corner; the diagram still opens in the middle of the screen.
    QWidget opener;
    // The opener sits at the top-left corner, so the test would catch a window centred on its
    // parent instead of on the screen.
    opener.setGeometry(0, 0, 300, 200);
    opener.show();
    // Declared after the opener, so it is destroyed first and leaves the opener's children before
    // the opener deletes them.
    frmAnatomicalDiagram window(&opener);
    window.show();
    const QPoint middle = window.screen()->availableGeometry().center();
    // A tolerance of one pixel allows for halving odd widths or heights when centring.
    QVERIFY2((window.frameGeometry().center() - middle).manhattanLength() <= 1,
             qPrintable(QStringLiteral("%1,%2").arg(window.frameGeometry().center().x()).arg(window.frameGeometry().center().y())));
}

void DiagramWindowTest::accessKeys_data() {
    // Each row gives an Alt key, the tool it should leave chosen, and whether the side view should
    // end up shown.
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<DiagramTool>("tool");
    QTest::addColumn<bool>("sideShown");
    QTest::newRow("Alt+E eraser") << Qt::Key_E << DiagramTool::Eraser << false;
    QTest::newRow("Alt+T text") << Qt::Key_T << DiagramTool::Text << false;
    QTest::newRow("Alt+W line") << Qt::Key_W << DiagramTool::Line << false;
    // Alt+L switches the view only, so the opening pencil stays chosen.
    QTest::newRow("Alt+L side view") << Qt::Key_L << DiagramTool::Pencil << true;
}

void DiagramWindowTest::accessKeys() {
    QFETCH(Qt::Key, key);
    QFETCH(DiagramTool, tool);
    QFETCH(bool, sideShown);
    // An access key clicks its button the way a mouse would, after the button's short press.
    QTest::keyClick(m_window.get(), key, Qt::AltModifier);
    // QTRY_COMPARE polls with the event loop running, giving the delayed click time to land.
    QTRY_COMPARE(m_window->state().strTool, tool);
    QTRY_COMPARE(sideView().isVisible(), sideShown);
    QCOMPARE(front().isVisible(), !sideShown);

    // The keys below run after every row. Alt+R picks red, Alt+D the pencil, and Alt+F the front
    // view. Alt+C then clears the view that is shown, which is the front, so blnFBCleared must be
    // set.
    QTest::keyClick(m_window.get(), Qt::Key_R, Qt::AltModifier);
    QTRY_COMPARE(m_window->state().lngColor, kRed);
    QTest::keyClick(m_window.get(), Qt::Key_D, Qt::AltModifier);
    QTRY_COMPARE(m_window->state().strTool, DiagramTool::Pencil);
    QTest::keyClick(m_window.get(), Qt::Key_F, Qt::AltModifier);
    QTRY_VERIFY(front().isVisible());
    QTest::keyClick(m_window.get(), Qt::Key_C, Qt::AltModifier);
    QTRY_VERIFY(m_window->state().blnFBCleared);
    // In a Qt button label, "&a" marks Alt+A as the access key and "&&" shows one literal
    // ampersand.
    QCOMPARE(m_window->button(QStringLiteral("cmdSavePrintClose")).text(), QStringLiteral("S&ave Print && Close"));
}

void DiagramWindowTest::escapeDoesNotDropTheDrawing() {
    // A stroke makes the drawing dirty; Escape must neither close the window nor discard that
    // state.
    Stroke(front(), kOpenArea.topLeft(), kOpenArea.center());
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    QVERIFY(m_window->isVisible());
    QVERIFY(m_window->state().blnDirty);
}

void DiagramWindowTest::pencilStroke_data() {
    QTest::addColumn<bool>("red");
    // A value of 0 means no key is pressed, and the width 2 the window opens with is expected.
    QTest::addColumn<int>("shortcut"); // 0: the size at start
    QTest::addColumn<int>("width");
    QTest::newRow("black, size at start") << false << 0 << 2;
    QTest::newRow("red, Alt+1") << true << 1 << 1;
    QTest::newRow("red, Alt+8") << true << 8 << 8;
    QTest::newRow("black, Alt+5") << false << 5 << 5;
}

void DiagramWindowTest::pencilStroke() {
    QFETCH(bool, red);
    QFETCH(int, shortcut);
    QFETCH(int, width);
    if (red) m_window->btnRed1_Click();
    if (shortcut) {
        // Qt::Key_0 to Qt::Key_9 are consecutive, so shortcut 5 gives Qt::Key_5.
        QTest::keyClick(m_window.get(), Qt::Key(Qt::Key_0 + shortcut), Qt::AltModifier);
        QTRY_COMPARE(m_window->state().intPenWidth, width);
    }
    const QColor color = red ? kRed : kBlack;
    // The open area must start white, so every coloured pixel found afterwards comes from this
    // stroke.
    QVERIFY(IsBlank(front().image(), kOpenArea));

    const int y = 300;
    Stroke(front(), QPointF(440, y), QPointF(560, y));
    const QImage& image = front().image();
    // A horizontal stroke at y = 300 crosses each column in a run as tall as the pen. With Alt+8,
    // each of the three columns holds exactly 8 pixels of the colour between y 288 and 312.
    for (int x : {450, 500, 550}) QCOMPARE(CountInColumn(image, x, y - 12, y + 12, color), width);
    // Nothing but the stroke changed.
    QCOMPARE(CountInColumn(image, 500, kOpenArea.top(), y - 12, kWhite), y - 12 - kOpenArea.top() + 1);
    // Nothing coloured from 6 pixels below the stroke's centre line downward.
    QVERIFY(IsBlank(image, QRect(440, y + 6, 120, 50)));
}

void DiagramWindowTest::clickWithoutMovementLeavesNoMark_data() {
    QTest::addColumn<DiagramTool>("tool");
    QTest::newRow("pencil") << DiagramTool::Pencil;
    QTest::newRow("eraser") << DiagramTool::Eraser;
}

void DiagramWindowTest::clickWithoutMovementLeavesNoMark() {
    QFETCH(DiagramTool, tool);
    // A dark spot first, so that an eraser mark would show as well.
    Stroke(front(), QPointF(480, 200), QPointF(520, 200));
    ChooseTool(*m_window, tool);
    const QImage before = front().image();
    const QPointF at(500, 400);
    // A move to the point, then a press and release there, with no movement in between. On white
    // at y = 400, a pencil dot would show.
    Move(front(), Qt::NoButton, at);
    Press(front(), Qt::LeftButton, at);
    Release(front(), Qt::LeftButton, at);
    Move(front(), Qt::NoButton, QPointF(500, 200));
    Press(front(), Qt::LeftButton, QPointF(500, 200));
    Release(front(), Qt::LeftButton, QPointF(500, 200));
    // Not a single pixel differs. The release still marks the front view as changed, as
    // everyReleaseMarksItsViewChanged requires of every release.
    QCOMPARE(ChangedArea(before, front().image()), QRect());
    QVERIFY(m_window->state().blnDirty);
    QVERIFY(m_window->state().blnFBChanged);
}

void DiagramWindowTest::strokeStartsAtLastPositionSeen() {
    // The press arrives at 470 without a move there: the stroke still begins where the pointer was last seen.
    Move(front(), Qt::NoButton, QPointF(450, 500));
    Press(front(), Qt::LeftButton, QPointF(470, 500));
    Move(front(), Qt::LeftButton, QPointF(550, 500));
    Release(front(), Qt::LeftButton, QPointF(550, 500));
    // Columns 455 and 465 lie left of the press at 470. A 2-pixel line there proves the stroke
    // began at 450, where the last plain move was seen.
    for (int x : {455, 465, 500, 545}) QCOMPARE(CountInColumn(front().image(), x, 490, 510, kBlack), 2);
    // Nothing is drawn left of 445, so the stroke does not reach back past its starting point at
    // 450.
    QVERIFY(IsBlank(front().image(), QRect(430, 490, 15, 20)));
}

void DiagramWindowTest::eraserStaysWhiteWhenRedIsChosen() {
    // Width 8 makes the later erasing pass easy to check against a thick band.
    QTest::keyClick(m_window.get(), Qt::Key_8, Qt::AltModifier);
    QTRY_COMPARE(m_window->state().intPenWidth, 8);
    Stroke(front(), QPointF(440, 300), QPointF(560, 300));
    QCOMPARE(CountInColumn(front().image(), 500, 290, 310, kBlack), 8);

    m_window->btnEraser1_Click();
    // Choosing red while the eraser is active changes the colour but keeps the eraser as the tool.
    m_window->btnRed1_Click();
    QCOMPARE(m_window->state().strTool, DiagramTool::Eraser);
    Stroke(front(), QPointF(440, 300), QPointF(560, 300));
    // The eraser pass over the same line leaves the whole 8-pixel band white, even though red is
    // chosen.
    QVERIFY(IsBlank(front().image(), QRect(450, 290, 100, 20)));

    // Back on the pencil, the red picked while erasing is used and the width is still 8.
    m_window->btnPencil1_Click();
    Stroke(front(), QPointF(440, 400), QPointF(560, 400));
    QCOMPARE(CountInColumn(front().image(), 500, 390, 410, kRed), 8);
}

void DiagramWindowTest::lineIsDrawnOnlyOnLeftRelease_data() {
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<bool>("drawn");
    QTest::newRow("left") << Qt::LeftButton << true;
    QTest::newRow("right") << Qt::RightButton << false;
}

void DiagramWindowTest::lineIsDrawnOnlyOnLeftRelease() {
    QFETCH(Qt::MouseButton, button);
    QFETCH(bool, drawn);
    m_window->btnRed1_Click();
    m_window->btnLine_Click();
    const QPointF from(440, 150), to(560, 600);
    const QImage before = front().image();

    Press(front(), button, from);
    // The rubber band appears on press, as a zero-length line from the press point to itself.
    QVERIFY(front().bandVisible());
    QCOMPARE(front().band(), QLineF(from, from));
    Move(front(), button, QPointF(500, 500));
    Move(front(), button, to);
    QCOMPARE(ChangedArea(before, front().image()), QRect()); // the band is never in the image
    // Only with the left button must the band follow the last move; with the right button the
    // band's end is not checked.
    if (drawn) QCOMPARE(front().band(), QLineF(from, to));
    Release(front(), button, to);

    const QRect changed = ChangedArea(before, front().image());
    if (drawn) {
        QVERIFY(!front().bandVisible());
        // The changed area must cover the inner box from (441, 152) to (558, 597) and fit inside
        // the box from (437, 147) to (562, 602). This leaves a few pixels for the pen's width
        // around the ends (440, 150) and (560, 600).
        QVERIFY(changed.contains(QRect(441, 152, 118, 446)));
        QVERIFY(QRect(437, 147, 126, 456).contains(changed));
        // (500, 375) is halfway between (440, 150) and (560, 600).
        QCOMPARE(front().image().pixelColor(500, 375), kRed); // the middle of the line
    } else {
        QCOMPARE(changed, QRect());
        QVERIFY(front().bandVisible()); // stays at the press point until the next press
    }
    // Both buttons mark the front view changed, because the release alone marks it.
    QVERIFY(m_window->state().blnFBChanged);
}

void DiagramWindowTest::clearPaintsTheTemplateOfTheShownViewOnly_data() {
    QTest::addColumn<bool>("clearSide");
    QTest::newRow("front and back") << false;
    QTest::newRow("side") << true;
}

void DiagramWindowTest::clearPaintsTheTemplateOfTheShownViewOnly() {
    QFETCH(bool, clearSide);
    // Both templates are captured before anything is drawn, so after Clear each view can be
    // compared with its own opening image.
    const QImage frontTemplate = front().image();
    const QImage sideTemplate = sideView().image();
    Stroke(front(), QPointF(440, 300), QPointF(560, 300));
    m_window->cmdSide_Click();
    Stroke(sideView(), QPointF(440, 300), QPointF(560, 300));
    // Clear acts on whichever view is shown: the side view after cmdSide, or the front again after
    // cmdFrontBack.
    if (!clearSide) m_window->cmdFrontBack_Click();
    const QImage frontDrawn = front().image();
    const QImage sideDrawn = sideView().image();

    // Clicking the button itself tests its connection to the handler, not only the handler.
    QTest::mouseClick(&m_window->button(QStringLiteral("cmdClear")), Qt::LeftButton);

    const DiagramState& state = m_window->state();
    QVERIFY(state.blnDirty);
    // Only the view that was shown returns to its template; the other keeps its stroke.
    QCOMPARE(front().image() == frontTemplate, !clearSide);
    QCOMPARE(front().image() == frontDrawn, clearSide);
    QCOMPARE(sideView().image() == sideTemplate, clearSide);
    QCOMPARE(sideView().image() == sideDrawn, !clearSide);
    // On the cleared view, the changed flag gives way to the cleared flag. The other view stays
    // marked as changed.
    QCOMPARE(state.blnFBCleared, !clearSide);
    QCOMPARE(state.blnFBChanged, clearSide);
    QCOMPARE(state.blnSideCleared, clearSide);
    QCOMPARE(state.blnSideChanged, !clearSide);
}

void DiagramWindowTest::everyReleaseMarksItsViewChanged_data() {
    QTest::addColumn<DiagramTool>("tool");
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<bool>("onSide");
    // Six rows for each view, twelve in all, mixing tools with left, right and middle buttons.
    for (bool onSide : {false, true}) {
        const char* view = onSide ? "side" : "front";
        QTest::addRow("%s pencil left", view) << DiagramTool::Pencil << Qt::LeftButton << onSide;
        QTest::addRow("%s pencil right", view) << DiagramTool::Pencil << Qt::RightButton << onSide;
        QTest::addRow("%s eraser left", view) << DiagramTool::Eraser << Qt::LeftButton << onSide;
        QTest::addRow("%s line left", view) << DiagramTool::Line << Qt::LeftButton << onSide;
        QTest::addRow("%s line middle", view) << DiagramTool::Line << Qt::MiddleButton << onSide;
        QTest::addRow("%s text left", view) << DiagramTool::Text << Qt::LeftButton << onSide;
    }
}

void DiagramWindowTest::everyReleaseMarksItsViewChanged() {
    QFETCH(DiagramTool, tool);
    QFETCH(Qt::MouseButton, button);
    QFETCH(bool, onSide);
    if (onSide) m_window->cmdSide_Click();
    // This sets the shown view's cleared flag first. The check below that no view is cleared shows
    // that a release replaces that mark with "changed".
    m_window->cmdClear_Click();
    // The label is shown by hand so the test can prove that any release hides it.
    m_window->Label1().show();
    ChooseTool(*m_window, tool);
    DrawingSurface& surface = onSide ? sideView() : front();

    // The press and release fall on the same point with no move between them.
    Press(surface, button, QPointF(500, 300));
    Release(surface, button, QPointF(500, 300));

    const DiagramState& state = m_window->state();
    QVERIFY(state.blnDirty);
    QCOMPARE(state.blnFBChanged, !onSide);
    QCOMPARE(state.blnSideChanged, onSide);
    QVERIFY(!state.blnFBCleared && !state.blnSideCleared);
    // Every release hides Label1, whatever the tool or button.
    QVERIFY(m_window->Label1().isHidden());
}

void DiagramWindowTest::dotSizePanel_data() {
    // A press at X, Y (twips within the panel), or the access key Alt+shortcut. Index -1: nothing changes.
    QTest::addColumn<int>("shortcut");
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("penWidth");
    QTest::addColumn<double>("textSize");
    QTest::addColumn<QPoint>("boxAt");
    // A cell's area in twips, with the pen width and text size that choosing it gives.
    struct Cell {
        QRect area;
        int pen;
        double text;
    };
    // Two rows of four cells. Columns start at 120 and step by 270, leaving 30-twip gaps. Top
    // cells are 240 twips tall and bottom cells 300.
    const Cell cells[] = {
        {QRect(120, 180, 240, 240), 1, 8.25},  {QRect(390, 180, 240, 240), 2, 10.25},
        {QRect(660, 180, 240, 240), 3, 12.25}, {QRect(930, 180, 240, 240), 4, 14.25},
        {QRect(120, 450, 240, 300), 5, 16.25}, {QRect(390, 450, 240, 300), 6, 18.25},
        {QRect(660, 450, 240, 300), 7, 20.25}, {QRect(930, 450, 240, 300), 8, 24.25},
    };
    for (int i = 0; i < 8; ++i) {
        const Cell& c = cells[i];
        const QPoint box = c.area.topLeft();
        // Each cell gets four rows: its access key, its top-left twip, its last twip, and the
        // first twip past its right edge. For cell 0 the last twip is (359, 419). The right edge
        // (360, 190) falls in the gap from 360 to 389, so it is expected to change nothing.
        QTest::addRow("Alt+%d", i + 1) << i + 1 << Qt::NoButton << 0 << 0 << i << c.pen << c.text << box;
        QTest::addRow("cell %d top left", i) << 0 << Qt::LeftButton << c.area.left() << c.area.top() << i << c.pen << c.text << box;
        QTest::addRow("cell %d last twip", i) << 0 << Qt::LeftButton << c.area.left() + c.area.width() - 1
                                              << c.area.top() + c.area.height() - 1 << i << c.pen << c.text << box;
        QTest::addRow("cell %d right edge", i) << 0 << Qt::LeftButton << c.area.left() + c.area.width() << c.area.top() + 10
                                               << -1 << 0 << 0.0 << QPoint();
    }
    // x = 370 lies between cell 0, which ends at 359, and cell 1, which starts at 390.
    QTest::newRow("gap between cells 0 and 1") << 0 << Qt::LeftButton << 370 << 300 << -1 << 0 << 0.0 << QPoint();
    // y = 430 lies between the top row, which ends at 419, and the bottom row, which starts at
    // 450.
    QTest::newRow("gap between the rows") << 0 << Qt::LeftButton << 500 << 430 << -1 << 0 << 0.0 << QPoint();
    QTest::newRow("left of the cells") << 0 << Qt::LeftButton << 60 << 300 << -1 << 0 << 0.0 << QPoint();
    // y = 750 is the first twip below the bottom row, which covers 450 to 749.
    QTest::newRow("below the cells") << 0 << Qt::LeftButton << 500 << 750 << -1 << 0 << 0.0 << QPoint();
    // Only the left button chooses a size; right and middle presses on a cell are ignored.
    QTest::newRow("right button on cell 6") << 0 << Qt::RightButton << 700 << 500 << -1 << 0 << 0.0 << QPoint();
    QTest::newRow("middle button on cell 0") << 0 << Qt::MiddleButton << 200 << 200 << -1 << 0 << 0.0 << QPoint();
}

void DiagramWindowTest::dotSizePanel() {
    QFETCH(int, shortcut);
    QFETCH(Qt::MouseButton, button);
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, index);
    QFETCH(int, penWidth);
    QFETCH(double, textSize);
    QFETCH(QPoint, boxAt);
    // Start from a size that differs from the one expected; a press that changes nothing keeps it.
    m_window->cmdDot_Click(index == 3 ? 0 : 3);
    // For rows that change nothing, the expected values become those of cell 3: index 3, pen 4,
    // text 14.25, box at (930, 180).
    if (index < 0) {
        index = 3;
        penWidth = 4;
        textSize = 14.25;
        boxAt = QPoint(930, 180);
    }
    if (shortcut) {
        // The button's text "&n" makes Alt+n its access key; button n − 1 belongs to shortcut n.
        QCOMPARE(m_window->cmdDot(shortcut - 1).text(), QStringLiteral("&%1").arg(shortcut));
        QTest::keyClick(m_window.get(), Qt::Key(Qt::Key_0 + shortcut), Qt::AltModifier);
        QTRY_COMPARE(m_window->state().intDotIndex, index); // after the button's short press
    } else {
        // The handler is called directly with twip coordinates, so this row tests the hit-testing
        // and not the pixel conversion.
        m_window->FraOptDot_MouseDown(button, x, y);
    }

    const DiagramState& state = m_window->state();
    QCOMPARE(state.intDotIndex, index);
    QCOMPARE(state.intPenWidth, penWidth);
    QCOMPARE(state.dblFontSize, textSize);
    // Both surfaces take the new width and font size, including the one that is hidden.
    for (DrawingSurface* surface : {&front(), &sideView()}) {
        QCOMPARE(surface->penWidth(), penWidth);
        QCOMPARE(surface->drawFont().pointSizeF(), textSize);
    }
    DotSizePanel& panel = m_window->FraOptDot();
    QCOMPARE(panel.chosen(), index);
    // The selection box sits at the chosen cell's top-left twip, converted to pixels.
    QCOMPARE(panel.boxRect().topLeft(), QPoint(ward::TwipsToPixels(boxAt.x()), ward::TwipsToPixels(boxAt.y())));
    // Only the chosen cell's preview is white.
    for (int i = 0; i < 8; ++i) QCOMPARE(panel.previewIsWhite(i), i == index);
    // A stroke shows the width; the rubber band takes it too.
    Stroke(front(), QPointF(440, 300), QPointF(560, 300));
    // The range 285 to 315 is wide enough to hold the widest pen, 8 pixels, around y = 300.
    QCOMPARE(CountInColumn(front().image(), 500, 285, 315, kBlack), penWidth);
}

void DiagramWindowTest::dotSizeByMouse() {
    DotSizePanel& panel = m_window->FraOptDot();
    // (780, 600) twips lies inside cell 6, which covers 660 to 899 and 450 to 749. The click is a
    // real mouse event at that point in pixels.
    const QPoint cell6(ward::TwipsToPixels(780), ward::TwipsToPixels(600));
    QTest::mouseClick(&panel, Qt::RightButton, Qt::NoModifier, cell6);
    // A right click leaves the opening index 1.
    QCOMPARE(m_window->state().intDotIndex, 1);
    QTest::mouseClick(&panel, Qt::LeftButton, Qt::NoModifier, cell6);
    QCOMPARE(m_window->state().intDotIndex, 6);
    QCOMPARE(m_window->state().intPenWidth, 7);
    QCOMPARE(m_window->state().dblFontSize, 20.25);
    // x = 375 twips falls in the gap between columns 0 and 1, so the index stays at 6.
    QTest::mouseClick(&panel, Qt::LeftButton, Qt::NoModifier, QPoint(ward::TwipsToPixels(375), cell6.y()));
    QCOMPARE(m_window->state().intDotIndex, 6);
}

void DiagramWindowTest::typedTextIsWrittenAtLabelPlusOne() {
    m_window->btnRed1_Click();
    m_window->btnText1_Click();
    const QPoint at(450, 300);
    // With the text tool, the click opens a pending label at the click point.
    Press(front(), Qt::LeftButton, at);
    Release(front(), Qt::LeftButton, at);
    QLabel* label = m_window->lblActive();
    QVERIFY(label);
    QVERIFY(label->isVisible());
    QCOMPARE(label->pos(), at);

    front().setFocus();
    // A, then B, then Backspace, then C leaves "AC". Return does not commit the note, and the
    // label stays pending.
    QTest::keyClick(&front(), 'A');
    QTest::keyClick(&front(), 'B');
    QTest::keyClick(&front(), Qt::Key_Backspace);
    QTest::keyClick(&front(), 'C');
    QTest::keyClick(&front(), Qt::Key_Return);
    QCOMPARE(WithoutCursor(label->text()), QStringLiteral("AC"));
    // The label uses the current text size, 10.25 from cell 1.
    QCOMPARE(label->font().pointSizeF(), 10.25);

    const QImage before = front().image();
    // The next click elsewhere commits the label. The pending label is cleared, the label widget
    // is hidden, and its text is painted into the image.
    Press(front(), Qt::LeftButton, QPoint(100, 100));
    Release(front(), Qt::LeftButton, QPoint(100, 100));
    QVERIFY(!m_window->lblActive());
    QVERIFY(label->isHidden());

    const QImage& after = front().image();
    const QRect changed = ChangedArea(before, after);
    QVERIFY(!changed.isEmpty());
    // The painted text starts one pixel right of the label's point. Up to two more pixels are
    // allowed for the first glyph's side bearing.
    QVERIFY2(changed.left() >= at.x() + 1 && changed.left() <= at.x() + 3, qPrintable(QString::number(changed.left())));
    QVERIFY2(changed.top() >= at.y() + 1 && changed.bottom() <= at.y() + 1 + QFontMetrics(front().drawFont()).height(),
             qPrintable(QString::number(changed.top())));
    const QFontMetrics metrics(front().drawFont());
    // The width lies between the advances of "A" and "AC", so both letters were drawn and nothing
    // more.
    QVERIFY(changed.width() <= metrics.horizontalAdvance(QStringLiteral("AC")));
    QVERIFY(changed.width() > metrics.horizontalAdvance(QStringLiteral("A")));
    int strongRed = 0;
    for (int y = changed.top(); y <= changed.bottom(); ++y)
        for (int x = changed.left(); x <= changed.right(); ++x) {
            const QColor c = after.pixelColor(x, y);
            // Red text smoothed onto white keeps green equal to blue, with red at least as high.
            QVERIFY(c.green() == c.blue() && c.red() >= c.green()); // shades of red over white only
            if (c.red() > 200 && c.green() < 100) ++strongRed;
        }
    // More than three strongly red pixels shows the text itself was drawn, not just its faint
    // edges.
    QVERIFY(strongRed > 3);
}

void DiagramWindowTest::emptyLabelIsAbandoned() {
    m_window->btnText1_Click();
    const QImage before = front().image();
    Press(front(), Qt::LeftButton, QPoint(450, 300));
    Release(front(), Qt::LeftButton, QPoint(450, 300));
    QLabel* first = m_window->lblActive();
    QVERIFY(first);
    // The timer handler, called by hand, shows the cursor in the label, which is then the only
    // content.
    m_window->Timer1_Timer(); // only the blinking cursor in it
    QCOMPARE(first->text(), QStringLiteral("|"));
    // A release with a pending label that holds only the cursor drops it and paints nothing.
    Release(front(), Qt::LeftButton, QPoint(500, 400));
    QVERIFY(!m_window->lblActive());
    QCOMPARE(ChangedArea(before, front().image()), QRect());

    // A release with no pending label opens a new one, so alternate releases open and close
    // labels.
    Release(front(), Qt::LeftButton, QPoint(500, 400));
    QVERIFY(m_window->lblActive());
    QVERIFY(m_window->lblActive() != first);
}

void DiagramWindowTest::keysWithoutPendingLabelAreIgnored() {
    front().setFocus();
    // The pencil is chosen and no label is pending, so the key is ignored.
    QTest::keyClick(&front(), Qt::Key_A);
    QVERIFY(!m_window->lblActive());
    m_window->btnText1_Click();
    // The text tool alone does not start a label; only a release on the surface does.
    QTest::keyClick(&front(), Qt::Key_A);
    QVERIFY(!m_window->lblActive());
    QCOMPARE(front().labels().size(), 1); // only the pattern

    // The release opens a label. Switching to the pencil afterwards keeps it pending, but typed
    // keys no longer reach it, so its text stays empty apart from the cursor.
    Release(front(), Qt::LeftButton, QPoint(450, 300));
    m_window->btnPencil1_Click();
    QTest::keyClick(&front(), Qt::Key_A);
    QCOMPARE(WithoutCursor(m_window->lblActive()->text()), QString());
}

void DiagramWindowTest::pendingLabelCommitsToItsOwnView() {
    m_window->btnText1_Click();
    const QPoint at(450, 300);
    Release(front(), Qt::LeftButton, at);
    front().setFocus();
    QTest::keyClicks(&front(), QStringLiteral("Cut"));
    m_window->undo(); // nothing is drawn yet: the front view is back as it opened, unmarked
    QVERIFY(!m_window->state().blnFBChanged);
    m_window->cmdSide_Click();
    // Neither the undo nor the switch to the side view drops the pending label.
    QVERIFY(m_window->lblActive());
    const QImage frontBefore = front().image();
    const QImage sideBefore = sideView().image();
    // This release on the side view commits the pending label into the front image, where it was
    // opened, and leaves the side image as it was.
    Release(sideView(), Qt::LeftButton, QPoint(200, 600));

    QCOMPARE(ChangedArea(sideBefore, sideView().image()), QRect());
    const QRect changed = ChangedArea(frontBefore, front().image());
    QVERIFY(!changed.isEmpty());
    // The painted text stays within a 60 × 30 box that starts one pixel right of and below the
    // label's point.
    QVERIFY(QRect(at.x() + 1, at.y() + 1, 60, 30).contains(changed));
    QVERIFY(m_window->state().blnSideChanged); // the release itself marks the side view
    QVERIFY(m_window->state().blnFBChanged);   // and the text makes the front view one to store
}

void DiagramWindowTest::cursorBlinks() {
    m_window->btnText1_Click();
    Release(front(), Qt::LeftButton, QPoint(450, 300));
    QLabel* label = m_window->lblActive();
    // The cursor is driven by the window's own timer here, so the test waits for both blink
    // phases.
    QTRY_VERIFY(label->text().endsWith(u'|'));
    QTRY_VERIFY(!label->text().endsWith(u'|'));
    // After leaving the text tool, a timer tick no longer changes the label's text.
    m_window->btnPencil1_Click();
    const QString frozen = label->text();
    m_window->Timer1_Timer();
    QCOMPARE(label->text(), frozen);
}

void DiagramWindowTest::undoAndRedoOnEachView_data() {
    QTest::addColumn<bool>("onSide");
    QTest::newRow("front and back") << false;
    QTest::newRow("side") << true;
}

void DiagramWindowTest::undoAndRedoOnEachView() {
    QFETCH(bool, onSide);
    if (onSide) m_window->cmdSide_Click();
    DrawingSurface& surface = onSide ? sideView() : front();
    const QImage otherBefore = (onSide ? front() : sideView()).image();
    const DiagramState& state = m_window->state();
    // The view's marks: 0 unchanged, 1 changed (to be stored), 2 cleared (to be deleted).
    const auto marksAre = [&](int expected) {
        const bool changed = onSide ? state.blnSideChanged : state.blnFBChanged;
        const bool cleared = onSide ? state.blnSideCleared : state.blnFBCleared;
        return changed == (expected == 1) && cleared == (expected == 2) && state.blnDirty == (expected != 0);
    };

    // These are the image after each step, with the marks expected at that step alongside:
    // opening, stroke, note, line, clear, stroke, six in all.
    QList<QImage> shown{surface.image()};
    QList<int> expectedMarks{0};
    Stroke(surface, QPointF(440, 200), QPointF(560, 200));
    shown << surface.image();
    expectedMarks << 1;
    m_window->btnText1_Click();
    // The first release opens the note and the second commits it. Opening, typing and committing
    // together make one undo step.
    Release(surface, Qt::LeftButton, QPointF(450, 400));
    surface.setFocus();
    QTest::keyClicks(&surface, QStringLiteral("Cut"));
    Release(surface, Qt::LeftButton, QPointF(100, 100)); // commits the note
    shown << surface.image();
    expectedMarks << 1;
    m_window->btnLine_Click();
    Press(surface, Qt::LeftButton, QPointF(440, 500));
    Move(surface, Qt::LeftButton, QPointF(560, 600));
    Release(surface, Qt::LeftButton, QPointF(560, 600));
    shown << surface.image();
    expectedMarks << 1;
    QTest::mouseClick(&m_window->button(QStringLiteral("cmdClear")), Qt::LeftButton);
    shown << surface.image();
    expectedMarks << 2;
    m_window->btnPencil1_Click();
    Stroke(surface, QPointF(440, 300), QPointF(560, 300));
    shown << surface.image();
    expectedMarks << 1;
    // Each step changed the image, so every undo and redo lands on an image that can be told apart
    // from its neighbours.
    for (int i = 1; i < shown.size(); ++i) QVERIFY2(shown[i] != shown[i - 1], qPrintable(QString::number(i)));

    const auto key = [&](QKeyCombination keys) { QTest::keyClick(m_window.get(), keys.key(), keys.keyboardModifiers()); };
    // Steps back from index 4 to 0. The marks come back with each image: undoing the last stroke
    // restores mark 2 from the clear.
    for (int i = int(shown.size()) - 2; i >= 0; --i) {
        key(Qt::CTRL | Qt::Key_Z);
        QVERIFY2(surface.image() == shown[i], qPrintable(QStringLiteral("undo to %1").arg(i)));
        QVERIFY(marksAre(expectedMarks[i]));
    }
    // An undo with nothing left changes neither the image nor the dirty flag.
    key(Qt::CTRL | Qt::Key_Z); // nothing more to undo
    QVERIFY(surface.image() == shown[0]);
    QVERIFY(!state.blnDirty);

    for (int i = 1; i < shown.size(); ++i) {
        // Odd steps use Ctrl+Y and even steps use Ctrl+Shift+Z, so both redo keys are exercised.
        key(i % 2 ? (Qt::CTRL | Qt::Key_Y) : (Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
        QVERIFY2(surface.image() == shown[i], qPrintable(QStringLiteral("redo to %1").arg(i)));
        QVERIFY(marksAre(expectedMarks[i]));
    }

    // Drawing after an undo drops what could have been redone.
    key(Qt::CTRL | Qt::Key_Z);
    key(Qt::CTRL | Qt::Key_Z);
    Stroke(surface, QPointF(440, 650), QPointF(560, 650));
    const QImage branched = surface.image();
    key(Qt::CTRL | Qt::Key_Y);
    QVERIFY(surface.image() == branched);
    key(Qt::CTRL | Qt::Key_Z);
    QVERIFY(surface.image() == shown[3]);
    // Undo, redo and new strokes on one view never touch the other.
    QVERIFY((onSide ? front() : sideView()).image() == otherBefore);
}

void DiagramWindowTest::undoKeepsAHundredStepsInLittleMemory() {
    constexpr int kStrokes = 120;
    QImage afterTwenty;
    for (int i = 0; i < kStrokes; ++i) {
        // 120 strokes spaced 4 pixels apart, from y = 110 to 586, so each step changes different
        // rows.
        Stroke(front(), QPointF(440, 110 + i * 4), QPointF(560, 110 + i * 4));
        // i = 19 is the 20th stroke. With 100 steps kept, undoing as far as possible from 120
        // strokes stops here.
        if (i == kStrokes - 101) afterTwenty = front().image();
    }
    const QImage last = front().image();
    // A copy of the whole view per step would be some 3 MB each.
    const qsizetype wholeView = front().image().sizeInBytes();
    // The whole undo history reported for this view must stay under a quarter of one view's image.
    QVERIFY2(m_window->undoBytes(false) < wholeView / 4, qPrintable(QString::number(m_window->undoBytes(false))));

    // Only 100 of these 120 undos take effect; the rest do nothing.
    for (int i = 0; i < kStrokes; ++i) m_window->undo();
    QVERIFY(front().image() == afterTwenty);
    QVERIFY(m_window->state().blnFBChanged); // the opened picture is out of reach: still unsaved
    for (int i = 0; i < kStrokes; ++i) m_window->redo();
    QVERIFY(front().image() == last);
}

// A stored view is as large as the surface: screen and printout share its pixels, and drawing on
// the screen must not reach the picture that is printed.
void DiagramWindowTest::storedPictureIsHeldOnceUntilDrawnOn() {
    DrawingSurface& surface = front();
    QImage stored(surface.size(), QImage::Format_RGB32);
    stored.fill(Qt::white);
    surface.setPicture(stored);
    // Right after setPicture, the screen image and the stored picture point to the same pixel
    // buffer.
    QCOMPARE(surface.image().constBits(), surface.picture().constBits());

    surface.drawSegment(QPointF(440, 110), QPointF(560, 110));
    // The first segment gives the screen image its own buffer. The picture keeps the stored
    // pixels, and the screen shows the new black segment.
    QVERIFY(surface.image().constBits() != surface.picture().constBits());
    QCOMPARE(surface.picture(), stored);
    QCOMPARE(surface.image().pixelColor(500, 110), kBlack);
}

void DiagramWindowTest::pressedToolAndColour_data() {
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QString>("colour");
    // Each row gives the buttons to click in order, then the tool button and the colour button
    // expected to be checked afterwards.
    QTest::newRow("at start") << QStringList() << "btnPencil1" << "btnBlack1";
    QTest::newRow("eraser") << QStringList{"btnEraser1"} << "btnEraser1" << "btnBlack1";
    QTest::newRow("red with the eraser") << QStringList{"btnEraser1", "btnRed1"} << "btnEraser1" << "btnRed1";
    QTest::newRow("line, red, black") << QStringList{"btnLine", "btnRed1", "btnBlack1"} << "btnLine" << "btnBlack1";
    // Pressing the text tool again keeps it checked, and the red chosen in between stays checked.
    QTest::newRow("text, then text again") << QStringList{"btnText1", "btnRed1", "btnText1"} << "btnText1" << "btnRed1";
    QTest::newRow("pencil pressed twice") << QStringList{"btnPencil1", "btnPencil1"} << "btnPencil1" << "btnBlack1";
}

void DiagramWindowTest::pressedToolAndColour() {
    QFETCH(QStringList, clicks);
    QFETCH(QString, tool);
    QFETCH(QString, colour);
    const QStringList tools{"btnEraser1", "btnText1", "btnPencil1", "btnLine"};
    const QStringList colours{"btnRed1", "btnBlack1"};
    QHash<QString, QRect> places;
    // Button positions are taken before any click, so the last check proves that pressing never
    // moves or resizes a button.
    for (const QString& name : tools + colours) places[name] = m_window->button(name).geometry();

    for (const QString& name : clicks) QTest::mouseClick(&m_window->button(name), Qt::LeftButton);

    // Exactly one tool button and one colour button are checked.
    for (const QString& name : tools) QCOMPARE(m_window->button(name).isChecked(), name == tool);
    for (const QString& name : colours) QCOMPARE(m_window->button(name).isChecked(), name == colour);
    for (const QString& name : tools + colours) QCOMPARE(m_window->button(name).geometry(), places[name]);
}

void DiagramWindowTest::titleNamesThePatient() {
    frmAnatomicalDiagram window;
    // All three values are set before show, which builds the title from them.
    window.strIDNum = QStringLiteral("1200013");
    window.HospNum = QStringLiteral("0042");
    window.PatientName = QStringLiteral("Cruz, Ana");
    window.show();
    // The title joins the name, hospital number and admission number with " - ". The label on the
    // panel uses the shorter "Hosp. No." and "Adm. No.".
    QCOMPARE(window.windowTitle(), QStringLiteral("Anatomical Diagram - Cruz, Ana - Hospital No. 0042 - Admission No. 1200013"));
    QCOMPARE(window.lblPatientName().text(), QStringLiteral("Cruz, Ana - Hosp. No. 0042 - Adm. No. 1200013"));
    QVERIFY(window.lblPatientName().isVisible());
    // In free space: it covers no button of the panel.
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>())
        if (button->isVisible()) QVERIFY2(!button->geometry().intersects(window.lblPatientName().geometry()), qPrintable(button->objectName()));
}

// QTEST_MAIN supplies main() and runs every private slot in declaration order. The .moc include is
// needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(DiagramWindowTest)
#include "tst_diagramwindow.moc"
