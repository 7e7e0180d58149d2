// Every element of a parsed document in document order, found in one walk and grouped by tag,
// so that many selector queries over one document test only the elements whose tag can match
// instead of walking the whole tree each time.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/html/document.h"
#include "base/html/element.h"

struct myhtml_tree_node;

namespace tarvelin::base::html {

class Selector;

class ElementIndex {
 public:
  // Walks `document` once; the index reads the document's tree and must not outlive it.
  explicit ElementIndex(const Document& document);

  // What document.select() and document.select_first() give, element for element.
  std::vector<Element> select(const Selector& selector) const;
  std::optional<Element> select_first(const Selector& selector) const;

  // Every element, in document order.
  std::size_t size() const noexcept { return elements_.size(); }
  Element at(std::size_t position) const noexcept { return Element(elements_[position]); }

 private:
  // Room for every built-in tag id (as the selector's tag index has).
  static constexpr std::size_t kTagSlots = 256;

  // The positions of the elements whose tag some alternative of `selector` names, ascending;
  // none when the selector has an alternative with no type, which any element may match.
  std::optional<std::vector<std::uint32_t>> candidates(const Selector& selector) const;
  // Whether the element at `position` can match `selector` at all, judged by its tag and by the
  // attributes the selector's untyped alternatives require.
  bool may_match(const Selector& selector, std::size_t position) const noexcept;

  std::vector<const myhtml_tree_node*> elements_;
  // The attribute-name bits of each element (as the selector's own test computes them), so
  // that queries with untyped alternatives pass over most elements without a match attempt.
  std::vector<std::uint64_t> attribute_bits_;
  // The positions of the elements of tag id `i` are by_tag_[tag_starts_[i]] ..
  // by_tag_[tag_starts_[i + 1] - 1], ascending.
  std::array<std::uint32_t, kTagSlots + 1> tag_starts_{};
  std::vector<std::uint32_t> by_tag_;
  // Elements whose tag has no built-in id (custom elements): any alternative may match them.
  std::vector<std::uint32_t> other_tags_;
};

}  // namespace tarvelin::base::html
