// Standard base64 (RFC 4648 alphabet, with padding, no line breaks).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvelin::gui {

std::string Base64Encode(std::string_view bytes);

// None for text that is not exactly such base64: a length that is not a multiple of four, a
// character outside the alphabet, or padding anywhere but at the end.
std::optional<std::string> Base64Decode(std::string_view text);

}  // namespace tarvelin::gui
