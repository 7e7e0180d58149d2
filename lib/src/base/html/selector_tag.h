// Internal: type selectors matched by myhtml's tag ids instead of by tag names.
#pragma once

#include <cstddef>
#include <string_view>

namespace tarvelin::base::html::detail {

// No built-in tag has this id.
inline constexpr std::size_t kNoBuiltinTag = static_cast<std::size_t>(-1);

// The id of the built-in tag named exactly `name` (case matters), or kNoBuiltinTag.
std::size_t builtin_tag_id(std::string_view name) noexcept;

}  // namespace tarvelin::base::html::detail
