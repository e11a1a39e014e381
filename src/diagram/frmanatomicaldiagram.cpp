/*
 * Runs the anatomical diagram window. It has two drawing surfaces, front and back and side, of
 * which one is shown at a time, plus tool, colour and size buttons, undo per view, and saving,
 * deleting and printing against the picture store. Each View ties a surface to its file name,
 * outline, undo history and the stored version it was read at, and holds references to the state
 * flags that mark it changed, cleared or printed. Surface signals drive the drawing handlers. Each
 * mouse release closes one undo step through recordSteps, and showMarks then sets the view's flags
 * from its history and hands changed views to the draft keeper. Store calls pass the version last
 * read, so a write by another workstation comes back as a conflict for the nurse to decide.
 */
#include "diagram/frmanatomicaldiagram.h"

#include "base/datetimetext.h"
#include "diagram/artwork.h"
#include "diagram/dotsizepanel.h"
#include "diagram/drawinghistory.h"
#include "diagram/drawingsurface.h"
#include "diagram/picturestore.h"
#include "security/draftkeeper.h"
#include "startup/freedmemory.h"
#include "startup/messagebox.h"
#include "startup/modpublic.h"
#include "startup/printservice.h"
#include "startup/screenfit.h"
#include "startup/toplevelerror.h"
#include "startup/twips.h"

#include <QApplication>
#include <QButtonGroup>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>

namespace ward::diagram {

// Built by the constructor's brace initialisers in field order. changed, cleared and printUsed
// refer into m_state, so a View must not outlive the window's state.
struct frmAnatomicalDiagram::View {
    DrawingSurface* surface;
    // Drawn only when a view starts empty or is cleared: most views opened are stored drawings,
    // and drawing both outlines held up the window's first appearance.
    QImage (*outline)();
    QString fileName;
    // Writing through these sets m_state's blnFBChanged, blnSideChanged and related flags
    // directly; showMarks then reads all four to work out blnDirty.
    bool& changed;
    bool& cleared;
    bool& printUsed;
    QString missingMessage;
    QString name; // in the nurse's words
    DrawingHistory history;
    PictureVersion version{}; // the stored state the window shows, or drew on
};

namespace {

constexpr int kBlinkMilliseconds = 500;
const QColor kEraserColor = Qt::white;
const QString kMessageTitle = QStringLiteral("Message");
const QString kCaption = QStringLiteral("Anatomical Diagram");
using Kind = DrawingHistory::Kind;

// The busy pointer while the window works; pending window events run first so that it shows.
class BusyPointer {
public:
    BusyPointer() {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        QCoreApplication::processEvents();
    }
    ~BusyPointer() { QApplication::restoreOverrideCursor(); }
    // Copies are deleted so each override cursor is restored exactly once.
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;
};

QCursor pointerFor(DiagramTool tool) {
    switch (tool) {
    case DiagramTool::Pencil: return Artwork::PencilPointer();
    case DiagramTool::Eraser: return Artwork::EraserPointer();
    case DiagramTool::Text: return Artwork::TextPointer();
    case DiagramTool::Line: break;
    }
    // Line has no pointer of its own and falls through to the arrow.
    return QCursor(Qt::ArrowCursor);
}

} // namespace

QString ShortPatientLine(const QString& name, const QString& hospitalNumber, const QString& admissionNumber,
                         const QFontMetrics& metrics, int width) {
    QStringList numbers;
    if (!hospitalNumber.isEmpty()) numbers << QStringLiteral("Hosp. No. %1").arg(hospitalNumber);
    if (!admissionNumber.isEmpty()) numbers << QStringLiteral("Adm. No. %1").arg(admissionNumber);
    const QString separator = QStringLiteral(" - ");
    const QString tail = numbers.join(separator);
    // With only one part there is nothing to give way, so that part alone is elided to the width.
    if (name.isEmpty()) return metrics.elidedText(tail, Qt::ElideRight, width);
    if (tail.isEmpty()) return metrics.elidedText(name, Qt::ElideRight, width);
    // The numbers identify the admission: the name gives way first.
    const int room = width - metrics.horizontalAdvance(separator + tail);
    const QString shortName = metrics.elidedText(name, Qt::ElideRight, room);
    if (room <= 0 || shortName.isEmpty()) return metrics.elidedText(tail, Qt::ElideRight, width);
    return shortName + separator + tail;
}

frmAnatomicalDiagram::frmAnatomicalDiagram(QWidget* parent) : QDialog(parent) {
    setWindowTitle(kCaption);
    QFont windowFont(QStringLiteral("MS Sans Serif"));
    windowFont.setPointSizeF(8.25);
    setFont(windowFont);
    // The controls must exist first: each View stores the surface pointer buildControls sets, and
    // its DrawingHistory is built on that surface.
    buildControls();
    m_frontBack.reset(new View{m_picture1, &Artwork::FrontAndBackOutline, kFrontBackFile, m_state.blnFBChanged,
                               m_state.blnFBCleared, m_state.blnPrintFBUsed,
                               QStringLiteral("Front or Back View doesn't exist."),
                               QStringLiteral("front and back view"), DrawingHistory(*m_picture1)});
    m_side.reset(new View{m_picture2, &Artwork::SideOutline, kSideFile, m_state.blnSideChanged,
                          m_state.blnSideCleared, m_state.blnPrintSideUsed, QStringLiteral("Side View doesn't exist."),
                          QStringLiteral("side view"), DrawingHistory(*m_picture2)});

    for (View* view : {m_frontBack.get(), m_side.get()}) {
        // Each lambda captures its View pointer, so one set of handlers serves both surfaces.
        connect(view->surface, &DrawingSurface::pressed, this,
                [this, view](Qt::MouseButton button, const QPointF& at) { surfaceMouseDown(*view, button, at); });
        connect(view->surface, &DrawingSurface::moved, this,
                [this, view](Qt::MouseButtons held, const QPointF& at) { surfaceMouseMove(*view, held, at); });
        connect(view->surface, &DrawingSurface::released, this,
                [this, view](Qt::MouseButton button, const QPointF& at) { surfaceMouseUp(*view, button, at); });
        connect(view->surface, &DrawingSurface::keyTyped, this, [this](int code) { surfaceKeyPress(code); });
    }
    connect(m_fraOptDot, &DotSizePanel::cellChosen, this, [this](int index) { applyDotSize(index); });

    const auto addShortcut = [this](const QKeySequence& keys, void (frmAnatomicalDiagram::*action)()) {
        connect(new QShortcut(keys, this), &QShortcut::activated, this, [this, action] { RunGuarded([this, action] { (this->*action)(); }); });
    };
    // Ctrl+Z undoes and both Ctrl+Y and Ctrl+Shift+Z redo, always on the view shown. Like the
    // buttons, they run through RunGuarded.
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), &frmAnatomicalDiagram::undo);
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_Y), &frmAnatomicalDiagram::redo);
    addShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), &frmAnatomicalDiagram::redo);

    m_timer1 = new QTimer(this);
    // Fires every 500 ms from construction on; Timer1_Timer acts only while the text tool is
    // chosen.
    m_timer1->setInterval(kBlinkMilliseconds);
    connect(m_timer1, &QTimer::timeout, this, [this] { Timer1_Timer(); });
    m_timer1->start();
}

