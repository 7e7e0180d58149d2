#include "quarnel/analyzers/anchor_text_uses.h"

#include <functional>
#include <string_view>

namespace tarvelin {
namespace {

constexpr std::size_t kFirstSlots = 64;

}  // namespace

const LinkInfo& AnchorTextUses::first_link(std::uintptr_t slot) noexcept {
  return *reinterpret_cast<const LinkInfo*>(slot & ~kMixed);
}

void AnchorTextUses::clear() noexcept {
  slots_ = {};
  used_ = 0;
}

// Open addressing with linear probing in a power-of-two table kept at most half full.
std::size_t AnchorTextUses::slot_of(const LinkInfo& link) const {
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = std::hash<std::string_view>()(link.url) & mask;
  while (slots_[slot] != 0 && first_link(slots_[slot]).url != link.url) {
    slot = (slot + 1) & mask;
  }
  return slot;
}

void AnchorTextUses::grow() {
  std::vector<std::uintptr_t> old = std::move(slots_);
  slots_.assign(old.empty() ? kFirstSlots : old.size() * 2, 0);
  for (const std::uintptr_t held : old) {
    if (held != 0) slots_[slot_of(first_link(held))] = held;
  }
}

bool AnchorTextUses::mixed_after(const LinkInfo& link) {
  if ((used_ + 1) * 2 > slots_.size()) grow();
  std::uintptr_t& slot = slots_[slot_of(link)];
  if (slot == 0) {
    slot = reinterpret_cast<std::uintptr_t>(&link);
    ++used_;
    return false;
  }
  if ((slot & kMixed) == 0 && first_link(slot).anchor_text != link.anchor_text) slot |= kMixed;
  return (slot & kMixed) != 0;
}

}  // namespace tarvelin
