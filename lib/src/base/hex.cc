/*
 * Writes bytes as hex digits through one appending function that the overloads returning a string
 * share.
 */
#include "base/hex.h"

namespace tarvelin::base {

void append_hex_lower(std::string& out, std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out.reserve(out.size() + bytes.size() * 2);
  for (const std::uint8_t b : bytes) {
    // High half first: 0xAF gives "a", then "f".
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0x0F]);
  }
}

std::string to_hex_lower(std::span<const std::uint8_t> bytes) {
  std::string out;
  append_hex_lower(out, bytes);
  return out;
}

std::string to_hex_lower(std::string_view bytes) {
  return to_hex_lower(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace tarvelin::base
