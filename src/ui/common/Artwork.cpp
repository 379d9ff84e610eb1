/*
 * Paints the banners and the icon from shared pieces: a sky gradient, three ridges and a dashed
 * trail. PaintLandscape serves both the wide banner and the icon, and the name banner draws the
 * icon in turn, so a change to a hill or colour shows in all of them. Shapes are placed as shares
 * of the given size, with lower limits on line widths and text height for small pictures. The
 * functions make pixmaps, so they need a running QGuiApplication.
 */
#include "ui/common/Artwork.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace btd {
namespace {

// The calm palette of the program: pale sky, sage hills, a deep teal for the name and a muted clay
// for the trail.
const QColor kSkyTop(223, 236, 235);
const QColor kSkyBottom(246, 249, 245);
const QColor kHillFar(196, 219, 212);
const QColor kHillMid(160, 197, 187);
const QColor kHillNear(112, 161, 149);
const QColor kTeal(40, 88, 86);
const QColor kClay(202, 128, 78);

QLinearGradient Sky(qreal height) {
  QLinearGradient sky(0, 0, 0, height);
  sky.setColorAt(0, kSkyTop);
  sky.setColorAt(1, kSkyBottom);
  return sky;
}

// A soft ridge across the width: base height share, two waves of the given amplitude.
QPainterPath Ridge(qreal width, qreal height, qreal base, qreal amplitude, qreal phase) {
  QPainterPath path;
  path.moveTo(0, height);
  const int steps = 64;
  // The loop includes the last step, so 65 points are set and the ridge line ends exactly at x =
  // width.
  for (int i = 0; i <= steps; ++i) {
    const qreal x = width * i / steps;
    const qreal t = static_cast<qreal>(i) / steps;
    // The wave weights 0.6 and 0.4 add up to 1, so the line stays within base plus or minus
    // amplitude: 0.55 and 0.12 keep it between 0.43 and 0.67 of the height. y grows downwards,
    // hence the minus sign that turns a positive wave into a hill.
    const qreal y = height * (base - amplitude * (std::sin(t * 6.1 + phase) * 0.6 + std::sin(t * 13.7 + phase) * 0.4));
    path.lineTo(x, y);
  }
  path.lineTo(width, height);
  path.closeSubpath();
  return path;
}

// The trail of a track: a dashed curve with a start and an end point.
void PaintTrail(QPainter& p, const QRectF& box, qreal lineWidth) {
  QPainterPath trail;
  trail.moveTo(box.left(), box.bottom());
  trail.cubicTo(box.left() + box.width() * 0.35, box.bottom() - box.height() * 0.1, box.left() + box.width() * 0.25,
                box.top() + box.height() * 0.35, box.left() + box.width() * 0.6, box.top() + box.height() * 0.4);
  trail.cubicTo(box.left() + box.width() * 0.85, box.top() + box.height() * 0.45, box.right() - box.width() * 0.1,
                box.top() + box.height() * 0.1, box.right(), box.top());
  // Stroked first and 2.2 times as wide, the pale line stays visible on both sides of the dashes
  // and sets them off from the hills.
  QPen halo(QColor(255, 255, 255, 200), lineWidth * 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.strokePath(trail, halo);
  QPen pen(kClay, lineWidth, Qt::DashLine, Qt::RoundCap, Qt::RoundJoin);
  // Lengths count in pen widths: at width 5 a dash is 11 long and a gap 8. The round caps add half
  // a width at each end, so about 3 of that gap stays open.
  pen.setDashPattern({2.2, 1.6});
  p.strokePath(trail, pen);
  p.setPen(Qt::NoPen);
  p.setBrush(kTeal);
  p.drawEllipse(QPointF(box.left(), box.bottom()), lineWidth * 1.4, lineWidth * 1.4);
  p.setBrush(kClay);
  p.drawEllipse(QPointF(box.right(), box.top()), lineWidth * 1.6, lineWidth * 1.6);
}

// Paints from back to front, as each nearer ridge covers the foot of the one behind it; another
// order would hide the far hills.
void PaintLandscape(QPainter& p, qreal width, qreal height, bool withTrail) {
  p.fillRect(QRectF(0, 0, width, height), Sky(height));
  p.setPen(Qt::NoPen);
  p.setBrush(kHillFar);
  p.drawPath(Ridge(width, height, 0.55, 0.12, 0.4));
  p.setBrush(kHillMid);
  p.drawPath(Ridge(width, height, 0.72, 0.10, 2.1));
  p.setBrush(kHillNear);
  p.drawPath(Ridge(width, height, 0.88, 0.07, 4.3));
  if (withTrail) {
    // Over the hills in the right half, where the name banner leaves the band open.
    PaintTrail(p, QRectF(width * 0.55, height * 0.22, width * 0.38, height * 0.5), std::max<qreal>(1.5, height / 28));
  }
}

// The name banner: the mark and "Brenko Trail Desk" on the sky, fading out to the right so that the
// landscape band beneath shows through.
void PaintNameBanner(QPainter& p, qreal width, qreal height) {
  QLinearGradient fade(0, 0, width, 0);
  QColor sky = kSkyBottom;
  fade.setColorAt(0, sky);
  fade.setColorAt(0.55, sky);
  // The same colour with zero alpha ends the gradient, so only the opacity changes and no other
  // tint creeps in.
  sky.setAlpha(0);
  fade.setColorAt(0.95, sky);
  p.fillRect(QRectF(0, 0, width, height), fade);
  const qreal side = height * 0.78;
  const qreal margin = (height - side) / 2;
  // The icon is painted at twice its logical size and scaled down, which keeps it sharp on dense
  // screens: height 50 gives side 39 and a 78 pixel icon. The empty source rectangle means the
  // whole pixmap.
  p.drawPixmap(QRectF(margin, margin, side, side), PaintApplicationIcon(static_cast<int>(std::ceil(side * 2))),
               QRectF());
  QFont font;
  font.setBold(true);
  font.setPixelSize(std::max(8, static_cast<int>(height * 0.36)));
  p.setFont(font);
  p.setPen(kTeal);
  p.drawText(QRectF(margin * 2 + side, 0, width - side - margin * 3, height), Qt::AlignVCenter | Qt::AlignLeft,
             QStringLiteral("Brenko Trail Desk"));
}

}  // namespace

QPixmap PaintBanner(int controlId, QSize logicalSize, qreal devicePixelRatio) {
  if (logicalSize.isEmpty()) {
    return QPixmap();
  }
  const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
  // The pixmap is sized in device pixels but painted in logical units: 100 x 50 at ratio 1.5 gives
  // 150 x 75 pixels, and the painter still sees 100 x 50.
  QPixmap pixmap(QSize(static_cast<int>(std::lround(logicalSize.width() * ratio)),
                       static_cast<int>(std::lround(logicalSize.height() * ratio))));
  pixmap.setDevicePixelRatio(ratio);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  if (controlId == 1007) {
    PaintNameBanner(p, logicalSize.width(), logicalSize.height());
  } else {
    PaintLandscape(p, logicalSize.width(), logicalSize.height(), true);
  }
  p.end();
  return pixmap;
}

QPixmap PaintApplicationIcon(int side) {
  QPixmap pixmap(side, side);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal s = side;
  const QRectF tile(s * 0.04, s * 0.04, s * 0.92, s * 0.92);
  QPainterPath rounded;
  rounded.addRoundedRect(tile, s * 0.2, s * 0.2);
  p.setClipPath(rounded);
  PaintLandscape(p, s, s, false);
  PaintTrail(p, QRectF(s * 0.2, s * 0.24, s * 0.6, s * 0.48), std::max<qreal>(1.0, s / 16));
  // The outline is centred on the tile's edge, so the clip is lifted first; otherwise its outer
  // half would be cut off.
  p.setClipping(false);
  p.setPen(QPen(kTeal, std::max<qreal>(1.0, s / 32)));
  p.setBrush(Qt::NoBrush);
  p.drawPath(rounded);
  p.end();
  return pixmap;
}

QIcon ApplicationIcon() {
  QIcon icon;
  // Each size is painted afresh instead of scaled, so the line width limits apply: at 16 pixels
  // the outline is 1 wide, not 0.5.
  for (int side : {16, 24, 32, 48, 64, 128, 256}) {
    icon.addPixmap(PaintApplicationIcon(side));
  }
  return icon;
}

}  // namespace btd
