// The elements of one kind below any element of a page, asked about element after element.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/html/document.h"
#include "base/html/element.h"
#include "base/html/node.h"
#include "base/html/selector.h"

namespace tarvelin {

// An ordinary page asks about a few subtrees: each is walked once and its answer kept. A page
// built to make that quadratic, thousands of nested elements each asking about its own parent,
// costs about linear time instead: once the walks have visited more elements than a budget,
// one walk places every element in document order, and each further question is a binary
// search over the positions of the elements of the kind.
//
// Valid as long as the document lives; the selector must outlive the object.
class DescendantsOfKind {
 public:
  // Names an element of the kind for contains_below (its href, say).
  using Key = std::string_view (*)(const base::html::Element&);

  DescendantsOfKind(const base::html::Document& document, const base::html::Selector& kind,
                    Key key = nullptr);

  // The first element of the kind below `element` (not the element itself), in document order.
  std::optional<base::html::Element> first_below(const base::html::Element& element);
  // Whether an element of the kind whose key is `key` lies below `element`.
  bool contains_below(const base::html::Element& element, std::string_view key);

 private:
  // What one walk of a subtree found.
  struct Subtree {
    std::optional<base::html::Element> first;
    std::unordered_set<std::string_view> keys;
  };
  // Where an element and its descendants lie in document order: the descendants take the
  // positions after `position`, up to but not including `end`.
  struct Placement {
    std::uint32_t position = 0;
    std::uint32_t end = 0;
  };

  const Subtree& walked(const base::html::Element& element);
  bool use_index();
  Placement placement(const base::html::Element& element) const;

  const base::html::Document& document_;
  const base::html::Selector& kind_;
  Key key_;

  std::unordered_map<base::html::Node, Subtree, base::html::NodeHash> walked_;
  std::size_t visited_ = 0;  // elements visited by the subtree walks

  bool indexed_ = false;
  std::unordered_map<base::html::Node, Placement, base::html::NodeHash> placements_;
  std::vector<std::pair<std::uint32_t, base::html::Element>> of_kind_;  // by position
  std::unordered_map<std::string_view, std::vector<std::uint32_t>> positions_by_key_;
};

}  // namespace tarvelin
