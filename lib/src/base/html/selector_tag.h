// Internal: type selectors matched by myhtml's tag ids instead of by tag names.
#pragma once

#include <bitset>
#include <cstddef>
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
// whose id is not among `subject_tags` can match only the alternatives in `untyped`.
struct SubjectIndex {
  std::bitset<kBuiltinTagSlots> subject_tags;
  std::vector<std::size_t> untyped;  // alternatives whose subject has no type selector
};

SubjectIndex index_subjects(const SelectorList& list);

}  // namespace tarvelin::base::html::detail
