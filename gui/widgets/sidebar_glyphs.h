// The sessions sidebar's glyphs as vector outlines, to be stroked: no symbol font is needed.
// Each lies in a 20 x 20 box with its origin at the top left.
#pragma once

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>

namespace tarvelin::gui {

enum class SidebarGlyph { kChevronLeft, kChevronRight, kGear, kAdd };

QPainterPath SidebarGlyphPath(SidebarGlyph glyph);

// Strokes the glyph centred in `box` with a 1.5-pixel round pen of `color`.
void DrawSidebarGlyph(QPainter& painter, SidebarGlyph glyph, const QRectF& box,
                      const QColor& color);

}  // namespace tarvelin::gui
