#pragma once

#include <QSize>

class QWidget;

namespace ward {

// Puts a window's fixed layout into a scroll area filling the window, so that every control stays
// reachable when the window has to be smaller than its layout (large fonts, a small screen).
// Returns the widget to build the layout on, of exactly `client` size; the window opens at that
// size and can be made smaller (down to a usable minimum), never larger unless `growable`.
QWidget& ScrollingClientArea(QWidget& window, QSize client, bool growable);

// Keeps the whole window, frame included, on the available area of its screen: a window larger
// than that area is shrunk to it, one reaching past an edge is moved in. With `centre`, the window
// is also centred on that area.
void PlaceOnScreen(QWidget& window, bool centre);

// Does PlaceOnScreen, without centring, every time the window is shown.
void KeepOnScreen(QWidget& window);

} // namespace ward
