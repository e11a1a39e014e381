#include "admission/wrappingbutton.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace ward::admission {

namespace {

// Only the first single "&" gives the button its Alt key; a later one ("P&rint &Admission Record")
// would be underlined although another control answers that key, so it is drawn as plain text.
QString WithOneAccessKey(const QString& caption) {
    QString shown;
    bool marked = false;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == u'&' && i + 1 < caption.size()) {
            if (caption[i + 1] == u'&') {
                shown += QStringLiteral("&&");
                ++i;
                continue;
            }
            if (marked)
                continue;
            marked = true;
        }
        shown += caption[i];
    }
    return shown;
}

} // namespace

void WrappingButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString caption = WithOneAccessKey(option.text);
    option.text.clear(); // the style draws the frame, the focus and any picture; the caption follows
    painter.drawControl(QStyle::CE_PushButton, option);

    int flags = Qt::AlignCenter | Qt::TextWordWrap | Qt::TextShowMnemonic;
    if (!style()->styleHint(QStyle::SH_UnderlineShortcut, &option, this))
        flags |= Qt::TextHideMnemonic;
    const QRect contents = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    style()->drawItemText(&painter, contents, flags, option.palette, isEnabled(), caption,
                          QPalette::ButtonText);
}

} // namespace ward::admission
