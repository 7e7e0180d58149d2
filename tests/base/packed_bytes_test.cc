#include "base/packed_bytes.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarvelin::base {
namespace {

// Every size each load pattern covers, read from inside a longer buffer so that a read past the
// given bytes would show in the result.
TEST(PackBytes, PutsTheFirstByteLowestAndZerosAbove) {
  const std::string buffer = "\x01\x82\x03\xF4\x05\x06\x07\x88\x09\x0A";
  for (std::size_t size = 0; size <= 8; ++size) {
    std::uint64_t expected = 0;
    for (std::size_t i = 0; i < size; ++i) {
      expected |= std::uint64_t{static_cast<unsigned char>(buffer[1 + i])} << (8 * i);
    }
    EXPECT_EQ(pack_bytes(buffer.data() + 1, size), expected) << "size " << size;
  }
}

TEST(CopyBytes, CopiesExactlyTheGivenBytes) {
  std::string source;
  for (int i = 0; i < 40; ++i) source.push_back(static_cast<char>('a' + i % 26));
  for (std::size_t size = 0; size <= 40; ++size) {
    std::string target(42, '#');
    copy_bytes(target.data() + 1, source.data(), size);
    std::string expected = source.substr(0, size);
    expected.insert(expected.begin(), '#');
    expected.append(41 - size, '#');
    EXPECT_EQ(target, expected) << "size " << size;
  }
}

}  // namespace
}  // namespace tarvelin::base
