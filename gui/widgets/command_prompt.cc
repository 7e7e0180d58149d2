/*
 * Lays out and paints the prompt row by hand, without a Qt layout: each resize event places the
 * children anew. Enter in the input line and a click on the button both become the container's
 * submitCommand, which CCommandPrompt passes on as its own, so a listener needs just one
 * connection.
 */
#include "widgets/command_prompt.h"

#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

#include "core/console_colors.h"
#include "widgets/console_font.h"
#include "widgets/qt_colors.h"

namespace tarvelin::gui {

namespace {

constexpr int kPromptPointSize = 13;
constexpr double kCornerRadius = 5;
constexpr int kSubmitSize = 24;

}  // namespace

CInputContainer::CInputContainer(QWidget* parent)
    : QWidget(parent),
      caret_(new QLabel(QStringLiteral(">"), this)),
      edit_(new CInputEdit(this)),
      submit_(new CSubmitCommandCtrl(this)) {
  const QFont font = ConsoleFont(kPromptPointSize);
  caret_->setFont(font);
  caret_->setAlignment(Qt::AlignCenter);
  QPalette label_colors = caret_->palette();
  label_colors.setColor(QPalette::WindowText, Qt::black);
  caret_->setPalette(label_colors);
  edit_->setFont(font);
  connect(edit_, &CInputEdit::submitCommand, this, &CInputContainer::submitCommand);
  connect(submit_, &CSubmitCommandCtrl::submitCommand, this, &CInputContainer::submitCommand);
}

void CInputContainer::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The corners outside the rounded box keep this background colour.
  painter.fillRect(rect(), ToQColor(kBackgroundColor));
  QPainterPath box;
  box.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
  painter.fillPath(box, Qt::white);
}

void CInputContainer::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int cx = width();
  const int cy = height();
  const int h = edit_->fontMetrics().height() + 4;
  caret_->setGeometry(10, 0, 20, cy);
  // The fixed widths belong together: in a row 400 wide the input line covers 30 to 356 and the
  // button 366 to 390, leaving 10 on either side of the button. Changing one offset means
  // adjusting the others.
  edit_->setGeometry(30, (cy - h) / 2, cx - 74, h);
  submit_->setGeometry(cx - 34, (cy - kSubmitSize) / 2, kSubmitSize, kSubmitSize);
}

// A click on the box beside the input line still puts the caret into it.
void CInputContainer::mousePressEvent(QMouseEvent* event) {
  edit_->setFocus();
  QWidget::mousePressEvent(event);
}

CCommandPrompt::CCommandPrompt(QWidget* parent)
    : QWidget(parent), container_(new CInputContainer(this)) {
  connect(container_, &CInputContainer::submitCommand, this, &CCommandPrompt::submitCommand);
}

void CCommandPrompt::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  container_->setGeometry(0, 0, width(), height());
}

}  // namespace tarvelin::gui
