#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRect>

class QWidget;

namespace ward::diagram::test {

// The font families the program maps at start: the window's and the report's fonts measure as there.
void UseProgramFonts();

// Pointer events as the surfaces receive them from a mouse, with the buttons held during a move.
void Press(QWidget& surface, Qt::MouseButton button, QPointF at);
void Move(QWidget& surface, Qt::MouseButtons held, QPointF at);
void Release(QWidget& surface, Qt::MouseButton button, QPointF at);
// Moves to `from` with no button, presses, drags to `to` in steps, releases.
void Stroke(QWidget& surface, QPointF from, QPointF to, Qt::MouseButton button = Qt::LeftButton);

// The smallest rectangle holding every pixel that differs between the two images (empty: none).
QRect ChangedArea(const QImage& before, const QImage& after);
// How many pixels of column `x`, rows `top`..`bottom`, have exactly `color`.
int CountInColumn(const QImage& image, int x, int top, int bottom, const QColor& color);
bool IsBlank(const QImage& image, const QRect& area); // every pixel white

} // namespace ward::diagram::test