frmAnatomicalDiagram::~frmAnatomicalDiagram() = default;

void frmAnatomicalDiagram::buildControls() {
    // Every position below is given in twips and turned into pixels.
    const auto inPixels = [](const QRect& twips) { return TwipsRect(twips.x(), twips.y(), twips.width(), twips.height()); };
    const QSize client(TwipsToPixels(15060), TwipsToPixels(12420));
    // On a screen smaller than the layout the window scrolls; it never grows past it.
    QWidget& area = ScrollingClientArea(*this, client, false);

    auto* picture3 = new QFrame(&area);
    picture3->setObjectName(QStringLiteral("Picture3"));
    picture3->setGeometry(TwipsRect(0, 0, 15000, 1035));

    auto* label3 = new QLabel(QStringLiteral("Tools"), picture3);
    QFont headingFont(QStringLiteral("Arial"));
    headingFont.setPointSizeF(9.75);
    headingFont.setBold(true);
    label3->setFont(headingFont);
    label3->setGeometry(TwipsRect(0, 0, 3525, 255));

    struct ToolButton {
        const char* name;
        const char* caption;
        const char* spokenName; // the caption is only the access key
        QIcon icon;
        QRect twips;
        void (frmAnatomicalDiagram::*handler)();
        QToolButton** kept;
    };
    // Each entry's `kept` points at the member that receives the created button: m_toolButtons
    // indexed by DiagramTool, or one of the colour buttons. applyTool and chooseColor later check
    // the buttons through these members.
    const ToolButton toolButtons[] = {
        {"btnEraser1", "&E", "Eraser", Artwork::EraserButton(), QRect(0, 240, 375, 705), &frmAnatomicalDiagram::btnEraser1_Click,
         &m_toolButtons[int(DiagramTool::Eraser)]},
        {"btnText1", "&T", "Text", Artwork::TextButton(), QRect(360, 240, 405, 705), &frmAnatomicalDiagram::btnText1_Click,
         &m_toolButtons[int(DiagramTool::Text)]},
        {"btnPencil1", "&D", "Pencil", Artwork::PencilButton(), QRect(750, 240, 375, 705),
         &frmAnatomicalDiagram::btnPencil1_Click, &m_toolButtons[int(DiagramTool::Pencil)]},
        {"btnLine", "&W", "Line", Artwork::LineButton(), QRect(1110, 240, 375, 705), &frmAnatomicalDiagram::btnLine_Click,
         &m_toolButtons[int(DiagramTool::Line)]},
        {"btnRed1", "&R", "Red", Artwork::RedButton(), QRect(1470, 240, 375, 705), &frmAnatomicalDiagram::btnRed1_Click,
         &m_btnRed1},
        {"btnBlack1", "&B", "Black", Artwork::BlackButton(), QRect(1830, 240, 375, 705), &frmAnatomicalDiagram::btnBlack1_Click,
         &m_btnBlack1},
    };
    // The chosen tool and colour stay pressed; each group has exactly one pressed button.
    auto* tools = new QButtonGroup(this);
    auto* colours = new QButtonGroup(this);
    for (const ToolButton& entry : toolButtons) {
        auto* button = new QToolButton(picture3);
        *entry.kept = button;
        button->setCheckable(true);
        (entry.kept == &m_btnRed1 || entry.kept == &m_btnBlack1 ? colours : tools)->addButton(button);
        button->setObjectName(QLatin1String(entry.name));
        button->setText(QLatin1String(entry.caption));
        button->setAccessibleName(QLatin1String(entry.spokenName));
        button->setIcon(entry.icon);
        button->setIconSize(QSize(TwipsToPixels(300), TwipsToPixels(300)));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setGeometry(inPixels(entry.twips));
        // The member pointer is copied out, so the lambda holds the handler itself and not the
        // array entry, which goes out of scope when buildControls returns.
        const auto handler = entry.handler;
        connect(button, &QToolButton::clicked, this, [this, handler] { RunGuarded([this, handler] { (this->*handler)(); }); });
    }

    m_fraOptDot = new DotSizePanel(picture3);
    m_fraOptDot->setObjectName(QStringLiteral("FraOptDot"));
    m_fraOptDot->setGeometry(TwipsRect(2190, 180, 1335, 765));

    struct CommandButton {
        const char* name;
        const char* caption;
        QRect twips;
        void (frmAnatomicalDiagram::*handler)();
    };
    const CommandButton commands[] = {
        {"cmdClear", "&Clear", QRect(3630, 300, 1515, 615), &frmAnatomicalDiagram::cmdClear_Click},
        {"cmdFrontBack", "&Front and Back", QRect(5130, 300, 1515, 615), &frmAnatomicalDiagram::cmdFrontBack_Click},
        {"cmdSide", "&Left and Right", QRect(6630, 300, 1515, 615), &frmAnatomicalDiagram::cmdSide_Click},
        {"cmdSave", "&Save", QRect(8280, 60, 2505, 525), &frmAnatomicalDiagram::cmdSave_Click},
        {"cmdSavePrintClose", "S&ave Print && Close", QRect(10770, 60, 2265, 525),
         &frmAnatomicalDiagram::cmdSavePrintClose_Click},
        {"cmdPrintFrontBack", "Print Front and Back Views Only", QRect(8280, 570, 2505, 345),
         &frmAnatomicalDiagram::cmdPrintFrontBack_Click},
        {"cmdPrintSide", "Print Side Views Only", QRect(10770, 570, 2265, 345),
         &frmAnatomicalDiagram::cmdPrintSide_Click},
        {"cmdExit", "E&xit", QRect(13170, 60, 1515, 855), &frmAnatomicalDiagram::cmdExit_Click},
    };
    for (const CommandButton& entry : commands) {
        auto* button = new QPushButton(QString::fromLatin1(entry.caption), picture3);
        button->setObjectName(QLatin1String(entry.name));
        // Without auto-default, Enter pressed while one of these has focus does not click it as
        // the dialog's default button.
        button->setAutoDefault(false);
        button->setGeometry(inPixels(entry.twips));
        const auto handler = entry.handler;
        connect(button, &QPushButton::clicked, this, [this, handler] { RunGuarded([this, handler] { (this->*handler)(); }); });
    }

    m_picture1 = new DrawingSurface(&area);
    m_picture1->setObjectName(QStringLiteral("Picture1"));
    m_picture1->setAccessibleName(QStringLiteral("Front and back view"));
    m_picture1->setGeometry(TwipsRect(0, 1110, 15000, 11280));
    m_picture2 = new DrawingSurface(&area);
    m_picture2->setObjectName(QStringLiteral("Picture2"));
    m_picture2->setAccessibleName(QStringLiteral("Left and right view"));
    // The side view starts hidden; Form_Load later gives it the front view's geometry.
    m_picture2->hide();

    // The size shortcuts Alt+1 .. Alt+8 sit below the visible client area, as keyboard-only buttons.
    for (int i = 0; i < kDotCellCount; ++i) {
        auto* button = new QPushButton(QStringLiteral("&%1").arg(i + 1), &area);
        button->setObjectName(QStringLiteral("cmdDot%1").arg(i));
        button->setAutoDefault(false);
        button->setFocusPolicy(Qt::NoFocus);
        button->setAccessibleName(QStringLiteral("Dot size %1").arg(i + 1));
        button->setGeometry(TwipsRect(120 + i * 420, 14760, 405, 375));
        // A keyboard size choice goes through cmdDot_Click, which presses the dot panel at that
        // cell's point like a mouse would.
        connect(button, &QPushButton::clicked, this, [this, i] { RunGuarded([this, i] { cmdDot_Click(i); }); });
        m_cmdDot[i] = button;
    }

    // Whose diagram this is, in the free space above the view buttons.
    m_lblPatientName = new QLabel(picture3);
    m_lblPatientName->setObjectName(QStringLiteral("lblPatientName"));
    m_lblPatientName->setTextFormat(Qt::PlainText);
    QFont patientFont = font();
    patientFont.setBold(true);
    m_lblPatientName->setFont(patientFont);
    m_lblPatientName->setGeometry(TwipsRect(3630, 0, 4560, 300));

    m_label1 = new QLabel(QStringLiteral("SUCCESSFULLY SAVED!"), &area);
    m_label1->setObjectName(QStringLiteral("Label1"));
    QPalette red = m_label1->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    m_label1->setPalette(red);
    m_label1->setGeometry(TwipsRect(120, 13200, 3000, 300));
    // Hidden at start and hidden again by every mouse release on a surface.
    m_label1->hide();
}

