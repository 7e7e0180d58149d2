/*
 * Ties the sidebar, the output view and the prompt to the session store and the switcher, and runs
 * the typed commands on a worker. A submitted line sets busy_ and goes to the processor on the
 * worker; command_finished then posts OnCommandFinished to the window's thread, which frees the
 * prompt and runs the actions that had to wait. Sidebar requests that must not overlap a command
 * go through RunWhenIdle. Calls that may come from other threads are posted to the window, so
 * busy_ and the waiting actions are handled there without a lock.
 */
#include "widgets/simple_frame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QThread>
#include <algorithm>
#include <chrono>

#include "core/console_printer.h"
#include "core/secret_masking.h"
#include "widgets/console_font.h"
#include "widgets/qt_colors.h"
#include "widgets/qt_text.h"
#include "widgets/settings_dialog.h"

namespace tarvelin::gui {

namespace {

constexpr int kMargin = 20;
constexpr int kPromptHeight = 50;
constexpr int kMinimumContentWidth = 100;
constexpr ColorRef kPlaceholderTextColor = Rgb(160, 160, 170);
const QString kJsonFilters = QStringLiteral("JSON Files (*.json);;All Files (*)");

}  // namespace

// At 1100 x 720 with a 260-pixel sidebar, x is 280 and w is 800; the output ends at y = 640 and
// the prompt covers 650 to 700, leaving a margin of 20. The placeholder takes the whole content
// height, as it is shown in place of the other two.
FrameLayout ComputeFrameLayout(int cx, int cy, int left_panel_width) {
  const int x = left_panel_width + kMargin;
  const int w = std::max(cx - x - kMargin, kMinimumContentWidth);
  return FrameLayout{.output = QRect(x, kMargin, w, cy - 100),
                     .prompt = QRect(x, cy - 70, w, kPromptHeight),
                     .placeholder = QRect(x, kMargin, w, cy - 40)};
}

// The store is built on the output's sink, and the switcher on the store and that sink, so the
// output view has to come first and the switcher last.
CSimpleFrame::CSimpleFrame(QWidget* parent)
    : QWidget(parent),
      sidebar_(new SidebarPanel(this)),
      output_(new OutputView(this)),
      prompt_(new CCommandPrompt(this)),
      placeholder_(new QLabel(QStringLiteral("Click \"New Analysis\" to get started"), this)),
      store_(std::make_unique<SessionStore>(output_->sink(), clock_, ids_)),
      switcher_(*store_, *this, output_->sink()) {
  setWindowTitle(QStringLiteral("tvln"));
  setAutoFillBackground(true);
  QPalette colors = palette();
  colors.setColor(QPalette::Window, ToQColor(kBackgroundColor));
  setPalette(colors);
  // With the sidebar expanded, 400 leaves 400 - 280 - 20 = 100 pixels, just the minimum content
  // width.
  setMinimumSize(400, 300);
  resize(1100, 720);

  placeholder_->setAlignment(Qt::AlignCenter);
  placeholder_->setFont(ConsoleFont(13));
  QPalette placeholder_colors = placeholder_->palette();
  placeholder_colors.setColor(QPalette::WindowText, ToQColor(kPlaceholderTextColor));
  placeholder_->setPalette(placeholder_colors);
  placeholder_->hide();

  ConnectSidebar();
  connect(prompt_, &CCommandPrompt::submitCommand, this, &CSimpleFrame::OnSubmitCommand);
  connect(output_, &OutputView::keyTyped, this, &CSimpleFrame::ContinueLineWith);
  prompt_->input()->setFocus();
}

// Runs in the destructor's body, while the widgets, the store and the switcher still exist.
CSimpleFrame::~CSimpleFrame() { ShutDown(); }

void CSimpleFrame::SetCommandProcessor(CommandProcessor* processor) {
  // A plain pointer that nothing here deletes: the processor has to outlive any command running on
  // the worker. Until one is set, submitted lines are ignored and closing is not held up.
  processor_ = processor;
  switcher_.AttachProcessor(processor);
}

// The sidebar's requests arrive queued, as posted messages would: the sidebar has finished
// handling its own event before the window changes the sessions it shows.
void CSimpleFrame::ConnectSidebar() {
  connect(sidebar_, &SidebarPanel::newAnalysisRequested, this, &CSimpleFrame::NewAnalysis,
          Qt::QueuedConnection);
  connect(
      sidebar_, &SidebarPanel::settingsRequested, this,
      [this] { OpenSettings(SettingsDialogForm()); }, Qt::QueuedConnection);
  connect(sidebar_, &SidebarPanel::sessionSelected, this, &CSimpleFrame::SelectSession,
          Qt::QueuedConnection);
  connect(sidebar_, &SidebarPanel::toggleRequested, this, &CSimpleFrame::ToggleSidebar,
          Qt::QueuedConnection);
  connect(sidebar_, &SidebarPanel::deleteRequested, this, &CSimpleFrame::DeleteSession,
          Qt::QueuedConnection);
  connect(
      sidebar_, &SidebarPanel::renameRequested, this,
      [this](int row, const QString& name) { RenameSession(row, name.toStdString()); },
      Qt::QueuedConnection);
  connect(
      sidebar_, &SidebarPanel::sessionSettingsRequested, this,
      [this](int row) { EditSessionSettings(row, SettingsDialogForm()); }, Qt::QueuedConnection);
}

// Returns a function that runs the settings dialog on the configuration it is given and reports
// whether the user accepted. It keeps the window pointer, so it must not be called after the
// window is gone.
SessionSwitcher::SettingsForm CSimpleFrame::SettingsDialogForm() {
  return [this](AppConfig& config) {
    CSettingsDialog dialog(config, this);
    return dialog.exec() == QDialog::Accepted;
  };
}

void CSimpleFrame::ToggleSidebar() {
  sidebar_collapsed_ = !sidebar_collapsed_;
  // The panel switches its state first; LayOut then gives it the new width, 48 or 260, and the
  // rest to the content.
  sidebar_->SetCollapsed(sidebar_collapsed_);
  LayOut();
}

void CSimpleFrame::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayOut();
}

