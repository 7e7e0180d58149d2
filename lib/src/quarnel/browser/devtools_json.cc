/*
 * Parses DevTools messages, with a second try for text that nlohmann::json refuses because of lone
 * surrogate escapes. A valid message costs one parse; only when that fails is the text rescanned,
 * repaired and parsed again, and text that is still invalid comes back discarded. The scan tracks
 * whether it is inside a string and steps over each escape as a unit.
 */
#include "quarnel/browser/devtools_json.h"

#include <optional>

namespace tarvelin::browser {
namespace {

std::optional<unsigned> hex4(std::string_view text, std::size_t at) {
  if (at + 4 > text.size()) return std::nullopt;
  unsigned value = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    const char c = text[i];
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    // Builds the unit from the left: "D83D" gives 13, 216, 3459 and then 55357.
    value = value * 16 + digit;
  }
  return value;
}

bool is_high(unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low(unsigned unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The unit of a "\uXXXX" escape at `at`, if there is one.
std::optional<unsigned> escape_at(std::string_view text, std::size_t at) {
  if (at + 1 >= text.size() || text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
  return hex4(text, at + 2);
}

}  // namespace

std::string replace_lone_surrogate_escapes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool in_string = false;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (!in_string) {
      in_string = c == '"';
      out += c;
      ++i;
      continue;
    }
    if (c == '"') {
      in_string = false;
      out += c;
      ++i;
      continue;
    }
    if (c != '\\' || i + 1 >= text.size()) {
      out += c;
      ++i;
      continue;
    }
    const std::optional<unsigned> unit = escape_at(text, i);
    if (!unit) {
      // Any other escape, copied whole so an escaped quote or backslash is not misread.
      out.append(text.substr(i, 2));
      i += 2;
      continue;
    }
    if (is_high(*unit)) {
      const std::optional<unsigned> next = escape_at(text, i + 6);
      if (next && is_low(*next)) {
        out.append(text.substr(i, 12));
        i += 12;
        continue;
      }
    }
    if (is_high(*unit) || is_low(*unit)) {
      // As long as the escape it replaces, so the output never outgrows the reserved size.
      out += "\\uFFFD";
    } else {
      out.append(text.substr(i, 6));
    }
    i += 6;
  }
  return out;
}

nlohmann::json parse_devtools_message(std::string_view text) {
  nlohmann::json message = nlohmann::json::parse(text, nullptr, false);
  if (!message.is_discarded()) return message;
  return nlohmann::json::parse(replace_lone_surrogate_escapes(text), nullptr, false);
}

}  // namespace tarvelin::browser
