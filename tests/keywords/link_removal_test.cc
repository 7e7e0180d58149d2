#include "quarnel/keywords/link_removal.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "cleaning_patterns.h"

namespace tarvelin::keywords {
namespace {

// The pass's result: the text with each match replaced by one space, as the regex engine
// gives it for the pass's pattern.
std::string removed(bool (*remove)(std::string_view, std::string&), const std::string& text) {
  std::string out = "untouched";
  if (!remove(text, out)) {
    EXPECT_EQ(out, "untouched");
    return text;
  }
  return out;
}

struct Pass {
  const char* name;
  bool (*remove)(std::string_view, std::string&);
  const base::Regex* pattern;
  std::vector<std::string> pieces;  // what random texts are made of
};

const std::vector<Pass>& passes() {
  static const std::vector<Pass> all = {
      {"urls",
       remove_urls,
       &url_pattern(),
       {"http", "https", "://", ":", "/", "s", "h", "x", " ", "\t", "\xC2\xA0", "\xE2\x80\x83",
        "\xE1\xA0\x8E", "\xC3\xA9", ".", "\n"}},
      {"emails",
       remove_email_addresses,
       &email_pattern(),
       {"a",
        "b",
        "Z",
        "7",
        "_",
        ".",
        ".",
        "-",
        "%",
        "+",
        "|",
        "@",
        "@",
        " ",
        "\xC3\xA9",
        "\xCC\x81",
        "\xE2\x80\x8D",
        "!",
        "co",
        "AB"}},
      {"domains",
       remove_domain_names,
       &domain_pattern(),
       {"a", "b", "c", "Q", "7", "_", ".", ".", "-", "-", " ", "\xC3\xA9", "\xCC\x81", "@", "com",
        "x1"}},
  };
  return all;
}

TEST(LinkRemoval, EachPassGivesWhatItsPatternGives) {
  std::mt19937 random(1234);
  for (const Pass& pass : passes()) {
    for (int round = 0; round < 20000; ++round) {
      std::string text;
      for (std::size_t n = random() % 24; n > 0; --n) {
        text += pass.pieces[random() % pass.pieces.size()];
      }
      ASSERT_EQ(removed(pass.remove, text), pass.pattern->replace_all(text, " "))
          << pass.name << " of \"" << text << "\"";
    }
  }
}

struct RemovalCase {
  const char* name;
  bool (*remove)(std::string_view, std::string&);
  std::string text;
  std::string result;
};

class LinkRemovalCases : public ::testing::TestWithParam<RemovalCase> {};

TEST_P(LinkRemovalCases, RemovesTheMatches) {
  EXPECT_EQ(removed(GetParam().remove, GetParam().text), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkRemovalCases,
    ::testing::Values(
        RemovalCase{"url_to_white_space", remove_urls, "see https://a.b/c?d=e, then", "see   then"},
        RemovalCase{"url_ends_at_unicode_space", remove_urls, "http://a\xE2\x80\x83rest",
                    " \xE2\x80\x83rest"},
        RemovalCase{"email_ending_with_bar", remove_email_addresses, "x a@b.cd|ef y", "x   y"},
        RemovalCase{"email_needs_boundary", remove_email_addresses, "a@b.cd_ a@b.cd", "a@b.cd_  "},
        // Labels are given back from the right until the ending is followed by \b.
        RemovalCase{"domain_gives_labels_back", remove_domain_names, "foo.bar-baz.x", " -baz.x"},
        RemovalCase{"domain_after_double_hyphen", remove_domain_names, "a--b.com", "a-- "},
        RemovalCase{"domain_after_word_character", remove_domain_names, "_example.com x",
                    "_example.com x"},
        RemovalCase{"domains_one_after_another", remove_domain_names, "a.bc.d1.ef-g.Hi x.yz",
                    " -g.Hi  "}),
    [](const auto& info) { return info.param.name; });

// Runs that make a backtracking engine take quadratic time pass in linear time here: a
// megabyte of each must not hold a page for long (a test of correctness on long input, and a
// guard against a quadratic pass coming back).
TEST(LinkRemoval, LongHostileRunsPass) {
  const auto repeated = [](const std::string& piece, std::size_t times, const std::string& tail) {
    std::string run;
    for (std::size_t i = 0; i < times; ++i) run += piece;
    return run + tail;
  };
  std::string out;
  const std::string labels = repeated("a-", 200000, "a.bc_");
  EXPECT_FALSE(remove_domain_names(labels, out));
  const std::string hosts = "a@" + repeated("b.", 200000, "cd_");
  EXPECT_FALSE(remove_email_addresses(hosts, out));
  const std::string locals = repeated("a.", 200000, "@b.cd_");
  EXPECT_FALSE(remove_email_addresses(locals, out));
  const std::string many = repeated("a@", 200000, "");
  EXPECT_FALSE(remove_email_addresses(many, out));
}

}  // namespace
}  // namespace tarvelin::keywords