QAbstractButton& frmAnatomicalDiagram::button(const QString& name) const {
    // Looks a child up by object name and throws ObjectVariableNotSet instead of returning null.
    auto* found = findChild<QAbstractButton*>(name);
    if (!found) throw Error(ErrorNumber::ObjectVariableNotSet, QStringLiteral("No control named ") + name);
    return *found;
}

void frmAnatomicalDiagram::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only the first show loads, so showing the window again after a hide does not reload the
    // views over the drawing. Form_Load runs once the window is visible and placed, with its
    // errors caught by RunGuarded.
    if (m_loaded) return;
    m_loaded = true;
    showPatient();
    // Centred on the screen, not over the admission window, wherever the user has moved that.
    PlaceOnScreen(*this, true);
    RunGuarded([this] { Form_Load(); });
}

// Esc would close the window and silently drop the drawing; only Exit leaves with a question.
void frmAnatomicalDiagram::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void frmAnatomicalDiagram::Form_Load() {
    // Pending events run first, then picture2 takes picture1's geometry, so both surfaces have
    // their size before their pictures load.
    QCoreApplication::processEvents();
    m_picture2->setGeometry(m_picture1->geometry());

    m_state.strWinDrive = modPublic::GetWindowsDrive();
    PrepareTemporaryFolder(m_state.strWinDrive);

    for (View* view : {m_frontBack.get(), m_side.get()}) {
        loadView(*view);
        view->surface->setBandWidth(2);
    }
    // Pen width, black, the pencil and the font size are set after loading and reach both
    // surfaces. Draft views restored last are drawn over the stored pictures.
    m_state.intPenWidth = 2;
    m_state.lngColor = Qt::black;
    m_btnBlack1->setChecked(true);
    applyTool(DiagramTool::Pencil);
    m_state.dblFontSize = 10.25;
    for (DrawingSurface* surface : {m_picture1, m_picture2}) {
        surface->setPenWidth(m_state.intPenWidth);
        surface->setFontSize(m_state.dblFontSize);
    }
    restoreDraftViews();
    // The stored pictures' bytes and the buffers that decoded them are no longer needed.
    ReleaseFreedMemorySoon();
}

