// The read-only output view: everything the program and the library print, in colour.
#pragma once

#include <QDeadlineTimer>
#include <QPlainTextEdit>
#include <QTextCharFormat>
#include <atomic>
#include <vector>

#include "core/output_batcher.h"
#include "core/text_run.h"

namespace tarvelin::gui {

// Text posted from any thread is queued and shown in batches on the window thread: each batch
// is appended in time slices short enough that the window keeps answering input and
// repainting while a crawl logs thousands of lines a second. The document keeps the newest
// kMaxLines lines and drops older ones, so a long crawl cannot grow memory without bound.
class OutputView : public QPlainTextEdit {
  Q_OBJECT

 public:
  static constexpr int kMaxLines = 50000;

  explicit OutputView(QWidget* parent = nullptr);

  // The view's queue; callable from any thread.
  OutputSink& sink() { return batcher_; }
  // Empties the view in order with the text queued before and after.
  void PostClear() { batcher_.post_clear(); }

  // Shows everything queued so far at once, for callers that run no event loop meanwhile.
  void ShowPending();

  // The text as runs of one colour and weight, after everything queued so far; lines end in
  // "\n".
  std::vector<TextRun> Runs();
  // Replaces the text with the runs, the caret at the end. Text still queued follows them.
  void SetRuns(const std::vector<TextRun>& runs);
  // The first line shown, and the line to show first once the text is laid out.
  int FirstVisibleLine() const;
  void ScrollToLine(int line);

 signals:
  // A printable key typed while the view had the focus; the prompt continues the line with it.
  void keyTyped(QKeyEvent* event);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void ScheduleDrain();
  void Drain();
  // Appends queued entries, oldest first, until the queue is empty (false) or the deadline
  // has passed (true).
  bool AppendQueued(QDeadlineTimer deadline);
  // Removes the oldest lines past kMaxLines.
  void DropOldestLines();
  // Frees the text of removed lines and the undo record of the appended ones.
  void ReleaseRemovedText();
  const QTextCharFormat& FormatFor(ColorRef color, bool bold);

  OutputBatcher batcher_;
  // A drain is queued on the window thread; one is enough, however many batches arrive.
  std::atomic<bool> drain_pending_ = false;
  // The weight of the last text appended: text posted with a colour keeps it.
  bool last_bold_ = false;
  QTextCharFormat format_;
};

}  // namespace tarvelin::gui
