// Internal: type selectors matched by myhtml's tag ids instead of by tag names.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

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
};

SubjectIndex index_subjects(const SelectorList& list);

}  // namespace tarvelin::base::html::detail
