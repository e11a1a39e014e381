#include "startup/messagebox.h"

#include "startup/errorlog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>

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
    MessageBoxRequest request{text, buttons, icon, title.value_or(kProgramTitle), captions};
    // A box with only OK that is not mere information tells the user something went wrong.
    if (buttons == MsgButtons::Ok && icon != MsgIcon::Information) ErrorLog::write(text);
    if (responder()) return responder()(request);

    QMessageBox box(standardIcon(icon), request.title, text, standardButtons(buttons),
                    QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    for (QMessageBox::StandardButton standard :
         {QMessageBox::Ok, QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel}) {
        QAbstractButton* button = box.button(standard);
        if (!button) continue;
        const qsizetype position = captionIndex(standard, buttons);
        if (position < captions.size()) button->setText(captions.at(position));
    }
    return answerOf(box.exec(), buttons);
}

void ShowNotice(const QString& text) {
    if (noticeSink()) {
        noticeSink()(text);
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Information, kProgramTitle, text, QMessageBox::Ok,
                                QApplication::activeWindow());
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
}

void MessageBoxSeam::setResponder(Responder r) { responder() = std::move(r); }
void MessageBoxSeam::setNoticeSink(NoticeSink sink) { noticeSink() = std::move(sink); }
void MessageBoxSeam::reset() {
    responder() = nullptr;
    noticeSink() = nullptr;
}

} // namespace ward
