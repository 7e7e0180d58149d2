// Substring tests on byte strings (std::string_view::contains arrives only with C++23).
#pragma once

#include <string_view>

namespace tarvelin::base {

// Whether `part` occurs in `text`, compared byte for byte; the empty part always does.
inline bool contains(std::string_view text, std::string_view part) noexcept {
  return text.find(part) != std::string_view::npos;
}

}  // namespace tarvelin::base