void CSimpleFrame::LayOut() {
  const int sidebar_width = sidebar_collapsed_ ? kSidebarCollapsedWidth : kSidebarExpandedWidth;
  sidebar_->setGeometry(0, 0, sidebar_width, height());
  const FrameLayout layout = ComputeFrameLayout(width(), height(), sidebar_width);
  output_->setGeometry(layout.output);
  prompt_->setGeometry(layout.prompt);
  placeholder_->setGeometry(layout.placeholder);
}

void CSimpleFrame::OnSubmitCommand() {
  // One command runs at a time, and only with a session active. A line refused here stays in the
  // prompt.
  if (busy_ || waiting_to_close_ || processor_ == nullptr || store_->activeSessionId().empty()) {
    return;
  }
  CInputEdit* input = prompt_->input();
  const std::string text = input->GetLineText();
  if (text.empty()) return;
  last_command_ = text;
  // The history gets what WithoutSecretValue returns, while the worker and last_command_ get the
  // line as typed.
  input->AddToHistory(WithoutSecretValue(text));
  input->clear();
  input->setEnabled(false);
  busy_ = true;
  // The worker's function captures this copy and not the window, so it reads no window member from
  // another thread.
  CommandProcessor* processor = processor_;
  const bool started = worker_.Start(
      text, [processor](const std::string& line) { processor->DispatchCommand(line.c_str()); });
  if (!started) {
    ConsolePrinter(output_->sink())
        .error("The command could not be started: no thread is available.\n\n");
    // With no thread there is no later report of the end, so the prompt and busy_ are reset here;
    // otherwise the window would stay busy for good.
    OnCommandFinished();
  }
}

void CSimpleFrame::OnCommandFinished() {
  // Cleared before the waiting actions run, so that one which itself calls RunWhenIdle is not put
  // off again.
  busy_ = false;
  CInputEdit* input = prompt_->input();
  input->setEnabled(!waiting_to_close_);
  input->setFocus();
  // Comes before the waiting actions, since they may switch away from or delete the session the
  // command ran in.
  switcher_.CommandFinished(last_command_);
  std::vector<std::function<void()>> waiting;
  // An action can open a modal dialog, and events handled meanwhile may add to deferred_. Swapping
  // the list out keeps this loop's vector unchanged.
  waiting.swap(deferred_);
  for (const std::function<void()>& action : waiting) action();
}

// Runs the action at once, or keeps it in order of arrival until the current command ends. Meant
// for the window's thread.
void CSimpleFrame::RunWhenIdle(std::function<void()> action) {
  if (busy_) {
    deferred_.push_back(std::move(action));
  } else {
    action();
  }
}

