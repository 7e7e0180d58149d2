// The program's main window: the output view above the command prompt, on a dark background.
#pragma once

#include <QRect>
#include <QWidget>
#include <atomic>
#include <functional>
#include <string>

#include "core/command_processor.h"
#include "core/command_worker.h"
#include "core/ui_bridge.h"
#include "widgets/command_prompt.h"
#include "widgets/output_view.h"

namespace tarvelin::gui {

// Where the children go for a client area of cx x cy, with the content column starting 20
// pixels right of a left panel of `left_panel_width`.
struct FrameLayout {
  QRect output;
  QRect prompt;
};
FrameLayout ComputeFrameLayout(int cx, int cy, int left_panel_width);

// Runs each submitted line on the command worker, one at a time, with the input line disabled
// meanwhile; answers the commands' requests (clear, close, pickers) on the window thread.
class CSimpleFrame : public QWidget, public UiBridge {
  Q_OBJECT

 public:
  explicit CSimpleFrame(QWidget* parent = nullptr);
  ~CSimpleFrame() override;

  // The processor is borrowed; it must outlive the frame's last command (see ShutDown).
  void SetCommandProcessor(CommandProcessor* processor) { processor_ = processor; }

  OutputView* output() const { return output_; }
  CCommandPrompt* prompt() const { return prompt_; }
  bool busy() const { return busy_; }

  // Ends the window's part in the program: pickers asked for from now on are answered as
  // cancelled, and a running command is waited for (the window thread keeps serving it
  // meanwhile), so the library it may be inside stays loaded until it returns.
  void ShutDown();

  // UiBridge, callable from the command worker and crawl threads.
  void command_finished() override;
  void crawl_finished() override;
  void clear_output() override;
  void close() override;
  std::optional<std::string> pick_folder(std::string_view title) override;
  std::optional<std::string> pick_open_file(std::string_view title) override;
  std::optional<std::string> pick_save_file(std::string_view title) override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void OnSubmitCommand();
  void OnCommandFinished();
  void ContinueLineWith(QKeyEvent* event);
  // Runs `ask` on the window thread and waits for its answer; none once shutting down.
  std::optional<std::string> AskOnWindowThread(
      const std::function<std::optional<std::string>()>& ask);

  OutputView* output_;
  CCommandPrompt* prompt_;
  CommandProcessor* processor_ = nullptr;
  bool busy_ = false;
  std::string last_command_;
  std::atomic<bool> shutting_down_{false};
  CommandWorker worker_{*this};
};

}  // namespace tarvelin::gui
