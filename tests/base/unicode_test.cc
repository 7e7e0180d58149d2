#include "base/unicode.h"
#include "support/repeat.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace tarvelin::base {
namespace {

const std::string kFffd = "\xEF\xBF\xBD";

using testing::repeat;

struct MappingCase {
  const char* name;
  std::string input;
  std::string expected;
};

std::string case_name(const ::testing::TestParamInfo<MappingCase>& info) { return info.param.name; }

class LowerTable : public ::testing::TestWithParam<MappingCase> {};

TEST_P(LowerTable, MapsFully) { EXPECT_EQ(to_lower(GetParam().input), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Cases, LowerTable,
    ::testing::Values(
        MappingCase{"ascii", "Hello WORLD 42", "hello world 42"},
        // Root locale: capital I is plain i, dotted capital I keeps its dot as U+0307.
        MappingCase{"turkish_dotted_i", "\xC4\xB0STANBUL Iz", "i\xCC\x87stanbul iz"},
        MappingCase{"german_sharp_s", "STRASSE \xE1\xBA\x9E \xC3\x9F", "strasse \xC3\x9F \xC3\x9F"},
        // ΟΔΟΣ ΣΑΣ: a capital sigma that ends a word becomes final sigma.
        MappingCase{"greek_final_sigma",
                    "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3 \xCE\xA3\xCE\x91\xCE\xA3",
                    "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82 \xCF\x83\xCE\xB1\xCF\x82"},
        // A lone sigma is not word-final; a period after a final sigma does not change that.
        MappingCase{"greek_sigma_context", "\xCE\xA3 \xCE\x91\xCE\xA3. \xCE\x91\xCE\xA3\xCE\x91",
                    "\xCF\x83 \xCE\xB1\xCF\x82. \xCE\xB1\xCF\x83\xCE\xB1"},
        MappingCase{"cyrillic", "\xD0\x9F\xD0\xA0\xD0\x98\xD0\x92\xD0\x95\xD0\xA2",
                    "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
        MappingCase{"invalid_bytes",
                    "A\xFF"
                    "B\xE2\x82",
                    "a" + kFffd + "b" + kFffd},
        MappingCase{"empty", "", ""}),
    case_name);

// Long texts are mapped in pieces; a piece boundary must not change the result.
TEST(LowerLongText, SameResultAcrossPieces) {
  const std::string words = "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3 \xCE\xA3\xCE\x91\xCE\xA3. Ab ";
  const std::string lowered = "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82 \xCF\x83\xCE\xB1\xCF\x82. ab ";
  EXPECT_EQ(to_lower(repeat(words, 20000)), repeat(lowered, 20000));
}

TEST(LowerLongText, SigmaSeesAWordLongerThanAPiece) {
  const std::string word = std::string(200000, 'A') + "\xCE\xA3";
  EXPECT_EQ(to_lower(word), std::string(200000, 'a') + "\xCF\x82");
  // Period and apostrophe are case-ignorable: each sigma here is followed by a letter.
  const std::string run = repeat("\xCE\x91\xCE\xA3.a\xCE\xA3'\xCE\x92", 30000);
  EXPECT_EQ(to_lower(run), repeat("\xCE\xB1\xCF\x83.a\xCF\x83'\xCE\xB2", 30000));
}

std::string lower_per_character(std::string_view text) {
  std::string out = "kept ";
  append_lower_per_character(out, text);
  return out;
}

class LowerPerCharacterTable : public ::testing::TestWithParam<MappingCase> {};

TEST_P(LowerPerCharacterTable, MapsEachCharacterAlone) {
  EXPECT_EQ(lower_per_character(GetParam().input), "kept " + GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LowerPerCharacterTable,
    ::testing::Values(
        MappingCase{"ascii", "Hello WORLD 42", "hello world 42"},
        MappingCase{"turkish_dotted_i", "\xC4\xB0STANBUL", "i\xCC\x87stanbul"},
        // No context: a word-final capital sigma becomes the small sigma, not the final one.
        MappingCase{"greek_sigma", "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3 \xCE\xA3\xCE\x91\xCE\xA3",
                    "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x83 \xCF\x83\xCE\xB1\xCF\x83"},
        MappingCase{"final_sigma_stays", "\xCF\x82", "\xCF\x82"}, MappingCase{"empty", "", ""}),
    case_name);

class NfdTable : public ::testing::TestWithParam<MappingCase> {};

TEST_P(NfdTable, DecomposesCanonically) {
  EXPECT_EQ(to_nfd(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NfdTable,
    ::testing::Values(MappingCase{"ascii", "plain text", "plain text"},
                      MappingCase{"e_acute", "caf\xC3\xA9", "cafe\xCC\x81"},
                      MappingCase{"angstrom_sign", "\xE2\x84\xAB", "A\xCC\x8A"},
                      MappingCase{"vietnamese_two_marks", "\xE1\xBB\x87", "e\xCC\xA3\xCC\x82"},
                      // 한 splits into its three conjoining jamo.
                      MappingCase{"hangul_syllable", "\xED\x95\x9C",
                                  "\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB"},
                      // Marks are put in canonical order: dot below (220) before acute (230).
                      MappingCase{"reorders_marks", "a\xCC\x81\xCC\xA3", "a\xCC\xA3\xCC\x81"},
                      // Compatibility forms such as the fi ligature stay.
                      MappingCase{"ligature_kept", "\xEF\xAC\x81", "\xEF\xAC\x81"},
                      MappingCase{"invalid_bytes",
                                  "\xC3"
                                  "a\x80",
                                  kFffd + "a" + kFffd}),
    case_name);

TEST(NfdLongText, SameResultAcrossPieces) {
  // Each unit mixes ASCII with a precomposed letter and out-of-order marks.
  EXPECT_EQ(to_nfd(repeat("x\xC3\xA9 a\xCC\x81\xCC\xA3", 20000)),
            repeat("xe\xCC\x81 a\xCC\xA3\xCC\x81", 20000));
}

struct CharCase {
  char32_t c;
  bool white_space;
  bool alphabetic;
  bool numeric;
  const char* category;
};

class CharTable : public ::testing::TestWithParam<CharCase> {};

TEST_P(CharTable, Properties) {
  const CharCase& c = GetParam();
  EXPECT_EQ(is_white_space(c.c), c.white_space);
  EXPECT_EQ(is_alphabetic(c.c), c.alphabetic);
  EXPECT_EQ(is_numeric(c.c), c.numeric);
  EXPECT_EQ(is_alphanumeric(c.c), c.alphabetic || c.numeric);
  EXPECT_EQ(general_category(c.c), c.category);
  EXPECT_EQ(is_letter(c.c), c.category[0] == 'L');
  EXPECT_EQ(is_decimal_digit(c.c), std::string_view(c.category) == "Nd");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CharTable,
    ::testing::Values(
        CharCase{U' ', true, false, false, "Zs"}, CharCase{U'\t', true, false, false, "Cc"},
        CharCase{U'\v', true, false, false, "Cc"}, CharCase{0x1F, false, false, false, "Cc"},
        CharCase{0x85, true, false, false, "Cc"}, CharCase{0xA0, true, false, false, "Zs"},
        CharCase{0x3000, true, false, false, "Zs"}, CharCase{0x2028, true, false, false, "Zl"},
        CharCase{0x2029, true, false, false, "Zp"},
        // Zero-width space, word joiner and BOM are format characters, not White_Space.
        CharCase{0x200B, false, false, false, "Cf"}, CharCase{0xFEFF, false, false, false, "Cf"},
        CharCase{0x180E, false, false, false, "Cf"}, CharCase{U'A', false, true, false, "Lu"},
        CharCase{U'z', false, true, false, "Ll"}, CharCase{0xE9, false, true, false, "Ll"},
        CharCase{0x1C5, false, true, false, "Lt"}, CharCase{0x2B0, false, true, false, "Lm"},
        CharCase{0x4E2D, false, true, false, "Lo"}, CharCase{0x0915, false, true, false, "Lo"},
        // A Devanagari vowel sign is a spacing mark and Alphabetic; a combining acute is not.
        CharCase{0x093F, false, true, false, "Mc"}, CharCase{0x0301, false, false, false, "Mn"},
        CharCase{0x20DD, false, false, false, "Me"}, CharCase{U'7', false, false, true, "Nd"},
        CharCase{0x0967, false, false, true, "Nd"}, CharCase{0xFF15, false, false, true, "Nd"},
        // CJK numerals: 〇 is a letter number, 一 an ideograph; both count as alphanumeric.
        CharCase{0x3007, false, true, true, "Nl"}, CharCase{0x4E00, false, true, false, "Lo"},
        CharCase{0x2163, false, true, true, "Nl"}, CharCase{0xBD, false, false, true, "No"},
        CharCase{0x2460, false, false, true, "No"}, CharCase{U'$', false, false, false, "Sc"},
        CharCase{U'+', false, false, false, "Sm"}, CharCase{U'^', false, false, false, "Sk"},
        CharCase{0xA9, false, false, false, "So"}, CharCase{U'-', false, false, false, "Pd"},
        CharCase{U'(', false, false, false, "Ps"}, CharCase{U')', false, false, false, "Pe"},
        CharCase{U'_', false, false, false, "Pc"}, CharCase{U'!', false, false, false, "Po"},
        CharCase{0xAB, false, false, false, "Pi"}, CharCase{0xBB, false, false, false, "Pf"},
        CharCase{0xE000, false, false, false, "Co"}, CharCase{0xD800, false, false, false, "Cs"},
        CharCase{0x0378, false, false, false, "Cn"}, CharCase{0x110000, false, false, false, "Cn"},
        CharCase{0xFFFFFFFF, false, false, false, "Cn"}));

struct TrimCase {
  const char* name;
  std::string input;
  std::string start;
  std::string end;
  std::string both;
};

class TrimTable : public ::testing::TestWithParam<TrimCase> {};

TEST_P(TrimTable, RemovesWhiteSpaceAtTheEnds) {
  const TrimCase& c = GetParam();
  const std::string_view input = c.input;
  const std::string_view start = trim_start_white_space(input);
  const std::string_view end = trim_end_white_space(input);
  const std::string_view both = trim_white_space(input);
  EXPECT_EQ(start, c.start);
  EXPECT_EQ(end, c.end);
  EXPECT_EQ(both, c.both);
  // Results view the argument.
  EXPECT_EQ(start.data() + start.size(), input.data() + input.size());
  EXPECT_EQ(end.data(), input.data());
  EXPECT_GE(both.data(), input.data());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TrimTable,
    ::testing::Values(
        TrimCase{"ascii", " \t\na b\r\n ", "a b\r\n ", " \t\na b", "a b"},
        TrimCase{"nbsp_ideographic", "\xC2\xA0x\xE3\x80\x80", "x\xE3\x80\x80", "\xC2\xA0x", "x"},
        TrimCase{"next_line_paragraph", "\xC2\x85x\xE2\x80\xA9", "x\xE2\x80\xA9", "\xC2\x85x", "x"},
        TrimCase{"zero_width_space_kept", "\xE2\x80\x8Bx\xE2\x80\x8B", "\xE2\x80\x8Bx\xE2\x80\x8B",
                 "\xE2\x80\x8Bx\xE2\x80\x8B", "\xE2\x80\x8Bx\xE2\x80\x8B"},
        TrimCase{"only_white_space", " \xE3\x80\x80\t", "", "", ""},
        TrimCase{"empty", "", "", "", ""},
        // A lone continuation byte A0 is not a no-break space.
        TrimCase{"lone_continuation", "\xA0x\xA0", "\xA0x\xA0", "\xA0x\xA0", "\xA0x\xA0"},
        // A truncated ideographic space is ill-formed and stays.
        TrimCase{"truncated", " x\xE3\x80", "x\xE3\x80", " x\xE3\x80", "x\xE3\x80"},
        // F0 cannot take E3 as a continuation, so the ideographic space after it is whole.
        TrimCase{"ill_formed_before_space", "x\xF0\xE3\x80\x80", "x\xF0\xE3\x80\x80", "x\xF0",
                 "x\xF0"},
        TrimCase{"stray_continuations", "x\x80\x80\x80\x80 ", "x\x80\x80\x80\x80 ",
                 "x\x80\x80\x80\x80", "x\x80\x80\x80\x80"}),
    [](const ::testing::TestParamInfo<TrimCase>& info) { return std::string(info.param.name); });

TEST(SplitWhiteSpace, GivesThePiecesBetweenRuns) {
  EXPECT_EQ(split_white_space(""), std::vector<std::string_view>{});
  EXPECT_EQ(split_white_space(" \t\u3000 "), std::vector<std::string_view>{});
  EXPECT_EQ(split_white_space("\u00a0a  b\u2003c\n"),
            (std::vector<std::string_view>{"a", "b", "c"}));
  EXPECT_EQ(split_white_space("x\xff y"), (std::vector<std::string_view>{"x\xff", "y"}));
}

}  // namespace
}  // namespace tarvelin::base
