/*
 * Pins down how IssueMerge decides which issues reach a page. It writes to a list it does not own
 * and drops an issue whose message it has already seen, wherever in the run of merges that was.
 * The tests read the outcome as a list of keys, since each issue's key tells which copy of a
 * message survived.
 */
#include "quarnel/page/page_analyzer_issues.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvelin {
namespace {

WarningOutput issue_with(std::string message, std::string key,
                         Severity severity = kDefaultSeverity) {
  return WarningOutput{std::move(message), std::move(key), std::nullopt, severity};
}

// A missing key shows as "-", which makes issues appended directly visible in the expected lists.
std::vector<std::string> keys(const std::vector<WarningOutput>& issues) {
  std::vector<std::string> found;
  for (const WarningOutput& held : issues) found.push_back(held.key.value_or("-"));
  return found;
}

// The second "A" falls within one batch and the third in a later one, with a higher severity;
// neither replaces the first.
TEST(IssueMerge, FirstMessageWinsWhateverItsKeyOrSeverity) {
  std::vector<WarningOutput> issues;
  IssueMerge merge(issues);
  merge.merge({issue_with("A", "css.a"), issue_with("B", "css.b"), issue_with("A", "css.again")});
  merge.merge({issue_with("A", "js.a", Severity::kCritical), issue_with("C", "js.c")});
  EXPECT_EQ(keys(issues), (std::vector<std::string>{"css.a", "css.b", "js.c"}));
}

// The merge learns the existing messages when it is built and leaves duplicates already there
// alone.
TEST(IssueMerge, MessagesAlreadyOnThePageAreNotAddedAgain) {
  // Issues appended before the merge starts (the rendering-gap comparison) count as reported.
  std::vector<WarningOutput> issues = {issue_with("Gap", "ai.gap"),
                                       issue_with("Gap", "ai.gap_again")};
  IssueMerge merge(issues);
  merge.merge({issue_with("Gap", "link.x"), issue_with("New", "link.y")});
  EXPECT_EQ(keys(issues), (std::vector<std::string>{"ai.gap", "ai.gap_again", "link.y"}));
}

TEST(IssueMerge, DirectAppendsBypassTheMerge) {
  // The certificate and AI-provider failures go straight onto the list: never tested, never
  // remembered, so neither they nor a later merged issue of the same text are dropped.
  std::vector<WarningOutput> issues;
  IssueMerge merge(issues);
  merge.merge({issue_with("Seen", "url.a")});
  issues.push_back(WarningOutput{"Seen", std::nullopt, std::nullopt, Severity::kMedium});
  issues.push_back(WarningOutput{"Direct", std::nullopt, std::nullopt, Severity::kMedium});
  merge.merge({issue_with("Direct", "url.b")});
  EXPECT_EQ(keys(issues), (std::vector<std::string>{"url.a", "-", "-", "url.b"}));
}

// The last two look alike but differ in bytes, so both stay.
TEST(IssueMerge, MessagesCompareByteWise) {
  std::vector<WarningOutput> issues;
  IssueMerge merge(issues);
  merge.merge({issue_with("Title", "a"), issue_with("title", "b"), issue_with("Title ", "c"),
               issue_with("Caf\xC3\xA9", "d"), issue_with("Cafe\xCC\x81", "e")});
  EXPECT_EQ(keys(issues), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
}

}  // namespace
}  // namespace tarvelin
