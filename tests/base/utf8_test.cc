/*
 * Compares validation, lossy replacement, decoding, appending and prefix cutting with byte strings
 * written out by hand. The table runs each input through validation and replacement together,
 * while the plain tests below walk a position through mixed text, build a string piece by piece
 * and cut text by bytes or by characters. Ill-formed input is part of the contract throughout.
 */
#include "base/utf8.h"

#include <gtest/gtest.h>

namespace tarvelin::base {
namespace {

struct Utf8Case {
  const char* name;
  std::string input;
  bool valid;
  std::string lossy;
};

class Utf8Table : public ::testing::TestWithParam<Utf8Case> {};

// The last check feeds the replaced text back to the validator, so the output must be valid
// whatever the row expects.
TEST_P(Utf8Table, ValidatesAndReplaces) {
  const Utf8Case& c = GetParam();
  EXPECT_EQ(is_valid_utf8(c.input), c.valid);
  EXPECT_EQ(utf8_lossy(c.input), c.lossy);
  EXPECT_TRUE(is_valid_utf8(utf8_lossy(c.input)));
}

// U+FFFD in UTF-8. Being a std::string, it can be joined with + to a literal on either side.
const std::string kReplacement = "\xEF\xBF\xBD";

// The number of replacements matters: E0 80 AF gives three, since 80 may not follow E0, while E2
// 82 at the end gives one. Literals are split after an escape such as \x80 because a following "b"
// would be read as another hex digit. The NUL row passes its length, or the string would stop at
// the NUL.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8Table,
    ::testing::Values(
        Utf8Case{"empty", "", true, ""},
        Utf8Case{"ascii_long", "abcdefghijklmnopqrstuvwxyz", true, "abcdefghijklmnopqrstuvwxyz"},
        Utf8Case{"two_three_four", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true,
                 "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        Utf8Case{"lone_continuation",
                 "a\x80"
                 "b",
                 false, "a" + kReplacement + "b"},
        Utf8Case{"overlong_slash", "\xC0\xAF", false, kReplacement + kReplacement},
        Utf8Case{"overlong_three", "\xE0\x80\xAF", false,
                 kReplacement + kReplacement + kReplacement},
        Utf8Case{"surrogate", "\xED\xA0\x80", false, kReplacement + kReplacement + kReplacement},
        Utf8Case{"above_max", "\xF4\x90\x80\x80", false,
                 kReplacement + kReplacement + kReplacement + kReplacement},
        // A truncated sequence is one maximal subpart, so one replacement.
        Utf8Case{"truncated_four",
                 "\xF0\x9F\x98"
                 "x",
                 false, kReplacement + "x"},
        Utf8Case{"truncated_at_end", "ab\xE2\x82", false, "ab" + kReplacement},
        Utf8Case{"invalid_after_ascii_run", "0123456789abcdef\xFF", false,
                 "0123456789abcdef" + kReplacement},
        Utf8Case{"nul_is_valid", std::string("a\0b", 3), true, std::string("a\0b", 3)}),
    [](const auto& info) { return std::string(info.param.name); });

// Each call moves pos past what it read: 0, 1, 3, 7, 8. The stray FF yields U+FFFD and still
// advances by one byte, so a loop over bad text ends.
TEST(Utf8, IteratesScalarValues) {
  const std::string text = "a\xC3\xA9\xF0\x9F\x98\x80\xFF";
  std::size_t pos = 0;
  EXPECT_EQ(next_code_point(text, pos), U'a');
  EXPECT_EQ(next_code_point(text, pos), U'\u00E9');
  EXPECT_EQ(next_code_point(text, pos), U'\U0001F600');
  EXPECT_EQ(next_code_point(text, pos), U'\uFFFD');
  EXPECT_EQ(pos, text.size());
  EXPECT_EQ(count_code_points("a\xC3\xA9\xF0\x9F\x98\x80"), 3u);
}

// 0xD800 is the first surrogate and 0x110000 is one past the highest code point. Each leaves a
// replacement rather than nothing.
TEST(Utf8, AppendsAndRefusesSurrogates) {
  std::string out;
  append_utf8(out, U'\U0001F600');
  append_utf8(out, 0xD800);
  append_utf8(out, 0x110000);
  EXPECT_EQ(out, "\xF0\x9F\x98\x80" + kReplacement + kReplacement);
}

TEST(Utf8, CheckedViewRefusesInvalidText) {
  EXPECT_TRUE(Utf8View::checked("ok").has_value());
  EXPECT_FALSE(Utf8View::checked("\xFF").has_value());
}

// The limit counts bytes: 3 falls inside é and drops back to 2, 4 ends just after it, and 100
// exceeds the six bytes there are.
TEST(Utf8, PrefixEndsOnACharacterBoundary) {
  const std::string text =
      "ab\xC3\xA9"
      "cd";  // "abécd": é takes bytes 2 and 3
  EXPECT_EQ(utf8_prefix(text, 3), "ab");
  EXPECT_EQ(utf8_prefix(text, 4), "ab\xC3\xA9");
  EXPECT_EQ(utf8_prefix(text, 0), "");
  EXPECT_EQ(utf8_prefix(text, 6), text);
  EXPECT_EQ(utf8_prefix(text, 100), text);
}

// Here the limit counts characters: 3 takes 1 + 2 + 3 = 6 bytes. Ill-formed bytes are returned
// unchanged, not replaced.
TEST(Utf8, FirstCharsCountsScalarValues) {
  const std::string text = "a\xC3\xA9\xE4\xB8\xADz";  // "aé中z"
  EXPECT_EQ(utf8_first_chars(text, 3), "a\xC3\xA9\xE4\xB8\xAD");
  EXPECT_EQ(utf8_first_chars(text, 0), "");
  EXPECT_EQ(utf8_first_chars(text, 9), text);
  // An ill-formed byte counts as one character.
  EXPECT_EQ(utf8_first_chars("\xFF\xFF"
                             "ab",
                             3),
            "\xFF\xFF"
            "a");
}

}  // namespace
}  // namespace tarvelin::base
