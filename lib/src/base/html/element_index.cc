/*
 * Answers selector queries from arrays filled in one walk of the document. The constructor records
 * each element with its attribute bits, then groups positions by tag id. A query first asks
 * candidates() for the positions worth testing; when an untyped alternative rules that out, it
 * scans every position and lets may_match() discard elements cheaply. Both filters may let through
 * elements that do not match, so matches_node() has the last word.
 */
#include "base/html/element_index.h"

#include <algorithm>

#include "base/html/selector.h"
#include "base/html/selector_model.h"
#include "base/html/selector_tag.h"
#include "base/html/tree_walk.h"

namespace tarvelin::base::html {

static_assert(MyHTML_TAG_LAST_ENTRY <= detail::kBuiltinTagSlots);

ElementIndex::ElementIndex(const Document& document) {
  const detail::TreeNode* root = document.root().node_;
  std::array<std::uint32_t, kTagSlots + 1> counts{};
  detail::for_each_element_below(root, [&](const detail::TreeNode* node) {
    if (node->tag_id < MyHTML_TAG_LAST_ENTRY) {
      ++counts[node->tag_id];
    } else {
      // Taken before the push below, so the current size is this element's own position.
      other_tags_.push_back(static_cast<std::uint32_t>(elements_.size()));
    }
    elements_.push_back(node);
    attribute_bits_.push_back(detail::attribute_bits(node));
    return true;
  });
  // Running sums turn counts into ranges. With two elements of id 3 and one of id 5 only, the
  // starts are 0 for id 3, 2 for ids 4 and 5, and 3 from id 6 on; equal neighbours mean an empty
  // group.
  std::uint32_t start = 0;
  for (std::size_t id = 0; id < kTagSlots; ++id) {
    tag_starts_[id] = start;
    start += counts[id];
  }
  tag_starts_[kTagSlots] = start;
  by_tag_.resize(start);
  // A copy serves as the write cursors, so tag_starts_ keeps the group starts. Filling in position
  // order leaves each group ascending.
  std::array<std::uint32_t, kTagSlots + 1> next = tag_starts_;
  for (std::uint32_t position = 0; position < elements_.size(); ++position) {
    const std::size_t id = elements_[position]->tag_id;
    if (id < MyHTML_TAG_LAST_ENTRY) by_tag_[next[id]++] = position;
  }
}

std::optional<std::vector<std::uint32_t>> ElementIndex::candidates(const Selector& selector) const {
  const detail::SubjectIndex& subjects = selector.list_->subjects;
  // No value means "scan everything", whereas an empty vector means that no element can match.
  if (!subjects.untyped.empty()) return std::nullopt;
  std::vector<std::uint32_t> positions;
  std::size_t groups = 0;
  for (std::size_t id = 0; id < MyHTML_TAG_LAST_ENTRY; ++id) {
    if (subjects.typed_starts[id] == subjects.typed_starts[id + 1]) continue;
    if (tag_starts_[id] == tag_starts_[id + 1]) continue;
    positions.insert(positions.end(), by_tag_.begin() + tag_starts_[id],
                     by_tag_.begin() + tag_starts_[id + 1]);
    ++groups;
  }
  if (!other_tags_.empty()) {
    positions.insert(positions.end(), other_tags_.begin(), other_tags_.end());
    ++groups;
  }
  // Each group is ascending, but groups are joined in tag order: {1, 4} and {2} give {1, 4, 2}.
  // Sorting restores document order, which select_first() relies on. An element is in one group
  // only, so no position repeats.
  if (groups > 1) std::sort(positions.begin(), positions.end());
  return positions;
}

bool ElementIndex::may_match(const Selector& selector, std::size_t position) const noexcept {
  const detail::TreeNode* node = elements_[position];
  if (node->tag_id >= MyHTML_TAG_LAST_ENTRY) return true;
  const detail::SubjectIndex& subjects = selector.list_->subjects;
  if (subjects.typed_starts[node->tag_id] != subjects.typed_starts[node->tag_id + 1]) return true;
  const std::uint64_t present = attribute_bits_[position];
  for (std::uint64_t required : subjects.untyped_required) {
    // Passes when no required bit is missing. Required 101 against present 001 leaves 100, so that
    // alternative is ruled out; a requirement of 0 lets every element pass.
    if ((required & ~present) == 0) return true;
  }
  return false;
}

std::vector<Element> ElementIndex::select(const Selector& selector) const {
  std::vector<Element> found;
  const auto test = [&](std::size_t position) {
    if (selector.matches_node(elements_[position], attribute_bits_[position])) {
      found.push_back(Element(elements_[position]));
    }
  };
  if (const auto positions = candidates(selector)) {
    for (std::uint32_t position : *positions) test(position);
  } else {
    for (std::size_t position = 0; position < elements_.size(); ++position) {
      if (may_match(selector, position)) test(position);
    }
  }
  return found;
}

std::optional<Element> ElementIndex::select_first(const Selector& selector) const {
  if (const auto positions = candidates(selector)) {
    for (std::uint32_t position : *positions) {
      if (selector.matches_node(elements_[position], attribute_bits_[position])) {
        return Element(elements_[position]);
      }
    }
    // The candidates cover every possible match, so no full scan has to follow.
    return std::nullopt;
  }
  for (std::size_t position = 0; position < elements_.size(); ++position) {
    if (may_match(selector, position) &&
        selector.matches_node(elements_[position], attribute_bits_[position])) {
      return Element(elements_[position]);
    }
  }
  return std::nullopt;
}

}  // namespace tarvelin::base::html
