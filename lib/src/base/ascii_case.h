// ASCII case folding, for the names and tokens that protocols and file formats compare without
// regard to case (header names, schemes, host names, HTML's names), where Unicode case rules
// must not apply.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvelin::base {

constexpr char ascii_lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

inline bool equals_ascii_ci(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

inline std::string to_ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

}  // namespace tarvelin::base