// The view as stored, or the outline when nothing is stored; undo starts again from there.
void frmAnatomicalDiagram::loadView(View& view) {
    // A copy, because LoadOnePictureFromDBOnly rewrites its argument with the stored name;
    // view.fileName stays the key used everywhere else.
    QString fileName = view.fileName;
    if (std::optional<PictureVersion> stored = LoadOnePictureFromDBOnly(*view.surface, fileName)) {
        view.version = *stored;
        view.history.restart(Kind::Drawing);
    } else {
        const QImage outline = view.outline();
        // setPicture makes the outline the surface's picture, which printing uses. paintStretched
        // then covers the image with it scaled to the surface.
        view.surface->setPicture(outline);
        view.surface->paintStretched(outline);
        view.version = PictureVersion{};
        view.history.restart(Kind::Cleared);
    }
    showMarks(view);
}

// The title names the patient in full; the line on the panel in short, to fit its free space.
void frmAnatomicalDiagram::showPatient() {
    // Empty parts are left out, so with no patient data the title is the bare caption and the
    // tooltip is empty.
    QStringList parts;
    if (!PatientName.isEmpty()) parts << PatientName;
    if (!HospNum.isEmpty()) parts << QStringLiteral("Hospital No. %1").arg(HospNum);
    if (!strIDNum.isEmpty()) parts << QStringLiteral("Admission No. %1").arg(strIDNum);
    const QString patient = parts.join(QStringLiteral(" - "));
    setWindowTitle(patient.isEmpty() ? kCaption : kCaption + QStringLiteral(" - ") + patient);
    m_lblPatientName->setText(ShortPatientLine(PatientName, HospNum, strIDNum, m_lblPatientName->fontMetrics(),
                                               m_lblPatientName->width()));
    m_lblPatientName->setToolTip(patient);
    m_lblPatientName->setAccessibleName(patient);
}

frmAnatomicalDiagram::View& frmAnatomicalDiagram::shownView() {
    // The front and back view counts as shown whenever picture1 would be visible with the window;
    // otherwise it is the side view.
    return m_picture1->isVisibleTo(this) ? *m_frontBack : *m_side;
}

// ---- Tools, colours and sizes ----

void frmAnatomicalDiagram::applyTool(DiagramTool tool) {
    m_state.strTool = tool;
    m_toolButtons[int(tool)]->setChecked(true);
    // The eraser is a white pen; every other tool draws in the chosen colour. Both surfaces get
    // the colour and pointer, so switching views keeps the tool.
    const QColor color = tool == DiagramTool::Eraser ? kEraserColor : m_state.lngColor;
    const QCursor pointer = pointerFor(tool);
    for (DrawingSurface* surface : {m_picture1, m_picture2}) {
        surface->setDrawColor(color);
        surface->setCursor(pointer);
    }
}

void frmAnatomicalDiagram::btnPencil1_Click() { applyTool(DiagramTool::Pencil); }
void frmAnatomicalDiagram::btnLine_Click() { applyTool(DiagramTool::Line); }
void frmAnatomicalDiagram::btnText1_Click() { applyTool(DiagramTool::Text); }
void frmAnatomicalDiagram::btnEraser1_Click() { applyTool(DiagramTool::Eraser); }

