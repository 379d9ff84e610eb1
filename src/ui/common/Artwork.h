#pragma once
// The program's own pictures, painted in code so that they are sharp at every scale: the two banner
// pictures of the main window's top band and the application icon.
#include <QIcon>
#include <QPixmap>
#include <QSize>

namespace btd {

// The banner of control 1007 (the name and the mark, left) or 1022 (the landscape band behind it
// that stretches with the window), painted for a label of the logical size at the pixel ratio.
QPixmap PaintBanner(int controlId, QSize logicalSize, qreal devicePixelRatio);

// The application icon (icon 121) in the usual sizes from 16 to 256 pixels.
QIcon ApplicationIcon();
// One image of the icon, side pixels square.
QPixmap PaintApplicationIcon(int side);

}  // namespace btd
