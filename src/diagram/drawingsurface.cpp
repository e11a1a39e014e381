/*
 * Keeps one diagram view as an RGB32 image sized to the widget, which segment and text calls draw
 * into, and repaints only the rectangles each call touched. Every drawing call first runs
 * fitImageToWidget and then beginChange. beginChange copies the image when a step opens and grows
 * the step's rectangle, so takeStep can hand back the covered pixels as they were before the step.
 * setPicture and restoreImage drop any open step. The rubber band and the child labels are shown
 * over the image but never written into it, and mouse and key events leave as signals.
 */
#include "diagram/drawingsurface.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QFontMetrics>
#include <QPainter>

namespace ward::diagram {

QFont SurfaceFont(double points) {
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setWeight(QFont::Normal);
    font.setPointSizeF(points);
    return font;
}

namespace {
constexpr double kPatternFontSize = 8.25;

QPen drawingPen(const QColor& color, int width) {
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}
} // namespace

// WA_OpaquePaintEvent fits because paintEvent fills every dirty rectangle, either from the image
// or with white. WA_StaticContents lets a widget that grows repaint only the newly exposed part.
DrawingSurface::DrawingSurface(QWidget* parent) : QWidget(parent), m_font(SurfaceFont(kPatternFontSize)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_StaticContents);
    setMouseTracking(true); // the last position is followed with no button held, too
    setFocusPolicy(Qt::StrongFocus);

    // This hidden label is the pattern that addLabel copies: a white-backed, plain-text label in
    // the surface font. It stays at index 0 of m_labels.
    auto* pattern = new QLabel(this);
    pattern->setTextFormat(Qt::PlainText);
    pattern->setAutoFillBackground(true);
    QPalette palette = pattern->palette();
    palette.setColor(QPalette::Window, Qt::white);
    pattern->setPalette(palette);
    pattern->setFont(SurfaceFont(kPatternFontSize));
    pattern->hide();
    m_labels << pattern;
}

// Keeps the old pixels at the top left and fills any new area with white; shrinking crops.
// Example: a 100x80 image on a 120x80 widget gains a 20-pixel white strip on the right. A null
// image becomes an all-white canvas. When the sizes already match nothing happens, so the pixels
// that setPicture shared stay shared.
void DrawingSurface::fitImageToWidget() {
    if (m_image.size() == size()) return;
    QImage resized(size(), QImage::Format_RGB32);
    resized.fill(Qt::white);
    QPainter(&resized).drawImage(0, 0, m_image);
    m_image = resized;
}

// A surface without a picture yet gets its white canvas once it is drawn on or given one: the
// window sizes both views before it loads their stored pictures, which replace the canvas.
void DrawingSurface::resizeEvent(QResizeEvent* event) {
    if (!m_image.isNull()) fitImageToWidget();
    QWidget::resizeEvent(event);
}

void DrawingSurface::setPicture(const QImage& picture) {
    m_stepBase = QImage();
    m_stepArea = QRect();
    m_picture = picture;
    if (picture.size() == size() && picture.format() == QImage::Format_RGB32) {
        // A stored view fills the surface exactly: both share its pixels until the nurse draws on it.
        m_image = picture;
    } else {
        // fitImageToWidget may keep the old drawing, so the fill that follows clears it before the
        // picture goes in at its own size, cropped or padded with white.
        fitImageToWidget();
        m_image.fill(Qt::white);
        QPainter(&m_image).drawImage(0, 0, picture);
    }
    update();
}

void DrawingSurface::paintStretched(const QImage& picture) {
    fitImageToWidget();
    // The whole image becomes the step's area, so undo brings back everything the stretched
    // picture covered.
    beginChange(m_image.rect());
    QPainter painter(&m_image);
    // Smooth transform because the picture is scaled to the image size here.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(m_image.rect(), picture);
    update();
}

void DrawingSurface::restoreImage(const QImage& image) {
    m_stepBase = QImage();
    m_stepArea = QRect();
    // The image is assigned before fitting, so one taken at another widget size is cropped or
    // padded to the current one. m_picture is left as it was.
    m_image = image;
    fitImageToWidget();
    update();
}

void DrawingSurface::drawSegment(const QPointF& from, const QPointF& to) {
    fitImageToWidget();
    // Half the pen width plus 2 pixels around the segment's box covers the round caps. Example:
    // pen width 5 gives margin 4, so a segment from (10,10) to (20,10) marks an area from (6,6)
    // that reaches 4 pixels past (20,10).
    const int margin = m_penWidth / 2 + 2;
    const QRect area = QRectF(from, to).normalized().toAlignedRect().adjusted(-margin, -margin, margin, margin);
    beginChange(area);
    QPainter painter(&m_image);
    painter.setPen(drawingPen(m_drawColor, m_penWidth));
    painter.drawLine(from, to);
    update(area);
}

