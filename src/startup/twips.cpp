/*
 * Converts between twips and pixels at the primary screen's logical horizontal DPI, rounding to
 * the nearest whole number.
 */
#include "startup/twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace ward {

namespace {
double logicalDpi() {
    if (auto* screen = QGuiApplication::primaryScreen()) return screen->logicalDotsPerInchX();
    return 96.0;
}
} // namespace

// At 96 DPI, 1440 twips give 96 pixels and 15 twips give 1; with no screen, 96 is assumed.
int TwipsToPixels(int twips) { return static_cast<int>(std::lround(twips * logicalDpi() / 1440.0)); }
int PixelsToTwips(int pixels) { return static_cast<int>(std::lround(pixels * 1440.0 / logicalDpi())); }

QRect TwipsRect(int left, int top, int width, int height) {
    return QRect(TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width), TwipsToPixels(height));
}

} // namespace ward