// With the eraser the surfaces keep drawing white; the new colour applies to the next tool.
void frmAnatomicalDiagram::chooseColor(const QColor& color) {
    for (DrawingSurface* surface : {m_picture1, m_picture2}) surface->setCursor(Qt::ArrowCursor);
    m_state.lngColor = color;
    (color == Qt::red ? m_btnRed1 : m_btnBlack1)->setChecked(true);
    for (DrawingSurface* surface : {m_picture1, m_picture2}) surface->setDrawColor(m_state.lngColor);
    // For Line the arrow set above stays, which is also Line's own pointer. Other tools get their
    // pointer back, and the eraser gets its white again.
    if (m_state.strTool != DiagramTool::Line) applyTool(m_state.strTool);
}

void frmAnatomicalDiagram::btnBlack1_Click() { chooseColor(Qt::black); }
void frmAnatomicalDiagram::btnRed1_Click() { chooseColor(Qt::red); }

void frmAnatomicalDiagram::applyDotSize(int index) {
    // index selects a cell of DotCells(). The band is index + 1 pixels wide, while strokes and
    // text take the cell's own pen width and size. Example: index 0 gives a 1-pixel band.
    const DotCell& cell = DotCells()[index];
    m_state.intDotIndex = index;
    m_state.dblFontSize = cell.textSize;
    m_state.intPenWidth = cell.penWidth;
    for (DrawingSurface* surface : {m_picture1, m_picture2}) {
        surface->setBandWidth(index + 1);
        surface->setFontSize(m_state.dblFontSize);
        surface->setPenWidth(m_state.intPenWidth);
    }
}

void frmAnatomicalDiagram::FraOptDot_MouseDown(Qt::MouseButton button, double x, double y) {
    // The panel works out the cell under the point; a cell it reports through cellChosen reaches
    // applyDotSize by the constructor's connection.
    m_fraOptDot->mouseDownAt(button, x, y);
}

void frmAnatomicalDiagram::cmdDot_Click(int index) {
    // Uses the point DotCells gives for that cell, so keyboard and mouse choose sizes the same
    // way.
    const QPoint at = DotCells()[index].shortcutAt;
    FraOptDot_MouseDown(Qt::LeftButton, at.x(), at.y());
}

// ---- Drawing on the surfaces ----

void frmAnatomicalDiagram::surfaceMouseDown(View& view, Qt::MouseButton, const QPointF& at) {
    // Only Line reacts to a press. Pencil strokes start from the last position tracked on a move
    // instead.
    if (m_state.strTool == DiagramTool::Line) view.surface->startBand(at);
}

void frmAnatomicalDiagram::surfaceMouseMove(View& view, Qt::MouseButtons held, const QPointF& at) {
    // Pencil and eraser draw only while the left button alone is held, from the last position seen
    // to this one. The position is tracked on every move, with or without a button, because the
    // surface tracks the mouse, so a stroke starts where the pointer was on the previous move.
    const bool onlyLeft = held == Qt::LeftButton;
    switch (m_state.strTool) {
    case DiagramTool::Pencil:
    case DiagramTool::Eraser:
        if (onlyLeft) {
            // Set before each segment because drawText on the surface sets the pen width to 1.
            view.surface->setPenWidth(m_state.intPenWidth);
            view.surface->drawSegment(QPointF(m_state.dblLastX, m_state.dblLastY), at);
        }
        m_state.dblLastX = at.x();
        m_state.dblLastY = at.y();
        break;
    case DiagramTool::Line:
        // The band is drawn in the chosen colour, not the surface's draw colour.
        if (onlyLeft) view.surface->moveBandEnd(at, m_state.lngColor);
        break;
    case DiagramTool::Text: break;
    }
}

void frmAnatomicalDiagram::surfaceMouseUp(View& view, Qt::MouseButton button, const QPointF& at) {
    // Every release, whatever the tool or button, marks the view changed and hides the saved
    // notice. recordSteps calls showMarks only for a view whose history recorded a step.
    m_state.blnDirty = true;
    view.changed = true;
    view.cleared = false;
    m_label1->hide();

    if (m_state.strTool == DiagramTool::Line && button == Qt::LeftButton) {
        view.surface->setPenWidth(m_state.intPenWidth);
        // The line runs between the band's ends; a release without movement draws a round dot at
        // the press point.
        view.surface->drawSegment(view.surface->band().p1(), view.surface->band().p2());
        view.surface->hideBand();
    } else if (m_state.strTool == DiagramTool::Text) {
        // The release point and colour go to m_notes. The text it commits may land on either view,
        // which is why recordSteps checks both.
        m_notes.release(*view.surface, at, m_state.lngColor);
    }
    recordSteps();
}

// Every release ends what was drawn since as one undo step: a stroke, a line, or a committed text,
// which may land on the other view when its label was placed there.
void frmAnatomicalDiagram::recordSteps() {
    for (View* view : {m_frontBack.get(), m_side.get()})
        if (view->history.record(Kind::Drawing)) showMarks(*view);
}

// A view back at its stored picture counts as unchanged; otherwise it is to be stored, or, showing
// a Clear, its stored picture is to be deleted.
void frmAnatomicalDiagram::showMarks(View& view) {
    const bool unchanged = view.history.showsStored();
    // Example: after one stroke and an undo back to the stored picture, both flags are false. A
    // Clear shown over a stored picture gives cleared true and changed false.
    view.changed = !unchanged && view.history.shown() == Kind::Drawing;
    view.cleared = !unchanged && view.history.shown() == Kind::Cleared;
    // Recomputed from all four flags, so a step on one view cannot hide unsaved work on the other.
    m_state.blnDirty = m_state.blnFBChanged || m_state.blnFBCleared || m_state.blnSideChanged || m_state.blnSideCleared;
    keepDraftViews();
}

