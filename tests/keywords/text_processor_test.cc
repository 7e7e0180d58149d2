#include "quarnel/keywords/text_processor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "cleaning_patterns.h"
#include "support/repeat.h"

namespace tarvelin::keywords {
namespace {

using Tokens = std::vector<std::string>;

struct TokenCase {
  const char* name;
  std::string text;
  Tokens tokens;
};

std::string case_name(const ::testing::TestParamInfo<TokenCase>& info) { return info.param.name; }

using testing::repeat;

class CleanTextTokens : public ::testing::TestWithParam<TokenCase> {};

TEST_P(CleanTextTokens, KeepsTheContentWords) {
  TextProcessor processor;
  EXPECT_EQ(clean_text_tokens(processor, GetParam().text), GetParam().tokens);
}

const std::string kFifty = repeat("abcde", 10);

INSTANTIATE_TEST_SUITE_P(
    Cases, CleanTextTokens,
    ::testing::Values(
        TokenCase{"empty", "", {}},
        TokenCase{"noise_only", "!!! ... https://example.com/a?b=c the and --- ", {}},
        TokenCase{"url_goes_whole", "Visit https://example.com/path/to?page=1 now", {"visit"}},
        TokenCase{"url_glued_to_a_word", "seehttp://example.com/x here", {"see"}},
        TokenCase{"scheme_without_rest", "https:// broken https:/also", {"broken", "also"}},
        TokenCase{"email_goes_whole", "write to john.doe@example.com", {"write"}},
        TokenCase{"email_in_capitals", "Mail JOHN@EXAMPLE.COM please", {"mail", "please"}},
        TokenCase{"domain_goes_whole", "visit example.org today", {"visit", "today"}},
        // A capital keeps the domain pattern off: the dot becomes a blank and "org" is technical.
        TokenCase{"domain_with_capital", "visit Example.org today", {"visit", "example", "today"}},
        TokenCase{
            "domain_with_labels", "see docs.sub-domain.example.co.uk daily", {"see", "daily"}},
        TokenCase{"sentence_end_is_no_domain",
                  "Garden tools.Spades rakes.",
                  {"garden", "tools", "spades", "rakes"}},
        TokenCase{"stop_words_any_case", "The the THE", {}}, TokenCase{"apostrophe", "don't", {}},
        TokenCase{"digits_only", "12345 2024th a1b", {"2024th", "a1b"}},
        TokenCase{"two_alphanumerics", "a-b ab-", {}}, TokenCase{"too_short", "ab", {}},
        TokenCase{"fifty_bytes", kFifty + " " + kFifty + "x", {kFifty}},
        TokenCase{"technical_words", "HTML Https JavaScript htmlx WWW", {"htmlx"}},
        TokenCase{"underscore_rules",
                  "my_page_pdf a_b_c_d user_name _private value_ -abc- ab_cd_e",
                  {"user_name", "-abc-"}},
        // Three bytes are long enough, but one character is one alphanumeric.
        TokenCase{"multibyte_length",
                  "\xE4\xB8\xAD " + repeat("\xE4\xB8\xAD", 16) + " " + repeat("\xE4\xB8\xAD", 17),
                  {repeat("\xE4\xB8\xAD", 16)}},
        TokenCase{"mixed_scripts",
                  "Caf\xC3\xA9 Z\xC3\x9CRICH "
                  "\xE6\x9D\xB1\xE4\xBA\xAC\xE3\x82\xBF\xE3\x83\xAF\xE3\x83\xBC",
                  {"caf\xC3\xA9", "z\xC3\xBCrich",
                   "\xE6\x9D\xB1\xE4\xBA\xAC\xE3\x82\xBF\xE3\x83\xAF\xE3\x83\xBC"}},
        // Each character maps alone: a capital sigma at the end of a word stays the small sigma,
        // and the dotted capital I keeps its dot as a combining mark.
        TokenCase{"per_character_lower_case",
                  "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3 \xC4\xB0stanbul",
                  {"\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x83", "i\xCC\x87stanbul"}},
        // Marks are neither letters nor numbers: a decomposed accent splits the word.
        TokenCase{"combining_mark", "cafe\xCC\x81s resume", {"cafe", "resume"}},
        TokenCase{"other_digits", "\xD9\xA1\xD9\xA2\xD9\xA3\xD9\xA4 \xE2\x85\xAB", {}},
        TokenCase{"no_break_space", "garden\xC2\xA0tools", {"garden", "tools"}},
        TokenCase{"ill_formed_bytes", "caf\xFF rake\xE2\x82", {"caf", "rake"}},
        TokenCase{"ill_formed_bytes_and_links",
                  "caf\xFF https://example.com/x rake\xE2 a@b.io site.org spade",
                  {"caf", "rake", "spade"}},
        // The "@" lies in the short last piece of an eight-byte scan.
        TokenCase{"address_at_the_end", "reach gardeners x@ab.io", {"reach", "gardeners"}},
        TokenCase{"duplicates_kept", "rake rake spade", {"rake", "rake", "spade"}}),
    case_name);

struct NormalizeCase {
  const char* name;
  std::string text;
  std::string normalized;
};

class NormalizeText : public ::testing::TestWithParam<NormalizeCase> {};

TEST_P(NormalizeText, KeepsLowerCaseWords) {
  EXPECT_EQ(normalize_text(GetParam().text), GetParam().normalized);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NormalizeText,
    ::testing::Values(NormalizeCase{"words", "  What's   NEW?\n", "whats new"},
                      NormalizeCase{"empty", "", ""},
                      NormalizeCase{"hyphen_removed", "e-mail\tUS", "email us"},
                      // Full lower-casing of the string: a final capital sigma becomes final.
                      NormalizeCase{"final_sigma", "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3!",
                                    "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82"},
                      NormalizeCase{"unicode_space",
                                    "a\xE2\x80\x83"
                                    "b",
                                    "a b"}),
    [](const auto& info) { return info.param.name; });

// The cleaning passes run once each over the whole text. The processor looks only where a
// match can be and splits words in one scan; applying the four patterns with the regex
// engine must leave text whose words are the same.
std::string clean_with_patterns(const std::string& text) {
  std::string cleaned = text;
  for (const base::Regex* pattern :
       {&url_pattern(), &email_pattern(), &domain_pattern(), &non_word_pattern()}) {
    cleaned = pattern->replace_all(cleaned, " ");
  }
  return cleaned;
}

TEST(CleanTextTokensAgainstPatterns, RandomTextsGiveTheSameWords) {
  // Pieces that make and break URLs, addresses, domains and words.
  const std::vector<std::string> pieces = {"a",
                                           "b",
                                           "x",
                                           "Q",
                                           "Z",
                                           "7",
                                           "0",
                                           ".",
                                           ".",
                                           "-",
                                           "_",
                                           "@",
                                           "|",
                                           "%",
                                           "+",
                                           ":",
                                           "/",
                                           "//",
                                           " ",
                                           " ",
                                           "\t",
                                           "http",
                                           "https",
                                           "://",
                                           "com",
                                           "org",
                                           "mail",
                                           "\xC3\xA9",
                                           "\xC2\xA0",
                                           "\xCC\x81",
                                           "\xE4\xB8\xAD",
                                           "\xCE\xA3",
                                           "'",
                                           "!",
                                           "\xE2\x80\x83",
                                           "\xF0\x9F\x98\x80"};
  std::mt19937 random(20240501);
  TextProcessor processor;
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const std::size_t length = random() % 40;
    for (std::size_t i = 0; i < length; ++i) text += pieces[random() % pieces.size()];
    // The cleaned text holds no dot, "@" or colon, so its own passes change nothing.
    EXPECT_EQ(clean_text_tokens(processor, text),
              clean_text_tokens(processor, clean_with_patterns(text)))
        << "text: " << text;
  }
}

}  // namespace
}  // namespace tarvelin::keywords
