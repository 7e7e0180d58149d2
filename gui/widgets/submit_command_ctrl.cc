/*
 * Draws a clickable send icon and turns a left press into the submitCommand signal. The enter and
 * leave handlers only record the hover state and request a repaint; paintEvent reads that state to
 * choose the fill colour.
 */
#include "widgets/submit_command_ctrl.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "core/console_colors.h"
#include "widgets/qt_colors.h"

namespace tarvelin::gui {

QPainterPath SendIconPath() {
  QPainterPath path;
  path.setFillRule(Qt::OddEvenFill);
  // The outline.
  path.moveTo(1.77, 6.215);
  path.cubicTo(0.71, 6.53, 0, 7.5, 0, 8.611);
  path.lineTo(0, 9.72);
  path.cubicTo(0.771, 10.321, 0.771, 10.321, 4, 13.548);
  path.lineTo(4, 20);
  path.lineTo(10.448, 20);
  path.lineTo(13.713, 23.267);
  path.cubicTo(14.5, 23.98, 15.419, 23.98, 16.037, 23.9);
  path.cubicTo(17.1, 23.2, 17.763, 22.291, 24, -0.016);
  path.closeSubpath();
  // The upper wing.
  path.moveTo(3.533, 8.856);
  path.lineTo(16.742, 5.156);
  path.lineTo(7, 14.9);
  path.lineTo(7, 12.326);
  path.closeSubpath();
  // The lower wing.
  path.moveTo(15.133, 20.456);
  path.lineTo(11.675, 17);
  path.lineTo(9.1, 17);
  path.lineTo(18.834, 7.259);
  path.closeSubpath();
  return path;
}

CSubmitCommandCtrl::CSubmitCommandCtrl(QWidget* parent) : QWidget(parent) {
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
}

void CSubmitCommandCtrl::paintEvent(QPaintEvent*) {
  // Built on the first paint and then shared by every instance, so the path must stay independent
  // of widget size and state.
  static const QPainterPath kIcon = SendIconPath();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillRect(rect(), Qt::white);
  const QRectF bounds = kIcon.boundingRect();
  // The smaller ratio keeps the proportions: bounds of 24 x 24 in a 48 x 30 widget give min(2,
  // 1.25) = 1.25, a 30-pixel icon with 9 pixels free on each side.
  const double scale = std::min(width() / bounds.width(), height() / bounds.height());
  painter.translate((width() - scale * bounds.width()) / 2,
                    (height() - scale * bounds.height()) / 2);
  painter.scale(scale, scale);
  // Painter transforms reach the path in reverse order of the calls: its corner moves to the
  // origin, then it is scaled, then centred.
  painter.translate(-bounds.topLeft());
  painter.fillPath(kIcon, ToQColor(hover_ ? kSubmitHoverColor : kGhostTextColor));
}

void CSubmitCommandCtrl::enterEvent(QEnterEvent* event) {
  hover_ = true;
  update();
  QWidget::enterEvent(event);
}

void CSubmitCommandCtrl::leaveEvent(QEvent* event) {
  hover_ = false;
  update();
  QWidget::leaveEvent(event);
}

void CSubmitCommandCtrl::mousePressEvent(QMouseEvent* event) {
  // Fires on the press, without waiting for the release.
  if (event->button() == Qt::LeftButton) emit submitCommand();
  QWidget::mousePressEvent(event);
}

}  // namespace tarvelin::gui
