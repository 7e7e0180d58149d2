// Random numbers and version-4 UUIDs from OpenSSL's generator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarvelin::base {

// `count` random bytes.
std::string random_bytes(std::size_t count);

std::uint64_t random_u64();

// Uniform in [0, bound); 0 for a bound of 0.
std::uint64_t random_below(std::uint64_t bound);

// Uniform in [0, 1).
double random_unit();

// A random version-4 UUID in lower-case hyphenated form ("xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx").
std::string uuid_v4();

}  // namespace tarvelin::base
