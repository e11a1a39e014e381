/*
 * Keeps one rectangle of an image, clipped to the image, as compressed RGB32 pixels. Each swapWith
 * call paints the kept pixels into the image and keeps the ones it replaced, so a second call puts
 * the area back.
 */
#include "diagram/imagepatch.h"

#include <QPainter>

namespace ward::diagram {

namespace {
constexpr int kFastCompression = 1; // a full view packs in milliseconds; higher levels gain little on line art

QByteArray pack(const QImage& image, const QRect& area) {
    // Converting to RGB32 gives the fixed layout that swapWith rebuilds from width and height.
    const QImage part = image.copy(area).convertToFormat(QImage::Format_RGB32);
    return qCompress(part.constBits(), static_cast<int>(part.sizeInBytes()), kFastCompression);
}
} // namespace

ImagePatch::ImagePatch(const QImage& image, const QRect& area) : m_area(area & image.rect()), m_pixels(pack(image, m_area)) {}

void ImagePatch::swapWith(QImage& image) {
    const QByteArray replaced = pack(image, m_area);
    const QByteArray pixels = qUncompress(m_pixels);
    const QImage part(reinterpret_cast<const uchar*>(pixels.constData()), m_area.width(), m_area.height(),
                      QImage::Format_RGB32);
    QPainter painter(&image);
    // Source mode writes the kept pixels as they are instead of blending them with what is there.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(m_area.topLeft(), part);
    painter.end();
    m_pixels = replaced;
}

} // namespace ward::diagram
