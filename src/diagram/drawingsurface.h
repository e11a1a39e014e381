#pragma once

#include "diagram/imagepatch.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QLineF>
#include <QList>
#include <QWidget>
#include <optional>

class QLabel;

namespace ward::diagram {

// One view of the diagram: a persistent image that holds everything drawn on it, the picture it was
// last given (the stored or template picture), a rubber band and the text labels shown above the
// image. Only the image is ever stored or printed; the band and the labels are never part of it.
// Pointer and key events are passed on as signals in the surface's pixel coordinates.
class DrawingSurface : public QWidget {
    Q_OBJECT
public:
    explicit DrawingSurface(QWidget* parent = nullptr);

    const QImage& image() const { return m_image; }
    const QImage& picture() const { return m_picture; }

    // Replaces the whole image by `picture`, drawn at its own size from the top left corner.
    void setPicture(const QImage& picture);
    // Paints `picture` stretched over the whole image, covering everything drawn.
    void paintStretched(const QImage& picture);
    // Puts back an image taken from this surface, keeping the picture it was last given.
    void restoreImage(const QImage& image);

    // Drawing since the last takeStep(): the pixels it covered as they were before (nothing when
    // nothing was drawn). Setting or restoring a picture forgets an open step.
    std::optional<ImagePatch> takeStep();
    // Puts the patch's pixels into the image and leaves the pixels they replaced in the patch.
    void swapPatch(ImagePatch& patch);

    QColor drawColor() const { return m_drawColor; }
    void setDrawColor(const QColor& color) { m_drawColor = color; }
    int penWidth() const { return m_penWidth; }
    void setPenWidth(int pixels) { m_penWidth = pixels; }
    QFont drawFont() const { return m_font; }
    void setFontSize(double points) { m_font.setPointSizeF(points); }

    // Draws into the image in the drawing colour and pen width.
    void drawSegment(const QPointF& from, const QPointF& to);
    // Draws one line of text into the image with its top left corner at `topLeft`.
    void drawText(const QPointF& topLeft, const QString& text);

    // The rubber band of the Line tool, drawn over the image.
    QLineF band() const { return m_band; }
    bool bandVisible() const { return m_bandVisible; }
    void startBand(const QPointF& at);
    void moveBandEnd(const QPointF& to, const QColor& color);
    void hideBand();
    void setBandWidth(int pixels);

    // Text labels: element 0 is the pattern every new label copies.
    QLabel* addLabel();
    const QList<QLabel*>& labels() const { return m_labels; }

signals:
    void pressed(Qt::MouseButton button, const QPointF& at);
    void moved(Qt::MouseButtons held, const QPointF& at);
    void released(Qt::MouseButton button, const QPointF& at);
    void keyTyped(int code); // 8 Backspace, 13 Enter, otherwise the character typed

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void beginChange(const QRect& area); // before anything is drawn into the image
    QRect bandRect(const QLineF& line) const;
    void fitImageToWidget();

    QImage m_image;
    QImage m_picture;
    QImage m_stepBase; // the image as the open step found it
    QRect m_stepArea;  // what the open step has drawn over
    QColor m_drawColor = Qt::black;
    int m_penWidth = 1;
    QFont m_font;
    QLineF m_band;
    bool m_bandVisible = false;
    QColor m_bandColor = Qt::black;
    int m_bandWidth = 1;
    QList<QLabel*> m_labels;
};

// The surfaces' text font at a given size.
QFont SurfaceFont(double points);

} // namespace ward::diagram
