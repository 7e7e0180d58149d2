// The prompt row under the output view: a white rounded box holding the ">" label, the input
// line and the send button.
#pragma once

#include <QLabel>
#include <QWidget>

#include "widgets/input_edit.h"
#include "widgets/submit_command_ctrl.h"

namespace tarvelin::gui {

class CInputContainer : public QWidget {
  Q_OBJECT

 public:
  explicit CInputContainer(QWidget* parent = nullptr);

  CInputEdit* edit() const { return edit_; }
  QLabel* caret() const { return caret_; }
  CSubmitCommandCtrl* submit() const { return submit_; }

 signals:
  // Enter in the input line or a click on the send button.
  void submitCommand();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QLabel* caret_;
  CInputEdit* edit_;
  CSubmitCommandCtrl* submit_;
};

class CCommandPrompt : public QWidget {
  Q_OBJECT

 public:
  explicit CCommandPrompt(QWidget* parent = nullptr);

  CInputEdit* input() const { return container_->edit(); }
  CInputContainer* container() const { return container_; }

 signals:
  void submitCommand();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  CInputContainer* container_;
};

}  // namespace tarvelin::gui
