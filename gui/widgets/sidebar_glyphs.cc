/*
 * Builds the sidebar's icons as paths in a fixed 20 by 20 space and strokes them into a widget.
 * DrawSidebarGlyph gets the outline from SidebarGlyphPath and shifts the painter so that the
 * middle of that space falls on the middle of the target. Nothing is scaled, so a glyph keeps its
 * size whatever the target's.
 */
#include "widgets/sidebar_glyphs.h"

#include <QColor>
#include <QPainter>
#include <QRectF>
#include <QtMath>

namespace tarvelin::gui {

namespace {

constexpr double kBox = 20.0;

QPainterPath Chevron(bool left) {
  QPainterPath path;
  // The two directions mirror each other about x = 10: tips at 7 and 13, backs at 12.5 and 7.5.
  const double tip = left ? 7.0 : 13.0;
  const double back = left ? 12.5 : 7.5;
  path.moveTo(back, 4.5);
  path.lineTo(tip, 10.0);
  path.lineTo(back, 15.5);
  return path;
}

// A gear of eight teeth around a hole, as one closed outline and a circle.
QPainterPath Gear() {
  constexpr int kTeeth = 8;
  constexpr double kOuter = 8.5;
  constexpr double kInner = 6.3;
  constexpr double kToothHalf = 0.2;  // radians each side of a tooth's centre line
  QPainterPath path;
  for (int tooth = 0; tooth < kTeeth; ++tooth) {
    const double centre = 2 * M_PI * tooth / kTeeth;
    const double gap = M_PI / kTeeth;
    const auto at = [](double radius, double angle) {
      return QPointF(10.0 + radius * std::cos(angle), 10.0 + radius * std::sin(angle));
    };
    const QPointF root_start = at(kInner, centre - gap + kToothHalf);
    if (tooth == 0) {
      path.moveTo(root_start);
    } else {
      path.lineTo(root_start);
    }
    path.lineTo(at(kInner, centre - kToothHalf * 1.6));
    path.lineTo(at(kOuter, centre - kToothHalf));
    path.lineTo(at(kOuter, centre + kToothHalf));
    path.lineTo(at(kInner, centre + kToothHalf * 1.6));
  }
  // Joins the last tooth to the first root point; the hole after it is a subpath of its own.
  path.closeSubpath();
  path.addEllipse(QPointF(10.0, 10.0), 2.6, 2.6);
  return path;
}

QPainterPath Plus() {
  QPainterPath path;
  path.moveTo(10.0, 3.5);
  path.lineTo(10.0, 16.5);
  path.moveTo(3.5, 10.0);
  path.lineTo(16.5, 10.0);
  return path;
}

}  // namespace

QPainterPath SidebarGlyphPath(SidebarGlyph glyph) {
  switch (glyph) {
    case SidebarGlyph::kChevronLeft:
      return Chevron(true);
    case SidebarGlyph::kChevronRight:
      return Chevron(false);
    case SidebarGlyph::kGear:
      return Gear();
    case SidebarGlyph::kAdd:
      return Plus();
  }
  return {};
}

void DrawSidebarGlyph(QPainter& painter, SidebarGlyph glyph, const QRectF& box,
                      const QColor& color) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // For a 44 x 44 box at the origin the centre is (22, 22), so the glyph's origin moves to (12,
  // 12).
  painter.translate(box.center() - QPointF(kBox / 2, kBox / 2));
  painter.setPen(QPen(color, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(SidebarGlyphPath(glyph));
  painter.restore();
}

}  // namespace tarvelin::gui
