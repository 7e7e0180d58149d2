// A hash of texts that also takes views, so that a map or set keyed by strings can be searched
// with a string_view without building a string first.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

namespace tarvelin::base {

struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept {
    return std::hash<std::string_view>{}(text);
  }
};

}  // namespace tarvelin::base
