/*
 * Renders the diagram window's SVG resources into body outlines, pointers and button icons. Each
 * outline is rendered once per name on white, converted to 8-bit grey and kept in a static cache
 * for the rest of the session. Pointers and icons are rendered again on every call onto a
 * transparent 32-pixel square. Every render first makes sure the library's resources are
 * registered.
 */
#include "diagram/artwork.h"

#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

// Resources of a static library are registered by name before their first use.
static void registerDiagramResources() {
    // A function-local static is initialized only once, even when several threads call, so
    // Q_INIT_RESOURCE runs a single time.
    static const bool done = [] {
        Q_INIT_RESOURCE(diagram);
        return true;
    }();
    Q_UNUSED(done);
}

namespace ward::diagram::Artwork {

namespace {

QImage render(const QString& name, QSize size) {
    registerDiagramResources();
    QImage image(size, QImage::Format_RGB32);
    // Filled white first, since a new QImage holds undefined pixels and the SVG draws only its
    // lines on top.
    image.fill(Qt::white);
    QSvgRenderer renderer(QStringLiteral(":/diagram/%1.svg").arg(name));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    return image;
}

QPixmap renderTransparent(const QString& name, int side) {
    registerDiagramResources();
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // Filled transparent so that whatever the SVG leaves undrawn stays see-through in the cursor
    // or icon.
    image.fill(Qt::transparent);
    QSvgRenderer renderer(QStringLiteral(":/diagram/%1.svg").arg(name));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    // The painter is ended so that the image is finished before the pixmap is made from it.
    painter.end();
    return QPixmap::fromImage(image);
}

const QImage& cachedOutline(const QString& name) {
    static QHash<QString, QImage> cache;
    auto it = cache.find(name);
    // The outlines are grey line art and stay for the whole session: a quarter of the memory as grey.
    if (it == cache.end())
        it = cache.insert(name, render(name, QSize(kOutlineWidth, kOutlineHeight)).convertToFormat(QImage::Format_Grayscale8));
    return it.value();
}

constexpr int kPointerSize = 32;

} // namespace

QImage FrontAndBackOutline() { return cachedOutline(QStringLiteral("outline_frontback")); }
QImage SideOutline() { return cachedOutline(QStringLiteral("outline_side")); }

// Hot spots: the pencil's tip, the eraser's rubbing edge, the middle of the text beam.
QCursor PencilPointer() { return QCursor(renderTransparent(QStringLiteral("cursor_pencil"), kPointerSize), 1, 30); }
QCursor EraserPointer() { return QCursor(renderTransparent(QStringLiteral("cursor_eraser"), kPointerSize), 8, 26); }
QCursor TextPointer() { return QCursor(renderTransparent(QStringLiteral("cursor_text"), kPointerSize), 16, 16); }

QIcon EraserButton() { return QIcon(renderTransparent(QStringLiteral("tool_eraser"), kPointerSize)); }
QIcon TextButton() { return QIcon(renderTransparent(QStringLiteral("tool_text"), kPointerSize)); }
QIcon PencilButton() { return QIcon(renderTransparent(QStringLiteral("tool_pencil"), kPointerSize)); }
QIcon LineButton() { return QIcon(renderTransparent(QStringLiteral("tool_line"), kPointerSize)); }
QIcon RedButton() { return QIcon(renderTransparent(QStringLiteral("tool_red"), kPointerSize)); }
QIcon BlackButton() { return QIcon(renderTransparent(QStringLiteral("tool_black"), kPointerSize)); }

} // namespace ward::diagram::Artwork
