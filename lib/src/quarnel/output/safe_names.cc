/*
 * Rewrites text character by character into names for files and identifiers.
 */
#include "quarnel/output/safe_names.h"

#include <cstddef>

#include "base/unicode.h"
#include "base/utf8.h"

namespace tarvelin {

std::string sanitize_host_name(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c == '.' || c == ':' || c == ' ') c = '_';
  }
  return out;
}

std::string sanitize_file_name(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    // Moves pos past the whole character, so one of several bytes gives one '_'.
    const char32_t c = base::next_code_point(text, pos);
    if (c == U'-' || base::is_alphanumeric(c)) {
      base::append_utf8(out, c);
    } else {
      out += '_';
    }
  }
  return out;
}

std::string truncate_chars(std::string_view text, std::size_t count) {
  return std::string(base::utf8_first_chars(text, count));
}

std::string page_file_name(std::string_view url, std::string_view extension) {
  constexpr std::size_t kMaxNameChars = 200;
  // Sanitised first, so the cut counts the characters of the final name; the extension goes on
  // afterwards and is never cut off.
  std::string name = truncate_chars(sanitize_file_name(url), kMaxNameChars);
  name += extension;
  return name;
}

}  // namespace tarvelin
