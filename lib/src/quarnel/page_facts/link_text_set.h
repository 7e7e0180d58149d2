// A set of a page's link texts that holds none of them: each member is a number standing for a
// text (a link of the page, say) that the caller reads again when it must be compared, with the
// text's hash beside it. Eight bytes a slot however long the texts are, so that telling apart
// the links of a page with hundreds of thousands of them, or with URLs thousands of bytes long,
// takes memory in proportion to their number only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvelin {

class LinkTextSet {
 public:
  // Adds `number`, which stands for `text`, unless a member stands for an equal text;
  // `text_of(member)` reads the text a member stands for (it may reuse memory that `text` does
  // not lie in). Gives the member that stands for the text, and whether that is `number`, just
  // added. Numbers are below UINT32_MAX.
  template <typename TextOf>
  std::pair<std::uint32_t, bool> insert(std::uint32_t number, std::string_view text,
                                        TextOf&& text_of);

  // Forgets every member and gives back the table's memory.
  void clear() noexcept;

 private:
  static constexpr std::uint32_t kFree = UINT32_MAX;
  struct Slot {
    std::uint32_t number = kFree;
    std::uint32_t hash = 0;
  };

  // Open addressing with linear probing in a power-of-two table kept at most half full.
  void grow();

  std::vector<Slot> slots_;
  std::size_t used_ = 0;
};

template <typename TextOf>
std::pair<std::uint32_t, bool> LinkTextSet::insert(std::uint32_t number, std::string_view text,
                                                   TextOf&& text_of) {
  if ((used_ + 1) * 2 > slots_.size()) grow();
  const std::size_t full_hash = std::hash<std::string_view>()(text);
  const auto hash = static_cast<std::uint32_t>(full_hash ^ (full_hash >> 32));
  const std::size_t mask = slots_.size() - 1;
  std::size_t index = hash & mask;
  while (slots_[index].number != kFree) {
    const Slot& slot = slots_[index];
    if (slot.hash == hash && std::string_view(text_of(slot.number)) == text) {
      return {slot.number, false};
    }
    index = (index + 1) & mask;
  }
  slots_[index] = {number, hash};
  ++used_;
  return {number, true};
}

}  // namespace tarvelin
