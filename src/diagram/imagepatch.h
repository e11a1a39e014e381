#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>

namespace ward::diagram {

// The pixels of one rectangle of a view, kept compressed: an undo step holds only the region a
// stroke, text or Clear covered, and line art on white packs to a small fraction of its size.
class ImagePatch {
public:
    ImagePatch(const QImage& image, const QRect& area);

    QRect area() const { return m_area; }
    qsizetype bytesHeld() const { return m_pixels.size(); }

    // Writes the kept pixels into `image` and keeps the ones they replace instead.
    void swapWith(QImage& image);

private:
    QRect m_area;
    QByteArray m_pixels; // compressed rows of 32-bit pixels
};

} // namespace ward::diagram
