#pragma once

#include <QRect>

namespace ward {

// Window geometry is laid out in twips: 1440 to the logical inch of the screen.
int TwipsToPixels(int twips);
int PixelsToTwips(int pixels);
QRect TwipsRect(int left, int top, int width, int height);

} // namespace ward
