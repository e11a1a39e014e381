#pragma once

#include <QColor>
#include <QLabel>
#include <QPointF>
#include <QPointer>

namespace ward::diagram {

class DrawingSurface;

// Short notes typed onto the views. A release places a pending label, typed keys go into it with a
// blinking "|" as cursor, and the next release writes its text into the image of the surface that
// holds it. At most one label is pending at a time, whichever surface holds it.
class TextNotes {
public:
    // A release with the Text tool on `surface` at `at` (surface pixels). With a label pending, its
    // text is written in `color` into the surface that holds it and the next release starts anew.
    void release(DrawingSurface& surface, const QPointF& at, const QColor& color);
    // A key typed while the Text tool is chosen: 8 Backspace, 13 Enter, otherwise a character.
    void type(int code, double fontSize, const QColor& color);
    // Called every 500 ms while the Text tool is chosen.
    void blink();

    QLabel* pending() const { return m_active; }

private:
    static QString withoutCursor(const QString& caption);
    void commit(const QColor& color);

    QPointer<QLabel> m_active;
    QPointer<DrawingSurface> m_holder;
};

} // namespace ward::diagram
