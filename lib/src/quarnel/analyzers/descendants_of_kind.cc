/*
 * Answers questions about the descendants of an element in one of two modes, and both public
 * queries pick the mode through use_index() before anything else. Early on, walked() caches one
 * result per element asked about and adds to a shared visit count. Once that count passes the
 * budget, the switch to the position index is permanent and queries become range searches.
 */
#include "quarnel/analyzers/descendants_of_kind.h"

#include <algorithm>

#include "quarnel/extraction/node_walk.h"

namespace tarvelin {
namespace {

using base::html::Element;
using base::html::Node;

// Subtree walks may visit this many elements in all before the document is indexed: far more
// than an ordinary page's few questions need, far less than a second's work.
constexpr std::size_t kWalkBudget = 20'000;

}  // namespace

DescendantsOfKind::DescendantsOfKind(const base::html::Document& document,
                                     const base::html::Selector& kind, Key key)
    : document_(document), kind_(kind), key_(key) {}

std::optional<Element> DescendantsOfKind::first_below(const Element& element) {
  if (!use_index()) return walked(element).first;
  const Placement range = placement(element);
  // Searching past the element's own position leaves the element out even when it is of the kind
  // itself.
  const auto first = std::upper_bound(
      of_kind_.begin(), of_kind_.end(), range.position,
      [](std::uint32_t position, const auto& entry) { return position < entry.first; });
  if (first == of_kind_.end() || first->first >= range.end) return std::nullopt;
  return first->second;
}

// Without a key function no keys are recorded, so the answer is false in both modes.
bool DescendantsOfKind::contains_below(const Element& element, std::string_view key) {
  if (!use_index()) return walked(element).keys.contains(key);
  const auto positions = positions_by_key_.find(key);
  if (positions == positions_by_key_.end()) return false;
  const Placement range = placement(element);
  const auto first =
      std::upper_bound(positions->second.begin(), positions->second.end(), range.position);
  return first != positions->second.end() && *first < range.end;
}

const DescendantsOfKind::Subtree& DescendantsOfKind::walked(const Element& element) {
  // The entry stays in the map, so a repeated question adds nothing to the visit count.
  auto [entry, inserted] = walked_.try_emplace(element);
  if (!inserted) return entry->second;
  Subtree& subtree = entry->second;
  walk_below(element, [&](const Node& node) {
    const std::optional<Element> below = node.as_element();
    if (!below) return false;
    ++visited_;
    if (kind_.matches(*below)) {
      if (!subtree.first) subtree.first = *below;
      if (key_) subtree.keys.insert(key_(*below));
    }
    return true;
  });
  return subtree;
}

bool DescendantsOfKind::use_index() {
  // The budget is tested between walks, not during one: at 20,000 visits another subtree is still
  // walked, at 20,001 the index is built.
  if (indexed_ || visited_ <= kWalkBudget) return indexed_;
  indexed_ = true;
  walked_.clear();
  std::uint32_t next = 0;
  walk_below(
      document_.root(),
      [&](const Node& node) {
        const std::optional<Element> element = node.as_element();
        if (!element) return false;
        const std::uint32_t position = next++;
        // The end is filled in when the walk leaves the element: one at position 4 with three
        // element descendants ends at 8, covering 5 to 7.
        placements_.emplace(*element, Placement{position, 0});
        if (kind_.matches(*element)) {
          // Appending in walk order keeps the positions ascending, which the binary searches rely
          // on.
          of_kind_.emplace_back(position, *element);
          if (key_) positions_by_key_[key_(*element)].push_back(position);
        }
        return true;
      },
      [&](const Node& node) { placements_[node].end = next; });
  return true;
}

DescendantsOfKind::Placement DescendantsOfKind::placement(const Element& element) const {
  const auto found = placements_.find(element);
  // An element that was not indexed gets the empty range 0 to 0, so nothing is found below it.
  return found == placements_.end() ? Placement{} : found->second;
}

}  // namespace tarvelin
