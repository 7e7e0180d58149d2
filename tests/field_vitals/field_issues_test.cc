/*
 * Checks how measured values become issues, metric texts and the report summary. record_with
 * builds the input, and the tests pass it to field_vitals_issues for a page,
 * origin_field_vitals_issue for a site, or the formatting and summary functions. The page function
 * raises one issue for each failing metric, in the order LCP, INP, CLS, while the site function
 * folds them all into one. LCP and INP are held in milliseconds but shown in seconds with two
 * decimals; CLS has no unit and three decimals.
 */
#include "quarnel/field_vitals/field_issues.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "quarnel/field_vitals/field_summary.h"
#include "support/warning_lists.h"

namespace tarvelin {
namespace {

using ::testing::ElementsAre;

// Scope and form factor keep their defaults, and a test that needs a site sets the scope
// afterwards. The default end date keeps the messages predictable; pass std::nullopt to leave it
// out.
FieldVitals record_with(std::optional<double> lcp, std::optional<double> inp,
                        std::optional<double> cls,
                        std::optional<std::string> period_last = "2025-01-28") {
  FieldVitals record;
  record.key = "https://a.test/";
  record.lcp_ms = lcp;
  record.inp_ms = inp;
  record.cls = cls;
  record.period_last = std::move(period_last);
  return record;
}

using testing::keys_of;

TEST(FieldVitalsIssues, PoorLcpNamesValueThresholdAndPeriod) {
  // 4200 ms is above the poor limit of 4000 and prints as 4.20s. A CLS of 0.05 is good and the
  // missing INP is skipped, so a single issue remains.
  const auto issues = field_vitals_issues(record_with(4200, std::nullopt, 0.05));
  // Must be an ASSERT: the lines below index the list, which would be out of bounds if it were
  // empty.
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0].key, "field_vitals.lcp_poor");
  // The threshold quoted is the good limit of 2.50s, although the issue is raised as poor only
  // above 4.00s.
  EXPECT_EQ(issues[0].message,
            "Real users wait 4.20s for the main content to appear — Google's threshold is 2.50s. "
            "This page fails the Largest Contentful Paint assessment. Measured from Chrome field "
            "data for the 28 days to 2025-01-28.");
  EXPECT_EQ(issues[0].severity, Severity::kHigh);
  EXPECT_TRUE(issues[0].link.has_value());
}

// An empty keys list means that no issue may be raised. The order of the keys matters too, because
// whole lists are compared.
struct BoundaryCase {
  const char* name;
  std::optional<double> lcp;
  std::optional<double> inp;
  std::optional<double> cls;
  std::vector<std::string> keys;
};

class FieldVitalsBoundaryTest : public ::testing::TestWithParam<BoundaryCase> {};

TEST_P(FieldVitalsBoundaryTest, GoodThresholdPassesAndPoorNeedsMoreThanItsLimit) {
  const BoundaryCase& c = GetParam();
  EXPECT_EQ(keys_of(field_vitals_issues(record_with(c.lcp, c.inp, c.cls))), c.keys);
}

// Comparisons with NaN are false, so it exceeds neither limit and must raise no issue.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Values, FieldVitalsBoundaryTest,
    ::testing::Values(
        BoundaryCase{"LcpAtGood", 2500, std::nullopt, std::nullopt, {}},
        BoundaryCase{"LcpJustAbove",
                     2500.5,
                     std::nullopt,
                     std::nullopt,
                     {"field_vitals.lcp_needs_improvement"}},
        BoundaryCase{
            "LcpAtPoor", 4000, std::nullopt, std::nullopt, {"field_vitals.lcp_needs_improvement"}},
        BoundaryCase{"LcpAbovePoor", 4000.1, std::nullopt, std::nullopt, {"field_vitals.lcp_poor"}},
        BoundaryCase{"ClsAtGood", std::nullopt, std::nullopt, 0.1, {}},
        BoundaryCase{
            "ClsAtPoor", std::nullopt, std::nullopt, 0.25, {"field_vitals.cls_needs_improvement"}},
        BoundaryCase{"ClsAbovePoor", std::nullopt, std::nullopt, 0.26, {"field_vitals.cls_poor"}},
        BoundaryCase{
            "InpBoth", std::nullopt, 201, std::nullopt, {"field_vitals.inp_needs_improvement"}},
        BoundaryCase{"InpPoor", std::nullopt, 501, std::nullopt, {"field_vitals.inp_poor"}},
        BoundaryCase{"AllInOrder",
                     5000,
                     300,
                     0.3,
                     {"field_vitals.lcp_poor", "field_vitals.inp_needs_improvement",
                      "field_vitals.cls_poor"}},
        BoundaryCase{"NotANumberRaisesNothing", kNaN, kNaN, kNaN, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FieldVitalsIssues, TextsAndSeveritiesOfEachKey) {
  // LCP 3000 and INP 350 lie between their limits and give medium issues worded as above what is
  // needed to pass. CLS 0.3 is over 0.25 and gives a high one that says the assessment fails.
  const auto issues = field_vitals_issues(record_with(3000, 350, 0.3, std::nullopt));
  ASSERT_EQ(issues.size(), 3u);
  EXPECT_EQ(issues[0].message,
            "Real users wait 3.00s for the main content to appear, above the 2.50s needed to "
            "pass. Measured from Chrome field data for the 28 days to .");
  EXPECT_EQ(issues[0].severity, Severity::kMedium);
  EXPECT_EQ(issues[1].message,
            "Real users wait 0.35s for the page to respond after they interact with it, above the "
            "0.20s needed to pass. Measured from Chrome field data for the 28 days to .");
  EXPECT_EQ(issues[1].severity, Severity::kMedium);
  EXPECT_EQ(issues[2].message,
            "The layout shifts by 0.300 while real users are reading — Google's threshold is "
            "0.100. This page fails the Cumulative Layout Shift assessment. Measured from Chrome "
            "field data for the 28 days to .");
  EXPECT_EQ(issues[2].severity, Severity::kHigh);
}

TEST(OriginFieldVitalsIssue, ListsPoorMetricsFirst) {
  // LCP 3000 only needs improvement while CLS 0.3 is poor, so CLS comes first in the text although
  // LCP leads in the usual order.
  const auto issues = origin_field_vitals_issue(record_with(3000, std::nullopt, 0.3));
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0].key, "field_vitals.origin_failing");
  EXPECT_EQ(issues[0].severity, Severity::kHigh);
  EXPECT_EQ(issues[0].message,
            "Across the whole site, real users experience CLS 0.300, LCP 3.00s. The site does not "
            "pass Google's Core Web Vitals assessment, which affects every page rather than any "
            "one of them. Measured from Chrome field data for the 28 days to 2025-01-28.");
}