void CSimpleFrame::NewAnalysis() {
  RunWhenIdle([this] { switcher_.NewAnalysis(); });
}

void CSimpleFrame::SelectSession(int index) {
  // The row becomes an id now, because rows can shift before the action runs: if a waiting delete
  // removes row 0, the session clicked at row 2 is at row 1 by then. A row with no id does
  // nothing.
  if (const std::optional<std::string> id = switcher_.SessionIdAt(index)) {
    RunWhenIdle([this, id = *id] { switcher_.SwitchSession(id); });
  }
}

void CSimpleFrame::DeleteSession(int index) {
  if (const std::optional<std::string> id = switcher_.SessionIdAt(index)) {
    RunWhenIdle([this, id = *id] { switcher_.DeleteSession(id); });
  }
}

void CSimpleFrame::RenameSession(int index, const std::string& name) {
  if (const std::optional<std::string> id = switcher_.SessionIdAt(index)) {
    // Not held back by a running command, unlike switching and deleting.
    switcher_.RenameSession(*id, name);
  }
}

void CSimpleFrame::OpenSettings(SessionSwitcher::SettingsForm form) {
  RunWhenIdle([this, form = std::move(form)] { switcher_.OpenSettings(form); });
}

void CSimpleFrame::EditSessionSettings(int index, SessionSwitcher::SettingsForm form) {
  if (const std::optional<std::string> id = switcher_.SessionIdAt(index)) {
    RunWhenIdle(
        [this, id = *id, form = std::move(form)] { switcher_.EditSessionSettings(id, form); });
  }
}

void CSimpleFrame::ContinueLineWith(QKeyEvent* event) {
  CInputEdit* input = prompt_->input();
  // While a command runs the prompt is disabled, and a key typed in the output is dropped.
  if (!input->isEnabled()) return;
  input->setFocus();
  input->end(false);
  // The original event belongs to the output view, so the prompt gets a copy. sendEvent returns
  // after the key is handled, so a copy on the stack lives long enough.
  QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text(),
                 event->isAutoRepeat(), static_cast<ushort>(event->count()));
  QApplication::sendEvent(input, &copy);
}

std::vector<TextRun> CSimpleFrame::TranscriptRuns() { return output_->Runs(); }

void CSimpleFrame::ShowTranscript(const std::vector<TextRun>& runs) { output_->SetRuns(runs); }

int CSimpleFrame::FirstVisibleLine() { return output_->FirstVisibleLine(); }

void CSimpleFrame::RestoreScroll(int line) { output_->ScrollToLine(line); }

// Shows either the transcript with its prompt or the placeholder, never both.
void CSimpleFrame::ShowSessionArea(bool session_active) {
  output_->setVisible(session_active);
  prompt_->setVisible(session_active);
  placeholder_->setVisible(!session_active);
}

void CSimpleFrame::ShowSessions(const std::vector<SessionRecord>& sessions,
                                const std::string& active_id) {
  sidebar_->SetSessions(sessions, active_id);
}

void CSimpleFrame::FocusInput() { prompt_->input()->setFocus(); }

bool CSimpleFrame::Confirm(const std::string& question) {
  return QMessageBox::question(this, QStringLiteral("tvln"), QString::fromStdString(question)) ==
         QMessageBox::Yes;
}

void CSimpleFrame::command_finished() {
  // Posted even from the window's own thread, so OnCommandFinished does not run inside the caller.
  QMetaObject::invokeMethod(
      this, [this] { OnCommandFinished(); }, Qt::QueuedConnection);
}

void CSimpleFrame::crawl_finished(const CrawlOutcome& outcome) {
  // The outcome is copied, as the caller's reference may be gone when the call runs. Being busy is
  // tested only after the hop to the window's thread.
  QMetaObject::invokeMethod(
      this, [this, outcome] { RunWhenIdle([this, outcome] { switcher_.CrawlFinished(outcome); }); },
      Qt::QueuedConnection);
}

