// Which link targets of a page have met more than one anchor text. It keeps no text of its
// own, only the address of each target's first link record, one word a slot: a page may hold
// hundreds of thousands of links.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "quarnel/page_result/link_info.h"

namespace tarvelin {

class AnchorTextUses {
 public:
  // Forgets every target and gives back the table's memory.
  void clear() noexcept;

  // Notes `link`, and answers whether its target has by now met an anchor text other than
  // the first one met: the first link of a target is compared with none. Every link noted
  // must stay in place until the next clear().
  bool mixed_after(const LinkInfo& link);

 private:
  // Each slot is 0 (free) or the address of a target's first link, its lowest bit set once
  // the target is mixed (records are aligned, so that bit of an address is always clear).
  static constexpr std::uintptr_t kMixed = 1;
  static_assert(alignof(LinkInfo) > kMixed);

  static const LinkInfo& first_link(std::uintptr_t slot) noexcept;
  std::size_t slot_of(const LinkInfo& link) const;
  void grow();

  std::vector<std::uintptr_t> slots_;
  std::size_t used_ = 0;
};

}  // namespace tarvelin
