// The prompt's input line: history on Up and Down, a grey completion of the typed command,
// and Enter to submit.
#pragma once

#include <QLineEdit>
#include <string>

#include "core/prompt_history.h"

namespace tarvelin::gui {

class CInputEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit CInputEdit(QWidget* parent = nullptr);

  // The line's text as UTF-8.
  std::string GetLineText() const;
  void AddToHistory(const std::string& line);
  // The completion suffix shown after the text; empty when none.
  const std::string& ghost() const { return ghost_; }

 signals:
  void submitCommand();

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void UpdateCompletion();
  void AcceptCompletion();
  void NavigateHistory(bool up);

  std::string ghost_;
  PromptHistory history_;
};

}  // namespace tarvelin::gui
