/*
 * Drives the Text tool's single pending label. A release either places a label on a surface or,
 * when one is pending, commits it; type edits its caption, and blink toggles a trailing cursor.
 * The QPointer fields become null if the label or surface is destroyed, and type and blink then
 * act as if nothing were pending.
 */
#include "diagram/textnotes.h"

#include "diagram/drawingsurface.h"

#include <QLabel>

namespace ward::diagram {

namespace {
const QChar kCursor = u'|';

void setTextColor(QLabel& label, const QColor& color) {
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, color);
    label.setPalette(palette);
}

void setCaption(QLabel& label, const QString& caption) {
    label.setText(caption);
    label.adjustSize();
}
} // namespace

QString TextNotes::withoutCursor(const QString& caption) {
    return caption.endsWith(kCursor) ? caption.chopped(1) : caption;
}

void TextNotes::release(DrawingSurface& surface, const QPointF& at, const QColor& color) {
    if (m_active) {
        commit(color);
        return;
    }
    QLabel* label = surface.addLabel();
    label->move(at.toPoint());
    label->show();
    m_active = label;
    m_holder = &surface;
}

void TextNotes::commit(const QColor& color) {
    QLabel& label = *m_active;
    const QString text = withoutCursor(label.text());
    setCaption(label, text);
    if (!text.isEmpty()) {
        setTextColor(label, color);
        m_holder->setDrawColor(color);
        // Drawn one pixel right of and below the label's position, after the surface's draw color
        // is set to the note's color.
        m_holder->drawText(QPointF(label.x() + 1, label.y() + 1), text);
    }
    label.hide(); // an empty label is simply abandoned

    m_active = nullptr;
    m_holder = nullptr;
}

void TextNotes::type(int code, double fontSize, const QColor& color) {
    if (!m_active) return;
    QLabel& label = *m_active;
    QFont font = label.font();
    font.setPointSizeF(fontSize);
    label.setFont(font);
    QString caption = withoutCursor(label.text());
    // 8 removes the last character (nothing on an empty caption), 13 is ignored and any other code
    // is appended as one character; the font size is applied on every key, Enter included.
    if (code == 8) {
        caption.chop(1);
    } else if (code != 13) {
        setTextColor(label, color);
        caption += QChar(code);
    }
    setCaption(label, caption);
}

void TextNotes::blink() {
    if (!m_active) return;
    const QString caption = m_active->text();
    setCaption(*m_active, caption.endsWith(kCursor) ? caption.chopped(1) : caption + kCursor);
}

} // namespace ward::diagram