TEST(OriginFieldVitalsIssue, NothingWhenEveryPresentMetricPasses) {
  // The absent CLS does not count as a failure. A record with no metrics at all likewise gives no
  // issue.
  EXPECT_TRUE(origin_field_vitals_issue(record_with(2400, 150, std::nullopt)).empty());
  EXPECT_TRUE(
      origin_field_vitals_issue(record_with(std::nullopt, std::nullopt, std::nullopt)).empty());
}

TEST(FormatFieldMetric, LabelAndValueTextOrNothing) {
  const FieldVitals record = record_with(3000, 350, 0.3);
  EXPECT_EQ(format_field_metric(record, FieldMetric::kLcp), "LCP 3.00s");
  EXPECT_EQ(format_field_metric(record, FieldMetric::kInp), "INP 0.35s");
  EXPECT_EQ(format_field_metric(record, FieldMetric::kCls), "CLS 0.300");
  // A missing metric gives no text at all, even though the other two are present.
  EXPECT_EQ(format_field_metric(record_with(std::nullopt, 1, 1), FieldMetric::kLcp), std::nullopt);
}

TEST(FieldVitalsSummary, MetricsInOrderWithRatingsAndPasses) {
  FieldVitals record = record_with(1000, std::nullopt, 0.2);
  record.scope = Scope::kOrigin;
  record.period_first = "2025-01-01";
  // Comparing the dumped text works because nlohmann::json keeps object members sorted by name.
  // INP is absent and gets no entry, rather than one with a null value. CLS 0.2 is over 0.1, which
  // alone makes passes false.
  EXPECT_EQ(field_vitals_summary(record).dump(),
            R"({"metrics":[{"name":"LCP","rating":"good","value":"1.00s"},)"
            R"({"name":"CLS","rating":"needs-improvement","value":"0.200"}],"passes":false,)"
            R"("period_first":"2025-01-01","period_last":"2025-01-28","scope":"site"})");
}

TEST(FieldVitalsSummary, OnlyFcpAndTtfbGivesNoMetricsAndNullPasses) {
  // FCP and TTFB are neither listed nor judged. With nothing to judge, passes is null, which
  // readers must keep apart from false.
  FieldVitals record = record_with(std::nullopt, std::nullopt, std::nullopt, std::nullopt);
  record.fcp_ms = 900;
  record.ttfb_ms = 300;
  EXPECT_EQ(
      field_vitals_summary(record).dump(),
      R"({"metrics":[],"passes":null,"period_first":null,"period_last":null,"scope":"page"})");
}

TEST(FieldVitalsSummary, PassesWhenAllPresentAreGoodAndPoorIsRated) {
  EXPECT_EQ(field_vitals_summary(record_with(2500, 200, 0.1))["passes"], true);
  EXPECT_EQ(field_vitals_summary(record_with(4001, 200, 0.1))["metrics"][0]["rating"], "poor");
  // NaN is neither good nor poor, so the rating lands in the middle, although the same value
  // raises no issue.
  EXPECT_EQ(
      field_vitals_summary(record_with(kNaN, std::nullopt, std::nullopt))["metrics"][0]["rating"],
      "needs-improvement");
}

}  // namespace
}  // namespace tarvelin
