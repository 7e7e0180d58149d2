// Up to eight bytes of a text as one number, for code that compares or hashes short words a
// number at a time rather than a byte at a time.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tarvelin::base {

// The `size` (at most 8) bytes at `data` as a number, the first byte in the lowest eight bits,
// the missing high bytes zero. Reads only those bytes, in at most three loads.
inline std::uint64_t pack_bytes(const char* data, std::size_t size) noexcept {
  if constexpr (std::endian::native == std::endian::little) {
    if (size >= 4) {
      // Two four-byte loads that overlap when the size is below eight.
      std::uint32_t low;
      std::uint32_t high;
      std::memcpy(&low, data, 4);
      std::memcpy(&high, data + size - 4, 4);
      return low | (std::uint64_t{high} << (8 * (size - 4)));
    }
  }
  if (size >= 4) {
    std::uint64_t packed = 0;
    for (std::size_t i = 0; i < size; ++i) {
      packed |= std::uint64_t{static_cast<unsigned char>(data[i])} << (8 * i);
    }
    return packed;
  }
  if (size == 0) return 0;
  // One to three bytes: the first, the middle and the last, which together are all of them.
  const auto byte = [&](std::size_t i) {
    return std::uint64_t{static_cast<unsigned char>(data[i])} << (8 * i);
  };
  return byte(0) | byte(size / 2) | byte(size - 1);
}

}  // namespace tarvelin::base
