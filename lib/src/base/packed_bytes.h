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

// Copies `size` bytes from `from` to `to` (not overlapping). Short copies, the common case for
// words, take two loads and two stores instead of a call.
inline void copy_bytes(char* to, const char* from, std::size_t size) noexcept {
  const auto copy_ends = [&]<typename Chunk>(Chunk) {
    Chunk first;
    Chunk last;
    std::memcpy(&first, from, sizeof(Chunk));
    std::memcpy(&last, from + size - sizeof(Chunk), sizeof(Chunk));
    std::memcpy(to, &first, sizeof(Chunk));
    std::memcpy(to + size - sizeof(Chunk), &last, sizeof(Chunk));
  };
  if (size > 16) {
    std::memcpy(to, from, size);
  } else if (size >= 8) {
    copy_ends(std::uint64_t{});
  } else if (size >= 4) {
    copy_ends(std::uint32_t{});
  } else if (size > 0) {
    to[0] = from[0];
    to[size / 2] = from[size / 2];
    to[size - 1] = from[size - 1];
  }
}

}  // namespace tarvelin::base
