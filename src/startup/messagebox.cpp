#include "startup/messagebox.h"

#include "startup/errorlog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QPointer>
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
    case QMessageBox::Yes: return 0;
    case QMessageBox::No: return 1;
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
    }
    return QMessageBox::NoButton;
}

MsgAnswer answerOf(int button, MsgButtons buttons) {
    switch (button) {
    case QMessageBox::Ok: return MsgAnswer::Ok;
    case QMessageBox::Yes: return MsgAnswer::Yes;
    case QMessageBox::No: return MsgAnswer::No;
    case QMessageBox::Cancel: return MsgAnswer::Cancel;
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
         {QMessageBox::Ok, QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel}) {
        QAbstractButton* button = box.button(standard);
        if (!button) continue;
        const qsizetype position = captionIndex(standard, request.buttons);
        if (position >= request.captions.size()) continue;
        button->setText(request.captions.at(position));
        button->setIcon(QIcon()); // the standard icon would say Yes or No, not the caption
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