void frmAnatomicalDiagram::keepDraftViews() {
    security::DraftKeeper* keeper = security::DraftKeeper::forAdmission(strIDNum);
    // Nothing is kept without a keeper for this admission, or until both Views exist, since
    // showMarks can run while the constructor is still building them. Only changed views are
    // handed over, each with its whole current image.
    if (!keeper || !m_frontBack || !m_side) return;
    QList<security::DraftView> views;
    for (const View* view : {m_frontBack.get(), m_side.get()})
        if (view->changed) views << security::DraftView{view->fileName, view->surface->image()};
    keeper->setViews(views);
}

void frmAnatomicalDiagram::restoreDraftViews() {
    security::DraftKeeper* keeper = security::DraftKeeper::forAdmission(strIDNum);
    if (!keeper) return;
    // A draft matches a view by file name. Its image is stretched over the surface and recorded as
    // one drawing step, so undo returns to the stored picture and the view is marked unsaved.
    for (const security::DraftView& restored : keeper->takeRestoredViews())
        for (View* view : {m_frontBack.get(), m_side.get()})
            if (view->fileName == restored.name) {
                view->surface->paintStretched(restored.image);
                view->history.record(Kind::Drawing);
                showMarks(*view);
            }
}

// Whatever was not stored when the window closes has been thrown away by the nurse.
void frmAnatomicalDiagram::done(int result) {
    QDialog::done(result);
    // The base close runs first, then the admission's drafts are set empty. Every way of closing
    // goes through here, so none keeps them.
    if (security::DraftKeeper* keeper = security::DraftKeeper::forAdmission(strIDNum)) keeper->setViews({});
}

// The marks follow the history even when there was nothing to undo: a release that drew nothing
// marked the view, and the view is still what it was.
void frmAnatomicalDiagram::undo() {
    View& view = shownView();
    view.history.undo();
    showMarks(view);
}

void frmAnatomicalDiagram::redo() {
    View& view = shownView();
    view.history.redo();
    showMarks(view);
}

qsizetype frmAnatomicalDiagram::undoBytes(bool sideView) const {
    return (sideView ? m_side : m_frontBack)->history.bytesHeld();
}

void frmAnatomicalDiagram::surfaceKeyPress(int code) {
    // Codes follow keyTyped's convention of 8 for Backspace and 13 for Enter; they are ignored
    // unless the text tool is chosen.
    if (m_state.strTool == DiagramTool::Text) m_notes.type(code, m_state.dblFontSize, m_state.lngColor);
}

void frmAnatomicalDiagram::Timer1_Timer() {
    if (m_state.strTool == DiagramTool::Text) m_notes.blink();
}

// ---- Views ----

void frmAnatomicalDiagram::cmdFrontBack_Click() {
    m_picture1->show();
    m_picture2->hide();
}

void frmAnatomicalDiagram::cmdSide_Click() {
    m_picture2->show();
    m_picture1->hide();
}

void frmAnatomicalDiagram::cmdClear_Click() {
    View& view = shownView();
    // The outline is stretched over the shown view and recorded as a Cleared step. showMarks turns
    // that into the cleared mark, so Save deletes the stored picture. The surface's picture for
    // printing is not touched.
    view.surface->paintStretched(view.outline());
    view.history.record(Kind::Cleared);
    showMarks(view);
}

// ---- Storage ----

frmAnatomicalDiagram::WriteResult frmAnatomicalDiagram::StoreImage(View& view) {
    const PictureOwner owner{strIDNum, HospNum,
                             modPublic::objCurrentUser ? modPublic::objCurrentUser->EmployeeCode() : QString()};
    PictureVersion shown = view.version;
    // Loops until a write succeeds, fails or the nurse stops. A refused write returns the current
    // stored version, and Save Mine retries against that version. Only a written store moves
    // view.version and marks the history stored.
    for (;;) {
        PictureWrite write;
        try {
            // Inside the try, so the busy pointer is gone before any message box below.
            BusyPointer busy;
            PictureStore store(modPublic::Connection(), PrepareTemporaryFolder(m_state.strWinDrive));
            write = store.store(view.surface->image(), view.fileName, owner, shown);
        } catch (const InvalidPictureFile& invalid) {
            m_state.blnStoreOK = false;
            MsgBox(invalid.description(), MsgButtons::Ok, MsgIcon::None, QStringLiteral("Oops!"));
            return WriteResult::Failed;
        } catch (const Error& failure) {
            m_state.blnStoreOK = false;
            MsgBox(failure.description());
            return WriteResult::Failed;
        }
        if (write.written) {
            view.version = write.current;
            view.history.markStored();
            showMarks(view);
            m_state.blnStoreOK = true;
            return WriteResult::Done;
        }
        m_state.blnStoreOK = false;
        // Keep Theirs and Back to Drawing both end the save as Stopped, with blnStoreOK left
        // false.
        if (!overwriteAfterConflict(view, write.current, false)) return WriteResult::Stopped;
        shown = write.current;
    }
}

