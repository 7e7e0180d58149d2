// Replacing every occurrence of a substring.
#pragma once

#include <string>
#include <string_view>

namespace tarvelin::base {

// `text` with every occurrence of `from` (non-empty) replaced by `to`, scanning left to right;
// text that a replacement brought in is not looked at again.
inline std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  for (std::size_t at = text.find(from); at != std::string_view::npos;
       at = text.find(from, start)) {
    out.append(text.substr(start, at - start)).append(to);
    start = at + from.size();
  }
  out.append(text.substr(start));
  return out;
}

}  // namespace tarvelin::base
