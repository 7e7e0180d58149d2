// Which link targets of a page have met more than one anchor text. It keeps no text of its
// own: each target is held as the number of its first link, whose target and anchor text the
// caller reads again when they must be compared, some eight bytes a target: a page may hold
// hundreds of thousands of links, and its link targets may be thousands of bytes long.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "quarnel/page_facts/link_text_set.h"

namespace tarvelin {

class AnchorTextUses {
 public:
  // Forgets every target and gives back the memory.
  void clear() noexcept;

  // Notes link `link` (a number below UINT32_MAX that no other link noted since the last
  // clear() has), whose target is `target` and anchor text `anchor`, and answers whether its
  // target has by now met an anchor text other than the first one met: the first link of a
  // target is compared with none. `target_of(n)` and `anchor_of(n)` read the target and the
  // anchor text of an earlier link n again; `target_of` may reuse memory that `target` does
  // not lie in.
  template <typename TargetOf, typename AnchorOf>
  bool mixed_after(std::uint32_t link, std::string_view target, std::string_view anchor,
                   TargetOf&& target_of, AnchorOf&& anchor_of);

 private:
  LinkTextSet targets_;      // each target as its first link
  std::vector<bool> mixed_;  // by the number of a target's first link
};

template <typename TargetOf, typename AnchorOf>
bool AnchorTextUses::mixed_after(std::uint32_t link, std::string_view target,
                                 std::string_view anchor, TargetOf&& target_of,
                                 AnchorOf&& anchor_of) {
  const auto [first, added] = targets_.insert(link, target, target_of);
  if (added) {
    if (link >= mixed_.size()) mixed_.resize(link + std::size_t{1}, false);
    return false;
  }
  if (!mixed_[first] && std::string_view(anchor_of(first)) != anchor) mixed_[first] = true;
  return mixed_[first];
}

}  // namespace tarvelin
