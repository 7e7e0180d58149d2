// The queue between the threads that print and the window thread that shows the output.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/output_sink.h"

namespace tarvelin::gui {

// One queued piece of output, or the order to empty the view.
struct OutputEntry {
  bool clear = false;
  std::string text;
  std::optional<ColorRef> color;
};

// Posts from any thread line up in one FIFO queue; "clear" travels in the same queue, so the
// text printed after a clear lands in the emptied view. The window thread takes everything
// queued at once and shows it as one batch, which keeps a burst of log lines (two posts per
// line) from costing one window-thread event each.
class OutputBatcher : public OutputSink {
 public:
  // `wake` is called, on the posting thread, when a post finds no batch announced since the
  // last take; it must only schedule take_all on the window thread, never run it.
  explicit OutputBatcher(std::function<void()> wake);

  void post(std::string_view text, std::optional<ColorRef> color) override;
  void post_clear();

  // Everything queued, oldest first; the next post announces a new batch.
  std::vector<OutputEntry> take_all();

 private:
  void push(OutputEntry entry);

  const std::function<void()> wake_;
  std::mutex mutex_;
  std::vector<OutputEntry> queue_;
  bool announced_ = false;
};

}  // namespace tarvelin::gui