// Clear, then Save: the stored picture goes, unless another workstation stored the view since.
frmAnatomicalDiagram::WriteResult frmAnatomicalDiagram::DeleteStoredImage(View& view) {
    PictureVersion shown = view.version;
    // The same conflict loop as StoreImage. Errors from remove are not caught here and go to the
    // caller.
    for (;;) {
        PictureWrite write;
        {
            BusyPointer busy;
            write = PictureStore(modPublic::Connection(), QString())
                        .remove(strIDNum, view.fileName, shown, modPublic::objCurrentUser->EmployeeCode());
        }
        if (write.written) {
            view.version = write.current;
            view.history.markStored();
            showMarks(view);
            return WriteResult::Done;
        }
        if (!overwriteAfterConflict(view, write.current, true)) return WriteResult::Stopped;
        shown = write.current;
    }
}

// Another workstation stored or deleted the view since this window read it. Nothing was written and
// nothing is locked: the nurse decides. True: write over theirs. Otherwise the view shows theirs
// (reloaded) or stays as the nurse left it. Enter and Esc go back to drawing, which loses nothing.
bool frmAnatomicalDiagram::overwriteAfterConflict(View& view, const PictureVersion& theirs, bool deleting) {
    QStringList lines;
    // The YesNoCancel buttons are relabelled: Yes is Keep Theirs, No is Save Mine, and Cancel is
    // Back to Drawing, also the default. So only No returns true. Keep Theirs reloads through
    // loadView, which restarts the history and resets the marks.
    if (theirs.stored)
        lines << QStringLiteral("Another workstation stored the %1 of this diagram after you opened it: saved by %2 on %3.")
                     .arg(view.name, theirs.storedBy.isEmpty() ? QStringLiteral("an unknown user") : theirs.storedBy,
                          DateTimeText(theirs.storedAt()));
    else
        lines << QStringLiteral("Another workstation removed the stored %1 of this diagram after you opened it.").arg(view.name);
    lines << QString() << QStringLiteral("Nothing has been saved yet; your drawing is still on the screen.")
          << QStringLiteral("Keep Theirs: show the view as stored there; your drawing on it is given up.")
          << (deleting ? QStringLiteral("Save Mine: clear their picture as you cleared yours.")
                       : QStringLiteral("Save Mine: save your drawing over theirs."))
          << QStringLiteral("Back to Drawing: change nothing now.");
    MessageBoxRequest question{lines.join(u'\n'), MsgButtons::YesNoCancel, MsgIcon::Exclamation, kProgramTitle,
                               {QStringLiteral("&Keep Theirs"), QStringLiteral("&Save Mine"), QStringLiteral("&Back to Drawing")},
                               MsgAnswer::Cancel};
    switch (MsgBox(question)) {
    case MsgAnswer::No: return true;
    case MsgAnswer::Yes: loadView(view); break;
    default: break;
    }
    return false;
}

std::optional<PictureVersion> frmAnatomicalDiagram::LoadOnePictureFromDBOnly(DrawingSurface& surface,
                                                                               QString& strFileName) {
    // Returns nothing both when nothing is stored and when the load failed after a message.
    // strFileName and the surface change only when a picture was found.
    BusyPointer busy;
    try {
        std::optional<StoredPicture> stored = PictureStore(modPublic::Connection(), QString()).load(strIDNum, strFileName);
        if (!stored) return std::nullopt;
        strFileName = stored->fileName;
        surface.setPicture(stored->picture);
        return stored->version;
    } catch (const Error& failure) {
        MsgBox(failure.description());
        return std::nullopt;
    }
}

// The surface takes the stored picture, which is what gets printed. A drawing or Clear not stored
// stays on screen, still marked unsaved, instead of being replaced by the older stored picture. An
// unchanged view now shows what is stored, whoever stored it.
void frmAnatomicalDiagram::reloadStoredPicture(View& view) {
    // The image is kept first because a load puts the stored picture into the surface. A changed
    // or cleared view gets its image back, so only its picture for printing changes. For an
    // unchanged view the history restarts only when the stored picture differs from what was
    // shown.
    const QImage shownImage = view.surface->image();
    QString fileName = view.fileName;
    const std::optional<PictureVersion> stored = LoadOnePictureFromDBOnly(*view.surface, fileName);
    if (view.changed || view.cleared) {
        view.surface->restoreImage(shownImage);
        return;
    }
    if (!stored) return;
    view.version = *stored;
    if (view.surface->image() != shownImage) view.history.restart(Kind::Drawing);
}

// Deletes the cleared views, then stores the drawn ones. Failed: a view is still unsaved.
frmAnatomicalDiagram::WriteResult frmAnatomicalDiagram::saveSteps() {
    // Deletes come first, and a Stopped at any point ends the save at once. A store that Failed
    // lets the other view still be tried, and the overall result is then Failed.
    for (View* view : {m_frontBack.get(), m_side.get()})
        if (view->cleared && DeleteStoredImage(*view) == WriteResult::Stopped) return WriteResult::Stopped;
    WriteResult result = WriteResult::Done;
    for (View* view : {m_frontBack.get(), m_side.get()}) {
        if (!view->changed) continue;
        const WriteResult stored = StoreImage(*view);
        if (stored == WriteResult::Stopped) return stored;
        if (stored == WriteResult::Failed) result = stored;
    }
    return result;
}

