// The classes the linear-time scans use stand for the regex engine's own: checked against the
// compiled patterns over the Basic Multilingual Plane (where every character they single out
// lies) and a sample of the planes above it.
#include "base/regex_classes.h"

#include <gtest/gtest.h>

#include <string>

#include "base/regex.h"
#include "base/unicode.h"
#include "base/utf8.h"

namespace tarvelin::base {
namespace {

TEST(RegexClasses, SpaceAndCaselessLettersAreTheEnginesOwn) {
  static const Regex& space = Regex::builtin(R"(\s)");
  static const Regex& caseless_letter = Regex::builtin(R"((?i)[a-z])");
  static const Regex& caseless_s = Regex::builtin(R"((?i)s)");
  static const Regex& caseless_k = Regex::builtin(R"((?i)k)");
  static const Regex& caseless_v = Regex::builtin(R"((?i)v)");
  for (char32_t c = 0; c <= 0x10FFFF; c += c < 0x10000 ? 1 : 101) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string text;
    append_utf8(text, c);
    ASSERT_EQ(is_regex_space(c), space.is_match(text)) << std::hex << unsigned(c);
    ASSERT_EQ(is_caseless_ascii_letter(c), caseless_letter.is_match(text))
        << std::hex << unsigned(c);
    ASSERT_EQ(caseless_letter_equals(c, 's'), caseless_s.is_match(text)) << std::hex << unsigned(c);
    ASSERT_EQ(caseless_letter_equals(c, 'k'), caseless_k.is_match(text)) << std::hex << unsigned(c);
    ASSERT_EQ(caseless_letter_equals(c, 'v'), caseless_v.is_match(text)) << std::hex << unsigned(c);
  }
}

TEST(RegexClasses, BoundariesAndRunsOfBlanks) {
  const std::string text = "a\xC3\xA9-_ \xE2\x80\x83\t\xC2\x85x";
  static const Regex& boundary = Regex::builtin(R"(\b)");
  for (std::size_t at : code_point_offsets(text)) {
    EXPECT_EQ(word_boundary(text, at), boundary.find(text, at).value().start == at) << at;
  }
  EXPECT_TRUE(word_at(text, 1));
  EXPECT_FALSE(word_at(text, text.size()));
  EXPECT_FALSE(word_before(text, 0));
  EXPECT_EQ(previous_char_start(text, 3), 1u);
  EXPECT_EQ(regex_space_end(text, 5), text.size() - 1);
  EXPECT_EQ(regex_space_end(text, 0), 0u);

  RegexSpaceRuns runs(text);
  EXPECT_EQ(runs.end(5), text.size() - 1);
  EXPECT_EQ(runs.end(6), text.size() - 1);  // inside the run measured before
  EXPECT_EQ(runs.end(1), 1u);
}

}  // namespace
}  // namespace tarvelin::base
