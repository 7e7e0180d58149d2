#include "core/output_batcher.h"

#include <utility>

namespace tarvelin::gui {

// The queue follows D. Vyukov's intrusive MPSC queue: a post swaps itself in as the newest
// node and then links its predecessor to it; the window thread walks from the oldest node.
// Every atomic operation is sequentially consistent: the wake handshake (a post links, then
// sets wake_requested_; the taker clears it, then looks again) needs the store-load order.

OutputBatcher::OutputBatcher(std::function<void()> wake) : wake_(std::move(wake)) {}

OutputBatcher::~OutputBatcher() {
  while (Node* node = pop()) delete node;
}

void OutputBatcher::post(OutputMessage message) {
  push(new Node{.next = nullptr, .entry = {.clear = false, .message = std::move(message)}});
}

void OutputBatcher::post_clear() {
  push(new Node{.next = nullptr, .entry = {.clear = true, .message = {}}});
}

void OutputBatcher::push(Node* node) {
  Node* previous = newest_.exchange(node);
  previous->next = node;
  if (!wake_requested_.exchange(true)) wake_();
}

OutputBatcher::Node* OutputBatcher::pop() {
  Node* oldest = oldest_;
  Node* next = oldest->next;
  if (oldest == &stub_) {
    if (next == nullptr) return nullptr;
    oldest_ = oldest = next;
    next = next->next;
  }
  if (next != nullptr) {
    oldest_ = next;
    return oldest;
  }
  // `oldest` is the last node linked; unless a post is between its two steps, put the stub
  // behind it so that `oldest` can leave the queue.
  if (newest_.load() != oldest) return nullptr;
  stub_.next = nullptr;
  Node* previous = newest_.exchange(&stub_);
  previous->next = &stub_;
  next = oldest->next;
  if (next == nullptr) return nullptr;
  oldest_ = next;
  return oldest;
}

std::optional<OutputEntry> OutputBatcher::take_next() {
  Node* node = pop();
  if (node == nullptr) {
    wake_requested_ = false;
    node = pop();
    if (node == nullptr) return std::nullopt;
  }
  std::optional<OutputEntry> entry(std::move(node->entry));
  delete node;
  return entry;
}

}  // namespace tarvelin::gui
