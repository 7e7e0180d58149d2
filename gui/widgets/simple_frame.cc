#include "widgets/simple_frame.h"

#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QThread>
#include <algorithm>
#include <chrono>

#include "core/secret_masking.h"
#include "widgets/qt_colors.h"

namespace tarvelin::gui {

namespace {

constexpr int kMargin = 20;
constexpr int kPromptHeight = 50;
constexpr int kMinimumContentWidth = 100;
const QString kJsonFilters = QStringLiteral("JSON Files (*.json);;All Files (*)");

}  // namespace

FrameLayout ComputeFrameLayout(int cx, int cy, int left_panel_width) {
  const int x = left_panel_width + kMargin;
  const int w = std::max(cx - x - kMargin, kMinimumContentWidth);
  return FrameLayout{.output = QRect(x, kMargin, w, cy - 100),
                     .prompt = QRect(x, cy - 70, w, kPromptHeight)};
}

CSimpleFrame::CSimpleFrame(QWidget* parent)
    : QWidget(parent), output_(new OutputView(this)), prompt_(new CCommandPrompt(this)) {
  setWindowTitle(QStringLiteral("tvln"));
  setAutoFillBackground(true);
  QPalette colors = palette();
  colors.setColor(QPalette::Window, ToQColor(kBackgroundColor));
  setPalette(colors);
  setMinimumSize(400, 300);
  resize(1100, 720);

  connect(prompt_, &CCommandPrompt::submitCommand, this, &CSimpleFrame::OnSubmitCommand);
  connect(output_, &OutputView::keyTyped, this, &CSimpleFrame::ContinueLineWith);
  prompt_->input()->setFocus();
}

CSimpleFrame::~CSimpleFrame() { ShutDown(); }

void CSimpleFrame::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const FrameLayout layout = ComputeFrameLayout(width(), height(), 0);
  output_->setGeometry(layout.output);
  prompt_->setGeometry(layout.prompt);
}

void CSimpleFrame::OnSubmitCommand() {
  if (busy_ || processor_ == nullptr) return;
  CInputEdit* input = prompt_->input();
  const std::string text = input->GetLineText();
  if (text.empty()) return;
  last_command_ = text;
  input->AddToHistory(WithoutSecretValue(text));
  input->clear();
  input->setEnabled(false);
  busy_ = true;
  CommandProcessor* processor = processor_;
  const bool started = worker_.Start(
      text, [processor](const std::string& line) { processor->DispatchCommand(line.c_str()); });
  if (!started) {
    output_->sink().post("Error: ", kErrorColor);
    output_->sink().post("The command could not be started: no thread is available.\n\n",
                         std::nullopt);
    OnCommandFinished();
  }
}

void CSimpleFrame::OnCommandFinished() {
  busy_ = false;
  CInputEdit* input = prompt_->input();
  input->setEnabled(true);
  input->setFocus();
}

void CSimpleFrame::ContinueLineWith(QKeyEvent* event) {
  CInputEdit* input = prompt_->input();
  if (!input->isEnabled()) return;
  input->setFocus();
  input->end(false);
  QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text(),
                 event->isAutoRepeat(), static_cast<ushort>(event->count()));
  QApplication::sendEvent(input, &copy);
}

void CSimpleFrame::command_finished() {
  QMetaObject::invokeMethod(
      this, [this] { OnCommandFinished(); }, Qt::QueuedConnection);
}

// The window shows nothing of a crawl but its lines yet.
void CSimpleFrame::crawl_finished() {}

void CSimpleFrame::clear_output() { output_->PostClear(); }

void CSimpleFrame::close() {
  QMetaObject::invokeMethod(
      this, [this] { QWidget::close(); }, Qt::QueuedConnection);
}

std::optional<std::string> CSimpleFrame::AskOnWindowThread(
    const std::function<std::optional<std::string>()>& ask) {
  std::optional<std::string> answer;
  const auto run = [this, &ask, &answer] {
    if (!shutting_down_) answer = ask();
  };
  if (QThread::currentThread() == thread()) {
    run();
  } else if (!shutting_down_) {
    QMetaObject::invokeMethod(this, run, Qt::BlockingQueuedConnection);
  }
  return answer;
}

namespace {

std::optional<std::string> Chosen(const QString& path) {
  if (path.isEmpty()) return std::nullopt;
  return path.toUtf8().toStdString();
}

QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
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
  shutting_down_ = true;
  while (!worker_.WaitFor(std::chrono::milliseconds(20))) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
}

}  // namespace tarvelin::gui
