#include "core/output_batcher.h"

#include <utility>

namespace tarvelin::gui {

OutputBatcher::OutputBatcher(std::function<void()> wake) : wake_(std::move(wake)) {}

void OutputBatcher::post(std::string_view text, std::optional<ColorRef> color) {
  push(OutputEntry{.clear = false, .text = std::string(text), .color = color});
}

void OutputBatcher::post_clear() { push(OutputEntry{.clear = true, .text = {}, .color = {}}); }

std::vector<OutputEntry> OutputBatcher::take_all() {
  std::vector<OutputEntry> taken;
  std::lock_guard lock(mutex_);
  taken.swap(queue_);
  announced_ = false;
  return taken;
}

void OutputBatcher::push(OutputEntry entry) {
  bool announce = false;
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(entry));
    announce = !announced_;
    announced_ = true;
  }
  if (announce) wake_();
}

}  // namespace tarvelin::gui
