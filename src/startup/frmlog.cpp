/*
 * Keeps a single log window in a static guarded pointer: instance creates it on demand, closeEvent
 * forgets it, and WriteLogLines sends text through addLines, shows the window and processes
 * events. Sizes are in twips, and Form_Resize keeps the text box a fixed margin inside the
 * window's frame.
 */
#include "startup/frmlog.h"

#include "startup/modpublic.h"
#include "startup/screenfit.h"
#include "startup/text.h"
#include "startup/twips.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QPointer>
#include <QShortcut>
#include <QTextCursor>

namespace ward {

namespace {
// QPointer turns null when the window is deleted, so current() never returns a dangling window.
QPointer<frmLog>& openLog() {
    static QPointer<frmLog> log;
    return log;
}

// Client size, text position and margins are in twips, converted by TwipsToPixels where they are
// used.
constexpr int kClientWidth = 11340;
constexpr int kClientHeight = 7335;
constexpr int kTextLeft = 120;
constexpr int kTextTop = 120;
constexpr int kWidthMargin = 300;  // outer width minus the text box's width
constexpr int kHeightMargin = 777; // outer height minus the text box's height
} // namespace

frmLog::frmLog(QWidget* parent) : QWidget(parent), txtLog(new QPlainTextEdit(this)) {
    setObjectName(QStringLiteral("frmLog"));
    setWindowTitle(QStringLiteral("Log"));
    KeepOnScreen(*this);
    setAttribute(Qt::WA_DeleteOnClose);
    resize(TwipsToPixels(kClientWidth), TwipsToPixels(kClientHeight));

    txtLog->setObjectName(QStringLiteral("txtLog"));
    txtLog->setAccessibleName(QStringLiteral("Log"));
    txtLog->move(TwipsToPixels(kTextLeft), TwipsToPixels(kTextTop));
    txtLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtLog->setUndoRedoEnabled(false); // a written line is never taken back
    txtLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont font(QStringLiteral("Consolas"), 9);
    font.setStyleHint(QFont::Monospace);
    txtLog->setFont(font);
    // Sizes the text box right away from the window size set above.
    Form_Resize();

    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
}

frmLog* frmLog::current() { return openLog().data(); }

frmLog& frmLog::instance() {
    if (!openLog()) openLog() = new frmLog;
    return *openLog();
}

QString frmLog::text() const { return ToStoredLineBreaks(txtLog->toPlainText()); }

void frmLog::addLines(const QStringList& lines, bool append) {
    QString block;
    if (append) {
        // Appending puts a line feed before each line, so the block follows the old text: lines a,
        // b give "\na\nb".
        for (const QString& line : lines) block += u'\n' + ToEditorLineBreaks(line);
    } else {
        // Prepending walks the lines backwards, each followed by a line feed, so that, as with
        // separate WriteLog calls, the last line ends on top: a, b give "b\na\n".
        for (auto line = lines.crbegin(); line != lines.crend(); ++line) block += ToEditorLineBreaks(*line) + u'\n';
    }
    QTextCursor cursor(txtLog->document());
    cursor.movePosition(append ? QTextCursor::End : QTextCursor::Start);
    cursor.insertText(block);
    txtLog->moveCursor(QTextCursor::Start);
}

// A closed log is gone at once, even before Qt deletes the window: the next line starts a new one.
void frmLog::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    // Only an accepted close of the tracked window clears the pointer.
    if (event->isAccepted() && openLog() == this) openLog().clear();
}

void frmLog::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Form_Resize();
}

// The text box follows the window; a dimension that would become negative keeps its old value.
void frmLog::Form_Resize() {
    const QSize outer = frameGeometry().size();
    const int width = outer.width() - TwipsToPixels(kWidthMargin);
    const int height = outer.height() - TwipsToPixels(kHeightMargin);
    txtLog->resize(width >= 0 ? width : txtLog->width(), height >= 0 ? height : txtLog->height());
}

namespace modPublic {

void WriteLog(const QString& text, bool append) { WriteLogLines({text}, append); }

void WriteLogLines(const QStringList& lines, bool append) {
    // An empty list neither creates nor shows the window.
    if (lines.isEmpty()) return;
    frmLog& log = frmLog::instance();
    log.addLines(lines, append);
    if (!log.isVisible()) log.show();
    // Processing events lets the new text paint even while the caller keeps the event loop busy.
    QCoreApplication::processEvents();
}

} // namespace modPublic
} // namespace ward
