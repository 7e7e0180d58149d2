/*
 * Copies C++ text into malloc'd memory for C callers, and checks the text they pass in before C++
 * code uses it.
 */
#include "ffi/c_text.h"

#include <cstdlib>
#include <cstring>

#include "base/utf8.h"

namespace tarvelin::ffi {

char* to_c_text(std::string_view text) noexcept {
  if (text.find('\0') != std::string_view::npos) return nullptr;
  auto* out = static_cast<char*>(std::malloc(text.size() + 1));
  if (out == nullptr) return nullptr;
  std::memcpy(out, text.data(), text.size());
  out[text.size()] = '\0';
  return out;
}

std::optional<std::string_view> from_c_text(const char* text) noexcept {
  if (text == nullptr) return std::nullopt;
  // The view points into the caller's buffer and must not outlive it.
  std::string_view view(text);
  if (!base::is_valid_utf8(view)) return std::nullopt;
  return view;
}

}  // namespace tarvelin::ffi