void DrawingSurface::drawText(const QPointF& topLeft, const QString& text) {
    fitImageToWidget();
    // Text uses a 1-pixel pen, and the surface's pen width stays 1 after this call.
    m_penWidth = 1;
    const QRectF area(topLeft, QSizeF(m_image.width(), m_image.height()));
    // The box is measured with the same flags and rectangle that the draw call uses, so the
    // recorded area matches the drawn text. It is widened by 3 pixels on each side.
    const QRect covered = QFontMetrics(m_font, &m_image)
                              .boundingRect(area.toAlignedRect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text)
                              .adjusted(-3, -3, 3, 3);
    beginChange(covered);
    QPainter painter(&m_image);
    painter.setPen(drawingPen(m_drawColor, m_penWidth));
    painter.setFont(m_font);
    painter.drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    update(covered);
}

void DrawingSurface::beginChange(const QRect& area) {
    // Only the first change of a step takes a base, so the base holds the state from before the
    // step's first drawing. Later changes only grow the area, clipped to the image. An area wholly
    // outside the image leaves the step empty, and the next change takes a new base.
    if (m_stepArea.isEmpty()) m_stepBase = m_image; // shares the pixels until the drawing writes
    m_stepArea |= area & m_image.rect();
}

std::optional<ImagePatch> DrawingSurface::takeStep() {
    if (m_stepArea.isEmpty()) return std::nullopt;
    // The patch holds the base's pixels within the step area. The base reference is dropped after
    // this, so the next drawing opens a new step.
    ImagePatch before(m_stepBase, m_stepArea);
    m_stepBase = QImage();
    m_stepArea = QRect();
    return before;
}

void DrawingSurface::swapPatch(ImagePatch& patch) {
    patch.swapWith(m_image);
    update(patch.area());
}

QRect DrawingSurface::bandRect(const QLineF& line) const {
    // Same margin rule as drawSegment, but with the band width.
    const int margin = m_bandWidth / 2 + 2;
    return QRectF(line.p1(), line.p2()).normalized().toAlignedRect().adjusted(-margin, -margin, margin, margin);
}

void DrawingSurface::startBand(const QPointF& at) {
    // An older band still showing is repainted away before the new zero-length band appears at the
    // press point.
    if (m_bandVisible) update(bandRect(m_band));
    m_band = QLineF(at, at);
    m_bandVisible = true;
    update(bandRect(m_band));
}

void DrawingSurface::moveBandEnd(const QPointF& to, const QColor& color) {
    // Both the old and the new band rectangles are repainted, so no trace of the previous end
    // stays on screen.
    update(bandRect(m_band));
    m_band.setP2(to);
    m_bandColor = color;
    update(bandRect(m_band));
}

void DrawingSurface::hideBand() {
    m_bandVisible = false;
    update(bandRect(m_band));
}

void DrawingSurface::setBandWidth(int pixels) {
    m_bandWidth = pixels;
    // A wider band needs a larger rectangle repainted.
    if (m_bandVisible) update(bandRect(m_band));
}

QLabel* DrawingSurface::addLabel() {
    // The palette and font come from the pattern at index 0, so every label looks alike.
    const QLabel* pattern = m_labels.first();
    auto* label = new QLabel(this);
    label->setTextFormat(Qt::PlainText);
    label->setAutoFillBackground(true);
    label->setPalette(pattern->palette());
    label->setFont(pattern->font());
    label->adjustSize();
    m_labels << label;
    return label;
}

void DrawingSurface::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect dirty = event->rect();
    // Only the dirty rectangle is copied, or filled with white before any image exists. The band
    // is then painted on the widget, never into the image.
    if (m_image.isNull()) painter.fillRect(dirty, Qt::white);
    else painter.drawImage(dirty, m_image, dirty);
    if (m_bandVisible) {
        painter.setPen(drawingPen(m_bandColor, m_bandWidth));
        painter.drawLine(m_band);
    }
}

// Positions are in the widget's pixel coordinates, which are also the image's.
void DrawingSurface::mousePressEvent(QMouseEvent* event) { emit pressed(event->button(), event->position()); }
void DrawingSurface::mouseMoveEvent(QMouseEvent* event) { emit moved(event->buttons(), event->position()); }
void DrawingSurface::mouseReleaseEvent(QMouseEvent* event) { emit released(event->button(), event->position()); }

void DrawingSurface::keyPressEvent(QKeyEvent* event) {
    // Chords with Alt or Ctrl go to the base class and emit nothing. Backspace emits 8 and both
    // Return keys emit 13. Other keys emit one code per character of their text when it starts
    // with a printable character; the rest go to the base class.
    if (event->modifiers() & (Qt::AltModifier | Qt::ControlModifier)) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Backspace: emit keyTyped(8); return;
    case Qt::Key_Return:
    case Qt::Key_Enter: emit keyTyped(13); return;
    default: break;
    }
    const QString typed = event->text();
    if (typed.isEmpty() || !typed.at(0).isPrint()) {
        QWidget::keyPressEvent(event);
        return;
    }
    for (QChar c : typed) emit keyTyped(c.unicode());
}

} // namespace ward::diagram