void CSimpleFrame::closeEvent(QCloseEvent* event) {
  // Only running crawls hold the window open; a command still on the worker is waited for in
  // ShutDown.
  if (processor_ == nullptr || processor_->running_crawls() == 0) {
    QWidget::closeEvent(event);
    return;
  }
  event->ignore();
  // A further attempt to close is refused without repeating the note.
  if (waiting_to_close_) return;
  // From here no new command is accepted, and OnCommandFinished leaves the prompt disabled.
  waiting_to_close_ = true;
  prompt_->input()->setEnabled(false);
  const std::optional<long long> pages = processor_->PagesStoredSoFar();
  std::string text = "Waiting for the running crawl to finish before closing";
  // Without a count the note leaves the bracket out; a count of 1 reads "1 page", and 0 or 2 read
  // "pages".
  if (pages) {
    text += " (" + std::to_string(*pages) + (*pages == 1 ? " page" : " pages") + " stored so far)";
  }
  output_->sink().post(
      OutputMessage{{"\n", std::nullopt},
                    {"Note: ", kHeadingColor},
                    {text + ". The window closes when it ends; nothing is lost.\n", std::nullopt}});
  CloseWhenCrawlsEnd();
}

// The crawl threads report their end before they finish, so the window looks again until none
// runs. Their reports are handled before the window closes: the sessions learn their crawls.
void CSimpleFrame::CloseWhenCrawlsEnd() {
  if (close_check_ == nullptr) {
    close_check_ = new QTimer(this);
    close_check_->setInterval(100);
    connect(close_check_, &QTimer::timeout, this, [this] {
      if (processor_->running_crawls() > 0 || busy_) return;
      close_check_->stop();
      // Delivers the crawl reports already posted to the window. As busy_ is false at this point,
      // RunWhenIdle starts on them at once.
      QCoreApplication::sendPostedEvents(this);
      waiting_to_close_ = false;
      // Qualified, because this class has its own close, which would only post another request.
      // closeEvent runs again and lets the window go if no crawl is running.
      QWidget::close();
    });
  }
  close_check_->start();
}

void CSimpleFrame::clear_output() { output_->PostClear(); }

void CSimpleFrame::close() {
  QMetaObject::invokeMethod(
      this, [this] { QWidget::close(); }, Qt::QueuedConnection);
}

// Runs a dialog on the window's thread and blocks the caller until it is answered; no value means
// cancelled or shutting down. The captures by reference hold because the caller waits.
std::optional<std::string> CSimpleFrame::AskOnWindowThread(
    const std::function<std::optional<std::string>()>& ask) {
  std::optional<std::string> answer;
  const auto run = [this, &ask, &answer] {
    // Tested again here, since shutdown may have begun after the call was posted.
    if (!shutting_down_) answer = ask();
  };
  // A blocking queued call to the caller's own thread would wait for itself, so the window's
  // thread runs it directly.
  if (QThread::currentThread() == thread()) {
    run();
  } else if (!shutting_down_) {
    QMetaObject::invokeMethod(this, run, Qt::BlockingQueuedConnection);
  }
  return answer;
}

namespace {

std::optional<std::string> Chosen(const QString& path) {
  // Qt's file dialogs return an empty path when the user cancels.
  if (path.isEmpty()) return std::nullopt;
  return path.toUtf8().toStdString();
}

}  // namespace

std::optional<std::string> CSimpleFrame::pick_folder(std::string_view title) {
  const QString caption = ToQString(title);
  return AskOnWindowThread(
      [this, &caption] { return Chosen(QFileDialog::getExistingDirectory(this, caption)); });
}

std::optional<std::string> CSimpleFrame::pick_open_file(std::string_view title) {
  const QString caption = ToQString(title);
  return AskOnWindowThread([this, &caption] {
    return Chosen(QFileDialog::getOpenFileName(this, caption, QString(), kJsonFilters));
  });
}

std::optional<std::string> CSimpleFrame::pick_save_file(std::string_view title) {
  const QString caption = ToQString(title);
  return AskOnWindowThread([this, &caption]() -> std::optional<std::string> {
    // Built by hand because the static save function cannot set a default suffix; with it a typed
    // "report" becomes "report.json".
    QFileDialog dialog(this, caption, QString(), kJsonFilters);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("json"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
      return std::nullopt;
    }
    return Chosen(dialog.selectedFiles().front());
  });
}

void CSimpleFrame::ShutDown() {
  // Set before the wait, so that a command asking for a file from now on gets no answer instead of
  // opening a dialog.
  shutting_down_ = true;
  // The worker may be blocked in AskOnWindowThread until this thread handles its call, so a plain
  // wait could deadlock. Events are therefore processed between short waits.
  while (!worker_.WaitFor(std::chrono::milliseconds(20))) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  // Saved after the worker has ended, so that no command is still running when the transcript is
  // taken.
  switcher_.SaveTranscript();
}

}  // namespace tarvelin::gui
