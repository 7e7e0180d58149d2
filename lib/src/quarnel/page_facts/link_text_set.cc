#include "quarnel/page_facts/link_text_set.h"

namespace tarvelin {
namespace {

constexpr std::size_t kFirstSlots = 64;

}  // namespace

void LinkTextSet::clear() noexcept {
  slots_ = {};
  used_ = 0;
}

// The hashes kept beside the numbers place the members anew without reading a text.
void LinkTextSet::grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(old.empty() ? kFirstSlots : old.size() * 2, Slot{});
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.number == kFree) continue;
    std::size_t index = slot.hash & mask;
    while (slots_[index].number != kFree) index = (index + 1) & mask;
    slots_[index] = slot;
  }
}

}  // namespace tarvelin
