// Internal: which alternatives of a selector list an element can match at all, decided by
// myhtml's tag ids and by the names of the element's attributes before any full match.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

struct myhtml_tree_node;

namespace tarvelin::base::html::detail {

struct SelectorList;

// No built-in tag has this id.
inline constexpr std::size_t kNoBuiltinTag = static_cast<std::size_t>(-1);
// Room for every built-in tag id.
inline constexpr std::size_t kBuiltinTagSlots = 256;

// The id of the built-in tag named exactly `name` (case matters), or kNoBuiltinTag.
std::size_t builtin_tag_id(std::string_view name) noexcept;

// Which alternatives of a list an element with a built-in tag id can match at all. The subject
// (rightmost) compound of an alternative with a type selector accepts one name, so an element
// with a built-in id can match only the alternatives listed for its id and those in `untyped`.
struct SubjectIndex {
  // The alternatives for id `i` are typed[typed_starts[i]] .. typed[typed_starts[i + 1] - 1],
  // in list order.
  std::array<std::uint32_t, kBuiltinTagSlots + 1> typed_starts{};
  std::vector<std::size_t> typed;
  std::vector<std::size_t> untyped;  // alternatives whose subject has no type selector
  // For each of `untyped`, the attribute-name bits (attribute_name_bit) of the attributes its
  // subject requires: an element whose own bits lack one of them cannot match it, which spares
  // a scan of the element's attributes per attribute test.
  std::vector<std::uint64_t> untyped_required;
};

// One of 64 bits for an attribute name, the same for every ASCII case of it.
std::uint64_t attribute_name_bit(std::string_view name) noexcept;

// The attribute-name bits of the element's attributes without a prefix, the only ones a
// selector's attribute tests can find.
std::uint64_t attribute_bits(const myhtml_tree_node* node) noexcept;

SubjectIndex index_subjects(const SelectorList& list);

}  // namespace tarvelin::base::html::detail
