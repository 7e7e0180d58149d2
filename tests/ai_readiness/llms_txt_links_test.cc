// The markdown links of llms.txt: the scan gives the targets the pattern gave, match after
// match, and a hostile file of unclosed links is read correctly (the time it takes is in
// bench/regex_bench).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/regex.h"
#include "quarnel/site_ai_readiness/llms_txt.h"
#include "quarnel/site_ai_readiness/site_audit.h"

namespace tarvelin::ai_readiness {
namespace {

// The pattern the links were read with, on a backtracking engine.
std::vector<std::string> pattern_targets(const std::string& line) {
  static const base::Regex& link = base::Regex::builtin(R"(\[([^\]]*)\]\(([^)\s]+)[^)]*\))");
  std::vector<std::string> targets;
  for (const auto& captures : link.captures_all(line)) {
    targets.emplace_back(captures.group(2)->text);
  }
  return targets;
}

TEST(LlmsTxtLinks, EachLineGivesWhatThePatternGives) {
  // Blanks that \s matches (tab, no-break space, em space, NEXT LINE) and one it does not
  // (zero-width space), a letter outside ASCII, and the brackets in every order.
  const std::vector<std::string> pieces = {"[",
                                           "]",
                                           "(",
                                           ")",
                                           "[a]",
                                           "(b",
                                           "a",
                                           "/",
                                           "\"t\"",
                                           " ",
                                           "\t",
                                           "\xC2\xA0",
                                           "\xE2\x80\x83",
                                           "\xC2\x85",
                                           "\xE2\x80\x8B",
                                           "\xC3\xA9",
                                           "](",
                                           ")["};
  std::mt19937 random(41);
  for (int round = 0; round < 40000; ++round) {
    std::string line;
    for (std::size_t n = random() % 20; n > 0; --n) line += pieces[random() % pieces.size()];
    ASSERT_EQ(parse_llms_txt(line).links, pattern_targets(line)) << line;
  }
}

std::string repeated(const std::string& piece, std::size_t bytes) {
  std::string text;
  text.reserve(bytes + piece.size());
  while (text.size() + piece.size() <= bytes) text += piece;
  return text;
}

// A file as large as the audit reads: one line of link openings that never close.
TEST(LlmsTxtLinks, AFileOfUnclosedLinksHasNone) {
  const std::string hostile = repeated("[a](b", kSiteFileTextLimit);
  ASSERT_GT(hostile.size(), kSiteFileTextLimit - 5);
  EXPECT_TRUE(parse_llms_txt(hostile).links.empty());
  const std::vector<WarningOutput> findings = check_llms_txt("# T\n> S\n" + hostile);
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].key, "ai_readiness.llms_txt_no_links");

  // One ")" at the end closes the first link, whose target runs to it.
  const LlmsTxt closed = parse_llms_txt(hostile + ")");
  ASSERT_EQ(closed.links.size(), 1u);
  EXPECT_EQ(closed.links[0], hostile.substr(4));
  // Unclosed texts before one good link.
  const std::string texts = repeated("[a", kSiteFileTextLimit / 2) + "](/good)";
  EXPECT_EQ(parse_llms_txt(texts).links, std::vector<std::string>{"/good"});
}

}  // namespace
}  // namespace tarvelin::ai_readiness
