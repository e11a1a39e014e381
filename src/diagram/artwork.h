#pragma once

#include <QCursor>
#include <QIcon>
#include <QImage>

namespace ward::diagram {

// The window's own pictures: the two body outlines (800 x 600 line art), the three 32 x 32 pointers
// and the tool-button images. They are drawn as SVG and rendered when first asked for.
namespace Artwork {

constexpr int kOutlineWidth = 800;
constexpr int kOutlineHeight = 600;

QImage FrontAndBackOutline(); // front view on the left, back view on the right
QImage SideOutline();         // profile facing left on the left, facing right on the right

QCursor PencilPointer();
QCursor EraserPointer();
QCursor TextPointer();

QIcon EraserButton();
QIcon TextButton();
QIcon PencilButton();
QIcon LineButton();
QIcon RedButton();
QIcon BlackButton();

} // namespace Artwork

} // namespace ward::diagram
