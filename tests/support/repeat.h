// Text made of one piece over and over, as the fixtures of long or deep pages build it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvelin::testing {

inline std::string repeat(std::string_view piece, std::size_t times) {
  std::string text;
  text.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) text.append(piece);
  return text;
}

}  // namespace tarvelin::testing
