// The prompt's send button: a paper-plane icon, grey, green under the mouse.
#pragma once

#include <QPainterPath>
#include <QWidget>

namespace tarvelin::gui {

class CSubmitCommandCtrl : public QWidget {
  Q_OBJECT

 public:
  explicit CSubmitCommandCtrl(QWidget* parent = nullptr);

  bool hovered() const { return hover_; }

 signals:
  void submitCommand();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  bool hover_ = false;
};

// The send icon in its 24 x 24 design space; the two inner figures are cut out of the outline
// by the odd-even fill rule.
QPainterPath SendIconPath();

}  // namespace tarvelin::gui
