/*
 * Checks header names and values byte by byte and searches a header list, with ASCII rules that
 * ignore the locale.
 */
#include "quarnel/http/http_message.h"

#include <algorithm>

namespace tarvelin::http {
namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The four-iterator std::equal also compares lengths, so a mere prefix does not match.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

}  // namespace

bool is_valid_header_value(std::string_view value) noexcept {
  for (const char c : value) {
    // Where char is signed, byte 0x80 would be -128 and fail as a control byte without this cast.
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && byte != '\t') || byte == 0x7f) return false;
  }
  return true;
}

bool is_valid_header_name(std::string_view name) noexcept {
  // The token characters of RFC 9110.
  static constexpr std::string_view kSymbols = "!#$%&'*+-.^_`|~";
  if (name.empty()) return false;
  for (const char c : name) {
    const bool alphanumeric =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alphanumeric && kSymbols.find(c) == std::string_view::npos) return false;
  }
  return true;
}

// The returned view points into `headers` and is valid only while that list stays unchanged.
std::optional<std::string_view> find_header(const Headers& headers, std::string_view name) {
  for (const auto& [field, value] : headers) {
    if (equals_ignoring_ascii_case(field, name)) return value;
  }
  return std::nullopt;
}

}  // namespace tarvelin::http