// The result is not needed here; the store calls already told the nurse what went wrong.
void frmAnatomicalDiagram::cmdSave_Click() { saveSteps(); }

void frmAnatomicalDiagram::cmdExit_Click() {
    if (!m_state.blnDirty) {
        accept();
        return;
    }
    switch (MsgBox(QStringLiteral("Do you want to save the changes before closing the application?"),
                   MsgButtons::YesNoCancel, MsgIcon::Question, QString())) {
    case MsgAnswer::Yes:
        // A drawing whose store failed, or a conflict with another workstation, keeps the window open.
        if (saveSteps() == WriteResult::Done) accept();
        break;
    case MsgAnswer::No:
        // No drops only the cleared marks and blnDirty; the changed marks and images are left, and
        // done() then empties the drafts.
        m_state.blnFBCleared = false;
        m_state.blnSideCleared = false;
        m_state.blnDirty = false;
        accept();
        break;
    default: break;
    }
}

// ---- The medical examination report ----

bool frmAnatomicalDiagram::LoadReportHeader(const QString& fileName) {
    std::optional<ReportHeader> header = ReadReportHeader(modPublic::Connection(), strIDNum, fileName);
    // False when ReadReportHeader finds no row: no stored picture of the view, or no valid vital
    // signs. Prepared-by is the current user's name, empty when there is no user.
    if (!header) return false;
    m_header = *header;
    m_header.strPreparedBy = modPublic::objCurrentUser ? modPublic::objCurrentUser->employeename() : QString();
    return true;
}

void frmAnatomicalDiagram::printPage(View& view) {
    ReportHospital hospital;
    if (modPublic::objCurrentUser) {
        hospital.name = modPublic::objCurrentUser->CompanyName();
        hospital.address = modPublic::objCurrentUser->CompanyAddress();
    }
    std::unique_ptr<Printout> printout = PrintService::begin(QStringLiteral("Medical Examination Report"), strIDNum);
    // The page is set to portrait with its margins before anything is painted. The surface's
    // picture, stored or outline, is printed, not the image being drawn on.
    PrepareExaminationPage(printout->device());
    PaintExaminationPage(*printout, hospital, m_header, view.surface->picture());
    PrintService::finish(*printout);
}

// PrintFrontBackPage and PrintSidePage: a view drawn since its last store is stored first, so
// the page always shows the picture as stored.
void frmAnatomicalDiagram::PrintViewPage(View& view) {
    // Only after this view's print button has been used is a changed view stored first and the
    // stored picture reloaded. A Stopped store ends printing, while a Failed one still prints the
    // picture stored before.
    if (view.printUsed && view.changed && StoreImage(view) == WriteResult::Stopped) return;
    BusyPointer busy;
    if (view.printUsed) reloadStoredPicture(view);
    // Fails when no stored picture or vital signs exist; the view's own missing message is then
    // shown.
    if (LoadReportHeader(view.fileName))
        printPage(view);
    else
        MsgBox(view.missingMessage, MsgButtons::Ok, MsgIcon::Information, kMessageTitle);
}

void frmAnatomicalDiagram::cmdPrintFrontBack_Click() {
    PrintoutNotices notices;
    // Set first, so this print and later ones store and reload the view. A view showing a Clear is
    // reported missing without printing.
    m_state.blnPrintFBUsed = true;
    if (m_state.blnFBCleared)
        MsgBox(m_frontBack->missingMessage, MsgButtons::Ok, MsgIcon::Information, kMessageTitle);
    else
        PrintViewPage(*m_frontBack);
}

void frmAnatomicalDiagram::cmdPrintSide_Click() {
    PrintoutNotices notices;
    m_state.blnPrintSideUsed = true;
    if (m_state.blnSideCleared)
        MsgBox(m_side->missingMessage, MsgButtons::Ok, MsgIcon::Information, kMessageTitle);
    else
        PrintViewPage(*m_side);
}

void frmAnatomicalDiagram::PrintDiagramPages() {
    // The side page follows the front page only after OK. Without a front header, the side page
    // prints without asking. PrintViewPage reads the header again, so each page gets its own
    // view's header.
    if (LoadReportHeader(kFrontBackFile)) {
        PrintViewPage(*m_frontBack);
        if (LoadReportHeader(kSideFile) &&
            MsgBox(QStringLiteral("Click OK to print next page. Click CANCEL to cancel printing."), MsgButtons::OkCancel,
                   MsgIcon::None, QStringLiteral("Anatomical Diagram Printing")) == MsgAnswer::Ok)
            PrintViewPage(*m_side);
    } else if (LoadReportHeader(kSideFile)) {
        PrintViewPage(*m_side);
    }
}

// The notice of the PDFs written comes once the window has closed, naming every file.
void frmAnatomicalDiagram::cmdSavePrintClose_Click() {
    PrintoutNotices notices;
    // Stopped leaves the window open without printing; Failed still prints the stored pictures.
    if (saveSteps() == WriteResult::Stopped) return;
    {
        BusyPointer busy;
        // Both views are reloaded so each page shows what is now stored.
        reloadStoredPicture(*m_frontBack);
        reloadStoredPicture(*m_side);
        PrintDiagramPages();
    }
    // As with Exit, a drawing whose store failed keeps the window open for another try.
    if (!m_state.blnFBChanged && !m_state.blnSideChanged) accept();
}

} // namespace ward::diagram
