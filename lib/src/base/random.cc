#include "base/random.h"

#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <random>
#include <span>

#include "base/hex.h"

namespace tarvelin::base {
namespace {

// OpenSSL's generator can fail (no entropy source yet, a broken provider); the kernel's source
// behind std::random_device then serves instead, so callers never see a failure.
void fill_from_random_device(unsigned char* out, std::size_t count) {
  std::random_device device;
  std::size_t i = 0;
  while (i < count) {
    const unsigned int word = device();
    const std::size_t n = std::min(sizeof word, count - i);
    std::memcpy(out + i, &word, n);
    i += n;
  }
}

void fill_random(unsigned char* out, std::size_t count) {
  while (count > 0) {
    const std::size_t chunk = std::min<std::size_t>(count, INT_MAX);
    if (RAND_bytes(out, static_cast<int>(chunk)) != 1) fill_from_random_device(out, chunk);
    out += chunk;
    count -= chunk;
  }
}

}  // namespace

std::string random_bytes(std::size_t count) {
  std::string out(count, '\0');
  fill_random(reinterpret_cast<unsigned char*>(out.data()), count);
  return out;
}

std::uint64_t random_u64() {
  unsigned char bytes[sizeof(std::uint64_t)];
  fill_random(bytes, sizeof bytes);
  std::uint64_t value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

std::uint64_t random_below(std::uint64_t bound) {
  if (bound <= 1) return 0;
  // Values below 2^64 mod bound would make the low results more likely; drawing again removes
  // the bias, and fewer than half of all draws are ever rejected.
  const std::uint64_t reject_below = (0 - bound) % bound;
  for (;;) {
    const std::uint64_t value = random_u64();
    if (value >= reject_below) return value % bound;
  }
}

double random_unit() {
  // The top 53 bits fill a double's mantissa exactly, so 1.0 is never reached.
  return static_cast<double>(random_u64() >> 11) * 0x1.0p-53;
}

std::string uuid_v4() {
  unsigned char bytes[16];
  fill_random(bytes, sizeof bytes);
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // variant 10xx
  // 8-4-4-4-12 digits.
  std::string out;
  out.reserve(36);
  std::size_t start = 0;
  for (const std::size_t end : {4, 6, 8, 10, 16}) {
    if (start > 0) out.push_back('-');
    append_hex_lower(out, std::span<const std::uint8_t>(bytes + start, end - start));
    start = end;
  }
  return out;
}

}  // namespace tarvelin::base
