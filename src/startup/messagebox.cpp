#include "startup/messagebox.h"

#include "startup/errorlog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QWindow>

namespace ward {

namespace {
MessageBoxSeam::Responder& responder() {
    static MessageBoxSeam::Responder r;
    return r;
}
MessageBoxSeam::NoticeSink& noticeSink() {
    static MessageBoxSeam::NoticeSink s;
    return s;
}

QMessageBox::StandardButtons standardButtons(MsgButtons buttons) {
    switch (buttons) {
    case MsgButtons::Ok: return QMessageBox::Ok;
    case MsgButtons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case MsgButtons::YesNo: return QMessageBox::Yes | QMessageBox::No;
    case MsgButtons::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MsgButtons::SaveDiscardCancel: return QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

QMessageBox::Icon standardIcon(MsgIcon icon) {
    switch (icon) {
    case MsgIcon::None: return QMessageBox::NoIcon;
    case MsgIcon::Information: return QMessageBox::Information;
    case MsgIcon::Question: return QMessageBox::Question;
    case MsgIcon::Exclamation: return QMessageBox::Warning;
    case MsgIcon::Critical: return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

// The position of a standard button among the buttons a box was asked for.
qsizetype captionIndex(QMessageBox::StandardButton standard, MsgButtons buttons) {
    switch (standard) {
    case QMessageBox::Ok:
    case QMessageBox::Yes:
    case QMessageBox::Save: return 0;
    case QMessageBox::No:
    case QMessageBox::Discard: return 1;
    case QMessageBox::Cancel: return buttons == MsgButtons::OkCancel ? 1 : 2;
    default: return 0;
    }
}

QMessageBox::StandardButton standardButtonOf(MsgAnswer answer) {
    switch (answer) {
    case MsgAnswer::Ok: return QMessageBox::Ok;
    case MsgAnswer::Cancel: return QMessageBox::Cancel;
    case MsgAnswer::Yes: return QMessageBox::Yes;
    case MsgAnswer::No: return QMessageBox::No;
    case MsgAnswer::Save: return QMessageBox::Save;
    case MsgAnswer::Discard: return QMessageBox::Discard;
    }
    return QMessageBox::NoButton;
}

// A run of characters without a blank cannot wrap and would make the box wider than the screen.
QString withLongRunsBroken(const QString& text) {
    constexpr qsizetype kLongestRun = 60;
    QString broken;
    qsizetype run = 0;
    for (const QChar character : text) {
        run = character.isSpace() ? 0 : run + 1;
        if (run > kLongestRun) {
            broken += u'\n';
            run = 1;
        }
        broken += character;
    }
    return broken;
}

// A box larger than the screen hides its own buttons. A text longer than a box can show is cut for
// display; the whole text stays readable (and can be copied) under "Show Details...".
void showWithinTheScreen(QMessageBox& box, const QString& text) {
    constexpr qsizetype kShownCharacters = 1200;
    constexpr qsizetype kShownLines = 20;
    QString shown = text.left(kShownCharacters);
    qsizetype lineBreak = -1;
    for (qsizetype line = 0; line < kShownLines; ++line) {
        lineBreak = shown.indexOf(u'\n', lineBreak + 1);
        if (lineBreak < 0)
            break;
    }
    if (lineBreak >= 0)
        shown.truncate(lineBreak);
    if (shown.size() < text.size())
        shown += QChar(0x2026);
    shown = withLongRunsBroken(shown);
    if (shown == text)
        return;
    box.setText(shown);
    box.setDetailedText(text);
}

MsgAnswer answerOf(int button, MsgButtons buttons) {
    switch (button) {
    case QMessageBox::Ok: return MsgAnswer::Ok;
    case QMessageBox::Yes: return MsgAnswer::Yes;
    case QMessageBox::No: return MsgAnswer::No;
    case QMessageBox::Cancel: return MsgAnswer::Cancel;
    case QMessageBox::Save: return MsgAnswer::Save;
    case QMessageBox::Discard: return MsgAnswer::Discard;
    default:
        // The window's close box: Cancel where there is one, otherwise the only or the "No" answer.
        if (buttons == MsgButtons::Ok) return MsgAnswer::Ok;
        if (buttons == MsgButtons::YesNo) return MsgAnswer::No;
        return MsgAnswer::Cancel;
    }
}
} // namespace

MsgAnswer MsgBox(const QString& text, MsgButtons buttons, MsgIcon icon, const std::optional<QString>& title,
                 const QStringList& captions) {
    // A box with only OK that is not mere information tells the user something went wrong.
    if (buttons == MsgButtons::Ok && icon != MsgIcon::Information) ErrorLog::write(text);
    return MsgBox(MessageBoxRequest{text, buttons, icon, title.value_or(kProgramTitle), captions, std::nullopt});
}

MsgAnswer MsgBox(const MessageBoxRequest& request) {
    if (responder()) return responder()(request);

    QMessageBox box(standardIcon(request.icon), request.title, request.text, standardButtons(request.buttons),
                    QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    for (QMessageBox::StandardButton standard :
         {QMessageBox::Ok, QMessageBox::Yes, QMessageBox::No, QMessageBox::Save, QMessageBox::Discard,
          QMessageBox::Cancel}) {
        QAbstractButton* button = box.button(standard);
        if (!button) continue;
        const qsizetype position = captionIndex(standard, request.buttons);
        if (position >= request.captions.size()) continue;
        button->setText(request.captions.at(position));
        button->setIcon(QIcon()); // the standard icon would say Yes or No, not the caption
    }
    showWithinTheScreen(box, request.text);
    // An empty title would show the program's name in its place.
    if (request.title.isEmpty()) box.setWindowTitle(QStringLiteral(" "));
    if (request.buttons == MsgButtons::SaveDiscardCancel) {
        box.setDefaultButton(QMessageBox::Save);
        box.setEscapeButton(QMessageBox::Cancel);
    }
    if (request.defaultAnswer) box.setDefaultButton(standardButtonOf(*request.defaultAnswer));
    return answerOf(box.exec(), request.buttons);
}

void ShowNotice(const QString& text) {
    if (noticeSink()) {
        noticeSink()(text);
        return;
    }
    // Not a child of the active window, which may be about to close (a diagram's Save Print & Close):
    // a window of its own, kept above that window and usable while it is open.
    auto* box = new QMessageBox(QMessageBox::Information, kProgramTitle, text, QMessageBox::Ok);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setAttribute(Qt::WA_QuitOnClose, false); // leaving the program does not wait for it
    box->setModal(false);
    box->winId();
    if (QWidget* active = QApplication::activeWindow(); active && active->isVisible() && active->windowHandle())
        box->windowHandle()->setTransientParent(active->windowHandle());
    box->show();
}

void MessageBoxSeam::setResponder(Responder r) { responder() = std::move(r); }
void MessageBoxSeam::setNoticeSink(NoticeSink sink) { noticeSink() = std::move(sink); }
void MessageBoxSeam::reset() {
    responder() = nullptr;
    noticeSink() = nullptr;
}

} // namespace ward
