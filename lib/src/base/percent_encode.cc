/*
 * Escapes and unescapes URL text byte by byte. A 256-entry table, built at compile time, holds one
 * bit per encode set for each byte value, so testing a byte is one lookup and a mask. Encoding and
 * the single-byte test share that table; decoding and the escape check ignore it and share the hex
 * digit parser.
 */
#include "base/percent_encode.h"

#include <array>

namespace tarvelin::base {
namespace {

// One bit per encode set for each byte value.
using SetTable = std::array<std::uint8_t, 256>;

constexpr std::uint8_t bit(PercentEncodeSet set) { return std::uint8_t(1u << unsigned(set)); }

constexpr SetTable build_table() {
  SetTable table{};
  const auto add = [&table](PercentEncodeSet set, std::string_view chars) {
    for (char c : chars) table[static_cast<unsigned char>(c)] |= bit(set);
  };
  for (unsigned b = 0; b < 256; ++b) {
    // Sets all eight bits, one per set; c0_control gets its members only here.
    if (b < 0x20 || b > 0x7E) table[b] = 0xFF;
  }
  add(PercentEncodeSet::fragment, " \"<>`");
  // From here on, a character goes to its smallest set and to the sets that extend it, so each
  // list must name those too.
  for (auto set : {PercentEncodeSet::query, PercentEncodeSet::special_query, PercentEncodeSet::path,
                   PercentEncodeSet::userinfo, PercentEncodeSet::component,
                   PercentEncodeSet::form_urlencoded}) {
    add(set, " \"#<>");
  }
  add(PercentEncodeSet::special_query, "'");
  for (auto set : {PercentEncodeSet::path, PercentEncodeSet::userinfo, PercentEncodeSet::component,
                   PercentEncodeSet::form_urlencoded}) {
    add(set, "?`{}");
  }
  for (auto set : {PercentEncodeSet::userinfo, PercentEncodeSet::component,
                   PercentEncodeSet::form_urlencoded}) {
    add(set, "/:;=@[\\]^|");
  }
  for (auto set : {PercentEncodeSet::component, PercentEncodeSet::form_urlencoded}) {
    // Since "%" joins only these two sets, encoding "%20" for a path keeps it, while for a
    // component it gives "%2520".
    add(set, "$%&+,");
  }
  add(PercentEncodeSet::form_urlencoded, "!'()~");
  return table;
}

constexpr SetTable kSets = build_table();

constexpr char kHexUpper[] = "0123456789ABCDEF";

int hex_value(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool in_percent_encode_set(PercentEncodeSet set, unsigned char byte) noexcept {
  return (kSets[byte] & bit(set)) != 0;
}

// Unescaped bytes are appended in runs: "a b" appends "a", "%20", then "b". `text` must not point
// into `out`, whose buffer may move as it grows.
void append_percent_encoded(std::string& out, std::string_view text, PercentEncodeSet set,
                            bool space_as_plus) {
  const std::uint8_t mask = bit(set);
  std::size_t run = 0;  // start of the pending run of bytes copied as they are
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (!(kSets[b] & mask)) continue;
    out.append(text.data() + run, i - run);
    run = i + 1;
    // Reached only for bytes in the set, so under c0_control a space stays a space even with
    // `space_as_plus`.
    if (space_as_plus && b == ' ') {
      out.push_back('+');
      continue;
    }
    const char escape[3] = {'%', kHexUpper[b >> 4], kHexUpper[b & 0xF]};
    out.append(escape, 3);
  }
  out.append(text.data() + run, text.size() - run);
}

std::string percent_encode(std::string_view text, PercentEncodeSet set, bool space_as_plus) {
  std::string out;
  out.reserve(text.size());
  append_percent_encoded(out, text, set, space_as_plus);
  return out;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // "%41" gives 4 * 16 + 1 = 65, "A". Decoded bytes are not scanned again, so "%2541" becomes
    // "%41".
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex_value(text[i + 1]);
      const int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

bool has_percent_escape(std::string_view text) noexcept {
  // Adding to i, rather than subtracting 2 from the size, avoids unsigned wraparound on texts
  // shorter than two bytes.
  for (std::size_t i = 0; i + 2 < text.size(); ++i) {
    if (text[i] == '%' && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) return true;
  }
  return false;
}

}  // namespace tarvelin::base
