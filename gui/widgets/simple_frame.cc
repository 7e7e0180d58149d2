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

void CSimpleFrame::clear_output() { output_->PostClear(); }

void CSimpleFrame::close() {
  QMetaObject::invokeMethod(
      this, [this] { QWidget::close(); }, Qt::QueuedConnection);
}

std::optional<std::string> CSimpleFrame::pick_folder(std::string_view title) {
  const QString caption = QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size()));
  std::optional<std::string> chosen;
  const auto ask = [this, &caption, &chosen] {
    if (shutting_down_) return;
    const QString folder = QFileDialog::getExistingDirectory(this, caption);
    if (!folder.isEmpty()) chosen = folder.toUtf8().toStdString();
  };
  if (QThread::currentThread() == thread()) {
    ask();
  } else if (!shutting_down_) {
    QMetaObject::invokeMethod(this, ask, Qt::BlockingQueuedConnection);
  }
  return chosen;
}

void CSimpleFrame::ShutDown() {
  shutting_down_ = true;
  while (!worker_.WaitFor(std::chrono::milliseconds(20))) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
}

}  // namespace tarvelin::gui
