/*
 * Sends synthetic mouse input to widgets and compares images pixel by pixel for the diagram tests.
 * Press, Move and Release all go through send, which delivers each event synchronously, so the
 * surface's handler has already run when the call returns. Stroke chains them into a hover, press,
 * drag and release on one surface. The image helpers read pixels directly and need no widget.
 */
#include "diagramtestkit.h"

#include <QApplication>
#include <QFont>
#include <QMouseEvent>
#include <QWidget>

namespace ward::diagram::test {

namespace {
// The global position is mapped from the widget's own coordinates, and no keyboard modifiers are
// set.
void send(QWidget& surface, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPointF at) {
    QMouseEvent event(type, at, surface.mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(&surface, &event);
}
} // namespace

// Two font families are mapped onto one substitute family, so text measures the same on machines
// that lack the originals.
void UseProgramFonts() {
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
}

// A press reports its own button as held; a release reports nothing held.
void Press(QWidget& surface, Qt::MouseButton button, QPointF at) {
    send(surface, QEvent::MouseButtonPress, button, button, at);
}
void Move(QWidget& surface, Qt::MouseButtons held, QPointF at) {
    send(surface, QEvent::MouseMove, Qt::NoButton, held, at);
}
void Release(QWidget& surface, Qt::MouseButton button, QPointF at) {
    send(surface, QEvent::MouseButtonRelease, button, Qt::NoButton, at);
}

// The first move, with no button held, lets the surface see the pointer arrive before the press.
// The four drag moves land at 1/4, 2/4, 3/4 and 4/4 of the way. For example, (440,300) to
// (560,300) gives x = 470, 500, 530 and 560, so the last move is already at `to` when the release
// arrives.
void Stroke(QWidget& surface, QPointF from, QPointF to, Qt::MouseButton button) {
    Move(surface, Qt::NoButton, from);
    Press(surface, button, from);
    constexpr int kSteps = 4;
    for (int i = 1; i <= kSteps; ++i) Move(surface, button, from + (to - from) * i / kSteps);
    Release(surface, button, to);
}

// Both images are converted to RGB32, so a format difference alone does not count as a change.
// Each differing pixel widens the box. For example, differences at (3,4) and (7,2) give
// QRect(3,2,5,3), and no differences leave the empty default QRect. The loops use the first
// image's size.
QRect ChangedArea(const QImage& before, const QImage& after) {
    QRect area;
    const QImage a = before.convertToFormat(QImage::Format_RGB32);
    const QImage b = after.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) area |= QRect(x, y, 1, 1);
    return area;
}

// Both ends of the row range are inclusive: top 290 and bottom 310 read 21 pixels. Colours must
// match exactly.
int CountInColumn(const QImage& image, int x, int top, int bottom, const QColor& color) {
    int count = 0;
    for (int y = top; y <= bottom; ++y)
        if (image.pixelColor(x, y) == color) ++count;
    return count;
}

// QRect's right and bottom are inclusive, so QRect(310,0,100,100) checks x 310..409. The loop
// stops at the first pixel that is not white.
bool IsBlank(const QImage& image, const QRect& area) {
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y) != QColor(Qt::white)) return false;
    return true;
}

} // namespace ward::diagram::test
