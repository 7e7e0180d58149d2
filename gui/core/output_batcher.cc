#include "core/output_batcher.h"

#include <utility>

namespace tarvelin::gui {

namespace {

template <typename Node>
void DeleteList(Node* node) {
  while (node != nullptr) delete std::exchange(node, node->next);
}

}  // namespace

OutputBatcher::OutputBatcher(std::function<void()> wake) : wake_(std::move(wake)) {}

OutputBatcher::~OutputBatcher() {
  DeleteList(taken_);
  DeleteList(posted_.exchange(nullptr));
}

void OutputBatcher::post(std::string_view text, std::optional<ColorRef> color) {
  push(OutputEntry{.clear = false, .text = std::string(text), .color = color});
}

void OutputBatcher::post_clear() { push(OutputEntry{.clear = true, .text = {}, .color = {}}); }

void OutputBatcher::push(OutputEntry entry) {
  Node* node = new Node{std::move(entry), posted_.load(std::memory_order_relaxed)};
  while (!posted_.compare_exchange_weak(node->next, node, std::memory_order_release,
                                        std::memory_order_relaxed)) {
  }
  if (node->next == nullptr) wake_();
}

std::optional<OutputEntry> OutputBatcher::take_next() {
  if (taken_ == nullptr) {
    // Turn the posted stack around: relinking only, no entry is touched.
    Node* node = posted_.exchange(nullptr, std::memory_order_acquire);
    while (node != nullptr) {
      Node* older = node->next;
      node->next = taken_;
      taken_ = node;
      node = older;
    }
    if (taken_ == nullptr) return std::nullopt;
  }
  Node* oldest = std::exchange(taken_, taken_->next);
  std::optional<OutputEntry> entry(std::move(oldest->entry));
  delete oldest;
  return entry;
}

}  // namespace tarvelin::gui
