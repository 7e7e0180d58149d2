/*
 * Rewrites text in one pass to a spelling that can be compared byte by byte. GroupParser::rule
 * applies it to patterns and robots_path_allowed to paths; a change here must reach both sides, or
 * rules stop matching.
 */
#include "quarnel/crawler/robots_rules.h"

namespace tarvelin::crawler {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_unreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

void append_escape(std::string& out, unsigned char byte) {
  out += '%';
  out += kHexDigits[byte >> 4];
  out += kHexDigits[byte & 0x0F];
}

}  // namespace

std::string percent_normalize(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '%') {
      // An escape needs two characters after the "%", so "%4" at the end of the text and "%zz"
      // keep their "%" and the rest is read as ordinary text.
      const int high = i + 2 < text.size() ? hex_value(text[i + 1]) : -1;
      const int low = high >= 0 ? hex_value(text[i + 2]) : -1;
      if (low < 0) {
        out += '%';
        continue;
      }
      const auto decoded = static_cast<unsigned char>(high * 16 + low);
      // "%7e" becomes "~", but "%2f" becomes "%2F" and not "/", so an escaped slash never matches
      // a real one.
      if (is_unreserved(decoded)) {
        out += static_cast<char>(decoded);
      } else {
        append_escape(out, decoded);
      }
      i += 2;
    } else if (byte <= 0x20 || byte >= 0x7F) {
      append_escape(out, byte);
    } else {
      out += static_cast<char>(byte);
    }
  }
  return out;
}

}  // namespace tarvelin::crawler
