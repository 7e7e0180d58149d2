// Substring tests on byte strings (std::string_view::contains arrives only with C++23).
#pragma once

#include <initializer_list>
#include <string_view>

namespace tarvelin::base {

// Whether `part` occurs in `text`, compared byte for byte; the empty part always does.
inline bool contains(std::string_view text, std::string_view part) noexcept {
  return text.find(part) != std::string_view::npos;
}

// Whether any of `parts` occurs in `text`.
inline bool contains_any(std::string_view text,
                         std::initializer_list<std::string_view> parts) noexcept {
  for (std::string_view part : parts) {
    if (contains(text, part)) return true;
  }
  return false;
}

}  // namespace tarvelin::base
