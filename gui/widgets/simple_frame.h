// The program's main window: the sessions sidebar on the left, the output view above the command
// prompt beside it, on a dark background.
#pragma once

#include <QLabel>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/command_processor.h"
#include "core/command_worker.h"
#include "core/id_source.h"
#include "core/session_store.h"
#include "core/session_switcher.h"
#include "core/session_view.h"
#include "core/ui_bridge.h"
#include "widgets/command_prompt.h"
#include "widgets/output_view.h"
#include "widgets/sidebar_panel.h"

namespace tarvelin::gui {

// Where the children go for a client area of cx x cy, with the content column starting 20
// pixels right of a left panel of `left_panel_width`.
struct FrameLayout {
  QRect output;
  QRect prompt;
  QRect placeholder;
};
FrameLayout ComputeFrameLayout(int cx, int cy, int left_panel_width);

// Runs each submitted line on the command worker, one at a time, with the input line disabled
// meanwhile; answers the commands' requests (clear, close, pickers) on the window thread. The
// session actions (new, select, delete, settings) replace the processor's configurations, so
// while a command runs they wait and run, in order, when it has finished.
class CSimpleFrame : public QWidget, public UiBridge, private SessionView {
  Q_OBJECT

 public:
  // Loads the sessions; their messages go to the output view.
  explicit CSimpleFrame(QWidget* parent = nullptr);
  ~CSimpleFrame() override;

  // The processor is borrowed; it must outlive the frame's last command (see ShutDown). The
  // stored crawls are imported once, and a session is made active (a new one when there is
  // none), with its transcript shown and its override applied.
  void SetCommandProcessor(CommandProcessor* processor);

  OutputView* output() const { return output_; }
  CCommandPrompt* prompt() const { return prompt_; }
  QLabel* placeholder() const { return placeholder_; }
  SidebarPanel* sidebar() const { return sidebar_; }
  bool busy() const { return busy_; }
  const SessionStore& sessions() const { return *store_; }

  // The session actions, by position in the sessions list (an index out of range does nothing).
  void NewAnalysis();
  void SelectSession(int index);
  void DeleteSession(int index);
  void RenameSession(int index, const std::string& name);
  void OpenSettings(SessionSwitcher::SettingsForm form);
  void EditSessionSettings(int index, SessionSwitcher::SettingsForm form);
  // Collapses the sidebar, or expands it, and lays the window out for its new width.
  void ToggleSidebar();
  // The settings form the sidebar's buttons open: the Settings dialog on the record.
  SessionSwitcher::SettingsForm SettingsDialogForm();

  // True while a close waits for running crawls to finish.
  bool waiting_to_close() const { return waiting_to_close_; }

  // Ends the window's part in the program: pickers asked for from now on are answered as
  // cancelled, a running command is waited for (the window thread keeps serving it meanwhile)
  // so the library it may be inside stays loaded until it returns, and the active session's
  // transcript is saved. May be called again, to save what arrived since.
  void ShutDown();

  // UiBridge, callable from the command worker and crawl threads.
  void command_finished() override;
  void crawl_finished(const CrawlOutcome& outcome) override;
  void clear_output() override;
  void close() override;
  std::optional<std::string> pick_folder(std::string_view title) override;
  std::optional<std::string> pick_open_file(std::string_view title) override;
  std::optional<std::string> pick_save_file(std::string_view title) override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  // While a crawl runs the window does not close: it says that it waits for the crawl (with the
  // pages stored so far), takes no more commands, and closes once no crawl runs.
  void closeEvent(QCloseEvent* event) override;

 private:
  // SessionView.
  std::vector<TextRun> TranscriptRuns() override;
  void ShowTranscript(const std::vector<TextRun>& runs) override;
  int FirstVisibleLine() override;
  void RestoreScroll(int line) override;
  void ShowSessionArea(bool session_active) override;
  void ShowSessions(const std::vector<SessionRecord>& sessions,
                    const std::string& active_id) override;
  void FocusInput() override;
  bool Confirm(const std::string& question) override;

  void OnSubmitCommand();
  void OnCommandFinished();
  void ContinueLineWith(QKeyEvent* event);
  void RunWhenIdle(std::function<void()> action);
  // Runs `ask` on the window thread and waits for its answer; none once shutting down.
  std::optional<std::string> AskOnWindowThread(
      const std::function<std::optional<std::string>()>& ask);

  void ConnectSidebar();
  void LayOut();
  void CloseWhenCrawlsEnd();

  SidebarPanel* sidebar_;
  bool sidebar_collapsed_ = false;
  OutputView* output_;
  CCommandPrompt* prompt_;
  QLabel* placeholder_;
  CommandProcessor* processor_ = nullptr;
  bool busy_ = false;
  std::string last_command_;
  std::vector<std::function<void()>> deferred_;
  std::atomic<bool> shutting_down_{false};
  bool waiting_to_close_ = false;
  QTimer* close_check_ = nullptr;
  SystemClock clock_;
  RandomIdSource ids_;
  std::unique_ptr<SessionStore> store_;
  SessionSwitcher switcher_;
  CommandWorker worker_{*this};
};

}  // namespace tarvelin::gui
