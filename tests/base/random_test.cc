/*
 * Checks the random helpers by the form and range of what they return and, where the values must
 * vary, by how widely many draws spread. The spread checks depend on chance, but their sample
 * sizes make a false failure practically impossible.
 */
#include "base/random.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelin::base {
namespace {

// "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx", x lower-case hex, y one of 8, 9, a, b.
bool is_uuid_v4_text(const std::string& text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    // Refuses both a missing hyphen and one in the wrong place.
    if (hyphen != (c == '-')) return false;
    if (!hyphen && !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  // Index 14 holds the version digit and 19 the variant digit.
  return text[14] == '4' && std::string_view("89ab").find(text[19]) != std::string_view::npos;
}

TEST(Uuid, HasVersionFourVariantTenAndLowerCaseForm) {
  std::set<std::string> seen;
  for (int i = 0; i < 4000; ++i) {
    const std::string uuid = uuid_v4();
    ASSERT_TRUE(is_uuid_v4_text(uuid)) << uuid;
    seen.insert(uuid);
  }
  EXPECT_EQ(seen.size(), 4000u);
}

TEST(Uuid, RandomNibblesTakeEveryValue) {
  // The fixed version and variant bits must not leak into the other positions.
  std::vector<std::set<char>> digits(36);
  // With 2000 draws each of the 16 digits is expected about 125 times per position.
  for (int i = 0; i < 2000; ++i) {
    const std::string uuid = uuid_v4();
    for (std::size_t p = 0; p < uuid.size(); ++p) digits[p].insert(uuid[p]);
  }
  for (std::size_t p = 0; p < digits.size(); ++p) {
    // Leaves out the four hyphens and the two positions with fixed bits; 19 is checked on its own
    // below.
    if (p == 8 || p == 13 || p == 18 || p == 23 || p == 14 || p == 19) continue;
    EXPECT_EQ(digits[p].size(), 16u) << "position " << p;
  }
  EXPECT_EQ(digits[19], (std::set<char>{'8', '9', 'a', 'b'}));
}

TEST(RandomBelow, StaysInsideTheBound) {
  // No number is below zero, so a bound of 0 gives 0.
  EXPECT_EQ(random_below(0), 0u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(random_below(1), 0u);

  std::vector<int> counts(10);
  for (int i = 0; i < 10'000; ++i) {
    const std::uint64_t value = random_below(10);
    ASSERT_LT(value, 10u);
    ++counts[value];
  }
  for (int count : counts) EXPECT_GT(count, 0);

  // Just above 2^63 nearly half of all draws are rejected: the loop must still end in range.
  const std::uint64_t big = (std::uint64_t{1} << 63) + 1;
  // Stops at the first value out of range.
  for (int i = 0; i < 1000; ++i) ASSERT_LT(random_below(big), big);
}

TEST(RandomUnit, StaysInHalfOpenUnitInterval) {
  // Starting at the opposite ends lets the first draw replace both.
  double low = 1.0, high = 0.0;
  for (int i = 0; i < 10'000; ++i) {
    const double value = random_unit();
    ASSERT_GE(value, 0.0);
    ASSERT_LT(value, 1.0);
    low = std::min(low, value);
    high = std::max(high, value);
  }
  // The chance that 10,000 even draws all miss the lowest hundredth is 0.99 to the power 10,000,
  // about 1 in 10^43.
  EXPECT_LT(low, 0.01);
  EXPECT_GT(high, 0.99);
}

TEST(RandomBytes, GivesTheCountAsked) {
  EXPECT_EQ(random_bytes(0), "");
  EXPECT_EQ(random_bytes(1).size(), 1u);
  const std::string a = random_bytes(33);
  ASSERT_EQ(a.size(), 33u);
  // Two equal draws of 33 bytes would be a 1 in 2^264 event, so equality points to a repeated or
  // unfilled buffer.
  EXPECT_NE(a, random_bytes(33));
  EXPECT_NE(a, std::string(33, '\0'));
}

}  // namespace
}  // namespace tarvelin::base
