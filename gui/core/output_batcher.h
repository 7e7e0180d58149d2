// The queue between the threads that print and the window thread that shows the output.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>

#include "core/output_sink.h"

namespace tarvelin::gui {

// One queued piece of output, or the order to empty the view.
struct OutputEntry {
  bool clear = false;
  std::string text;
  std::optional<ColorRef> color;
};

// Posts from any thread line up in one FIFO queue; "clear" travels in the same queue, so the
// text printed after a clear lands in the emptied view. The window thread is woken once per
// batch (the post that finds the queue empty wakes it) and takes entries one by one for as
// long as its time slice lasts, so a burst of log lines (two posts per line) costs neither one
// window-thread event per piece nor one long stop to take them all.
//
// Posting takes no lock: a crawl's threads post far more often than the window thread takes,
// and with a mutex the window thread waited tens of milliseconds for its turn. Posts go onto
// a stack; the window thread takes the whole stack at once and turns it around into its own
// oldest-first list.
class OutputBatcher : public OutputSink {
 public:
  // `wake` is called on the posting thread; it must only schedule the taking on the window
  // thread, never take.
  explicit OutputBatcher(std::function<void()> wake);
  ~OutputBatcher() override;
  OutputBatcher(const OutputBatcher&) = delete;
  OutputBatcher& operator=(const OutputBatcher&) = delete;

  void post(std::string_view text, std::optional<ColorRef> color) override;
  void post_clear();

  // Window thread only: the oldest entry not taken yet, or none when the queue is empty (a
  // post after that wakes again).
  std::optional<OutputEntry> take_next();

 private:
  struct Node {
    OutputEntry entry;
    Node* next;
  };

  void push(OutputEntry entry);

  const std::function<void()> wake_;
  std::atomic<Node*> posted_ = nullptr;  // newest first
  Node* taken_ = nullptr;                // oldest first; the window thread's
};

}  // namespace tarvelin::gui
