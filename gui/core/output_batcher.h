// The queue between the threads that print and the window thread that shows the output.
#pragma once

#include <atomic>
#include <functional>
#include <optional>

#include "core/output_sink.h"

namespace tarvelin::gui {

// One queued message, or the order to empty the view.
struct OutputEntry {
  bool clear = false;
  OutputMessage message;
};

// Posts from any thread line up in one FIFO queue, a message as one entry, so it is shown whole;
// "clear" travels in the same queue, so the text printed after a clear lands in the emptied
// view. The window thread is woken once per batch and takes entries one by one for as long as
// its time slice lasts, so a burst of log lines (one post per line) costs neither one
// window-thread event per line nor one long stop to take them all.
//
// The queue takes no lock (a multi-producer, single-consumer linked queue with a stub node):
// a crawl's threads post far more often than the window thread takes, and with a mutex the
// window thread waited tens of milliseconds for its turn.
class OutputBatcher : public OutputSink {
 public:
  // `wake` is called on a posting thread when the window thread may have stopped taking; it
  // must only schedule the taking on the window thread, never take.
  explicit OutputBatcher(std::function<void()> wake);
  ~OutputBatcher() override;
  OutputBatcher(const OutputBatcher&) = delete;
  OutputBatcher& operator=(const OutputBatcher&) = delete;

  using OutputSink::post;
  void post(OutputMessage message) override;
  void post_clear();

  // Window thread only: the oldest entry not taken yet, or none when the queue is empty (a
  // post after that wakes again).
  std::optional<OutputEntry> take_next();

 private:
  struct Node {
    std::atomic<Node*> next = nullptr;
    OutputEntry entry;
  };

  void push(Node* node);
  // The oldest node, unlinked; null when the queue is empty or its oldest post is half done.
  Node* pop();

  const std::function<void()> wake_;
  // Cleared by the window thread before it looks for the last time; the post that sets it
  // again wakes the window thread.
  std::atomic<bool> wake_requested_ = false;
  Node stub_;
  std::atomic<Node*> newest_ = &stub_;  // posting threads link after it
  Node* oldest_ = &stub_;               // the window thread's
};

}  // namespace tarvelin::gui
