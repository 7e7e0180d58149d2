#include "quarnel/page_result/output_budget.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "quarnel/extraction/page_resources.h"
#include "quarnel/page/page_analyzer_issues.h"
#include "quarnel/page/section_fitting.h"
#include "quarnel/page_result/stored_size.h"
#include "support/warning_lists.h"

namespace tarvelin {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;

constexpr std::uint64_t kWhole = 4 * 8000 + (1u << 20);  // a page of 8,000 bytes

TEST(OutputBudget, SectionsTakeUpToTheirShareAndAllTogetherUpToTheWhole) {
  OutputBudget budget(8000);
  EXPECT_EQ(budget.room(OutputSection::kAccessibility), kWhole / 4);
  EXPECT_TRUE(budget.take(OutputSection::kAccessibility, kWhole / 4));
  EXPECT_FALSE(budget.take(OutputSection::kAccessibility, 1));
  // Links and link records may each take five eighths, but not both at once.
  EXPECT_TRUE(budget.take(OutputSection::kLinks, kWhole / 8 * 5));
  EXPECT_EQ(budget.room(OutputSection::kLinkRecords), kWhole - kWhole / 4 - kWhole / 8 * 5);
  EXPECT_EQ(budget.room(OutputSection::kIssues), budget.room(OutputSection::kLinkRecords));
}

TEST(OutputBudget, ReleaseGivesBackAndChargeTakesFromTheWhole) {
  OutputBudget budget(8000);
  ASSERT_TRUE(budget.take(OutputSection::kNgrams, 1000));
  budget.release(OutputSection::kNgrams);
  EXPECT_EQ(budget.room(OutputSection::kNgrams), kWhole / 2);
  budget.charge(kWhole - 10);
  EXPECT_EQ(budget.room(OutputSection::kNgrams), 10u);
  budget.charge(kWhole);  // more than is left: nothing is left
  EXPECT_EQ(budget.room(OutputSection::kNgrams), 0u);
  EXPECT_TRUE(OutputBudget().take(OutputSection::kIssues, kWhole * 1000));
}

TEST(OutputBudget, LeftOutEntriesAddUpPerMemberInTheOrderFirstNoted) {
  OutputBudget budget(8000);
  budget.leave_out("images", 2);
  budget.leave_out("warnings", 1);
  budget.leave_out("images", 3);
  budget.leave_out("scripts", 0);
  EXPECT_THAT(budget.left_out(), ElementsAre(Pair("images", 5u), Pair("warnings", 1u)));
  budget.forget_left_out("images");
  EXPECT_THAT(budget.left_out(), ElementsAre(Pair("warnings", 1u)));
  std::vector<WarningOutput> issues;
  report_left_out(budget, issues);
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0].message,
            "Too many entries to store in warnings: 1 were left out to keep the page's stored "
            "result in proportion to the page");
  EXPECT_EQ(issues[0].severity, Severity::kMedium);
}

WarningOutput issue(std::string message) {
  return WarningOutput{std::move(message), "x.y", std::nullopt, Severity::kLow};
}

// Issues are stored twice; one that does not fit is left out and a later, smaller one that
// fits is still taken.
TEST(OutputBudget, MergedIssuesTakeTwiceTheirSize) {
  OutputBudget budget(8000);
  const std::string big(1000, 'b');
  budget.charge(kWhole - 2 * stored_size(issue(big)) - 2 * stored_size(issue("small")));
  std::vector<WarningOutput> issues;
  IssueMerge merge(issues, budget);
  merge.merge({issue(big), issue(big + "!"), issue("small"), issue("tiny")});
  EXPECT_THAT(testing::messages_of(issues), ElementsAre(big, "small"));
  EXPECT_THAT(budget.left_out(), ElementsAre(Pair("warnings", 2u)));
}

keywords::NgramCounts ngrams(
    std::initializer_list<std::pair<std::string_view, std::uint32_t>> list) {
  keywords::NgramCounts map;
  for (const auto& [text, count] : list) map.append(text, count);
  return map;
}

// Of a map that does not fit, the most frequent n-grams stay, in text order.
TEST(SectionFitting, NgramsKeepTheMostFrequent) {
  keywords::KeywordSignals signals;
  signals.ngrams_1 = ngrams({{"ash", 1}, {"birch", 5}, {"cedar", 2}, {"damson", 5}, {"elm", 1}});
  signals.ngrams_2 = ngrams({{"ash birch", 1}});
  OutputBudget budget(0);
  // Room for three of the first map's entries (each is its text, a colon and one digit).
  budget.charge((1u << 20) - (stored_string_size("birch") + 2) -
                (stored_string_size("damson") + 2) - (stored_string_size("cedar") + 2));
  fit_ngrams(budget, signals);
  EXPECT_EQ(signals.ngrams_1, ngrams({{"birch", 5}, {"cedar", 2}, {"damson", 5}}));
  EXPECT_TRUE(signals.ngrams_2.empty());
  EXPECT_THAT(budget.left_out(), ElementsAre(Pair("ngrams_1", 2u), Pair("ngrams_2", 1u)));
  // N-grams made anew give back the room of the earlier ones and forget what they left out.
  signals.ngrams_1 = ngrams({{"oak", 9}});
  signals.ngrams_2 = {};
  fit_ngrams(budget, signals);
  EXPECT_EQ(signals.ngrams_1, ngrams({{"oak", 9}}));
  EXPECT_TRUE(budget.left_out().empty());
}

TEST(SectionFitting, ListsKeepTheEntriesBeforeTheFirstThatDoesNotFit) {
  OutputBudget budget(0);
  PageResources resources;
  resources.internal_links = {"https://example.com/a", "https://example.com/b"};
  resources.images = {"/a.png", std::string(2000, 'x'), "/c.png"};
  // Links count twice: room for both links, and for the first image alone.
  budget.charge((1u << 20) - 2 * 2 * stored_string_size("https://example.com/a") -
                stored_string_size("/a.png") - 100);
  fit_resources(budget, resources);
  EXPECT_EQ(resources.internal_links.size(), 2u);
  EXPECT_EQ(resources.images, std::vector<std::string>{"/a.png"});
  EXPECT_THAT(budget.left_out(), ElementsAre(Pair("images", 2u)));
}

}  // namespace
}  // namespace tarvelin
