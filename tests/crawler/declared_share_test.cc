// The share of the analysis budget a page takes before its body is requested, on the size its
// HEAD answer declares.
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quarnel/crawler/per_url_task.h"

namespace tarvelin::crawler {
namespace {

struct DeclaredCase {
  std::optional<std::string> content_length;
  std::optional<std::size_t> covered;  // the largest page the share covers; none: no share
  std::string content_type = "text/html";
};

TEST(DeclaredShare, OnlyALargeDeclaredSizeTakesAShareBeforeTheFetch) {
  constexpr std::size_t kBudget = AnalysisBudget::kCrawlBytes;
  const std::vector<DeclaredCase> cases = {
      {std::nullopt, std::nullopt},
      {"1048575", std::nullopt},
      {"12 MB", std::nullopt},
      {"-2000000", std::nullopt},
      {"1048576", 1048576},
      {"2000000", 2000000},
      {"99999999999999999999", std::nullopt},        // not a number that fits
      {"999999999999", kBudget},                     // cut to the whole budget
      {"2000000", std::nullopt, "application/pdf"},  // a body that is never read
      {"2000000", 2000000, "application/xhtml+xml"},
  };
  for (const DeclaredCase& c : cases) {
    SCOPED_TRACE(c.content_length.value_or("(none)"));
    auto client = http::HttpClientBuilder().build();
    ASSERT_TRUE(client.ok());
    // Only the budget is read; the rest of the task's state stays empty.
    const PageTaskInput input{"http://127.0.0.1/big",
                              std::move(client).value(),
                              {},
                              {},
                              {},
                              {},
                              {},
                              {},
                              {},
                              {},
                              {},
                              std::make_shared<AnalysisBudget>(kBudget),
                              {},
                              {},
                              0,
                              false,
                              {}};
    SitePageHead head;
    head.headers.emplace_back("Content-Type", c.content_type);
    if (c.content_length) head.headers.emplace_back("Content-Length", *c.content_length);

    std::optional<AnalysisBudget::Share> share = take_declared_share(input, head);
    ASSERT_EQ(share.has_value(), c.covered.has_value());
    if (share) {
      EXPECT_TRUE(share->covers(*c.covered));
      EXPECT_EQ(share->covers(*c.covered + 1), *c.covered == kBudget);
    }
  }
}

}  // namespace
}  // namespace tarvelin::crawler
