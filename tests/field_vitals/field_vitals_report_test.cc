// Field data as the HTML report reads it back: the stored record's reader and the summary the
// page report shows.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "quarnel/field_vitals/field_metric.h"
#include "quarnel/field_vitals/field_vitals_json.h"
#include "quarnel/field_vitals/field_summary.h"

namespace tarvelin {
namespace {

using nlohmann::json;

TEST(ReadFieldVitalsTest, ReadsTheStoredObjectAndTheArrayForm) {
  // The members span several lines and end with an unknown nested one, which the reader must pass
  // over without losing the values before it.
  const auto stored = read_field_vitals(
      R"({"cls":0.05,"fcp_ms":null,"form_factor":"Phone","inp_ms":180,"key":"https://a.example/",
          "lcp_ms":2100.5,"period_first":"2024-04-01","period_last":"2024-04-28","scope":"Url",
          "ttfb_ms":800,"extra":[1,{"x":2}]})");
  ASSERT_TRUE(stored) << stored.error().display();
  EXPECT_EQ(stored->key, "https://a.example/");
  EXPECT_EQ(stored->scope, Scope::kUrl);
  EXPECT_EQ(stored->form_factor, FormFactor::kPhone);
  EXPECT_EQ(stored->lcp_ms, 2100.5);
  EXPECT_EQ(stored->inp_ms, 180.0);
  // A null reads the same as a member that is not there.
  EXPECT_EQ(stored->fcp_ms, std::nullopt);
  EXPECT_EQ(stored->period_last, "2024-04-28");

  // The smallest object that is accepted: the seven optional members are missing and stay empty.
  const auto minimal = read_field_vitals(R"({"key":"k","scope":"Origin","form_factor":"All"})");
  ASSERT_TRUE(minimal);
  EXPECT_EQ(minimal->scope, Scope::kOrigin);
  EXPECT_EQ(minimal->cls, std::nullopt);

  const auto array =
      read_field_vitals(R"(["k","Url","Desktop",1,2,0.3,null,null,"2024-01-01",null])");
  ASSERT_TRUE(array) << array.error().display();
  EXPECT_EQ(array->cls, 0.3);
  EXPECT_EQ(array->period_first, "2024-01-01");
}

TEST(ReadFieldVitalsTest, RefusesWhatIsNotARecord) {
  // Pairs an input with a piece of the message it must cause. The messages use the stored spelling
  // of names, such as `Url`, and list the accepted variants. The last input is a complete record
  // followed by more text, which shows that the whole input has to be used up.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {R"({"scope":"Url","form_factor":"All"})", "missing field `key`"},
      {R"({"key":"k","form_factor":"All"})", "missing field `scope`"},
      {R"({"key":"k","scope":"url","form_factor":"All"})",
       "unknown variant `url`, expected `Url` or `Origin`"},
      {R"({"key":"k","scope":"Url","form_factor":"PHONE"})",
       "unknown variant `PHONE`, expected one of `All`, `Phone`, `Desktop`, `Tablet`"},
      {R"({"key":"k","key":"j","scope":"Url","form_factor":"All"})", "duplicate field `key`"},
      {R"({"key":"k","scope":"Url","form_factor":"All","cls":"0.1"})", "invalid type"},
      {R"(["k","Url","All"])", "invalid length 3, expected struct FieldVitals with 10 elements"},
      {R"(7)", "invalid type"},
      {R"({"key":"k","scope":"Url","form_factor":"All"} x)", "trailing characters"},
  };
  for (const auto& [text, message] : cases) {
    const auto record = read_field_vitals(text);
    // Stops before error() is called on a read that succeeded; the streamed input tells which pair
    // was at fault.
    ASSERT_FALSE(record) << text;
    // Searches for the piece instead of comparing whole messages, so whatever else the message
    // holds does not matter.
    EXPECT_NE(record.error().message().find(message), std::string::npos)
        << text << ": " << record.error().message();
  }
}

TEST(FieldVitalsSummaryTest, ListsPresentMetricsWithTextsAndRatings) {
  const auto record = read_field_vitals(
      R"({"key":"k","scope":"Url","form_factor":"All","lcp_ms":4200,"inp_ms":350,"cls":0.05,
          "period_first":"2025-01-01","period_last":"2025-01-28"})");
  ASSERT_TRUE(record);
  // Compares parsed JSON, so the order of object members does not matter here, but the order of
  // the metrics array does. LCP 4200 is over 4000 and poor, INP 350 lies between its limits, and
  // CLS 0.05 is good. One metric that is not good is enough to make passes false.
  EXPECT_EQ(field_vitals_summary(*record), json::parse(R"({
    "scope": "page", "passes": false, "period_first": "2025-01-01", "period_last": "2025-01-28",
    "metrics": [{"name": "LCP", "value": "4.20s", "rating": "poor"},
                {"name": "INP", "value": "0.35s", "rating": "needs-improvement"},
                {"name": "CLS", "value": "0.050", "rating": "good"}]})"));
}

TEST(FieldVitalsSummaryTest, PassesIsNullWithoutMetricsAndFalseWhenOneIsNotGood) {
  // FCP and TTFB alone leave the metrics list empty. passes is then null, since true or false
  // would claim a judgement that was not made.
  FieldVitals only_paint;
  only_paint.scope = Scope::kOrigin;
  only_paint.fcp_ms = 900;
  only_paint.ttfb_ms = 300;
  const json summary = field_vitals_summary(only_paint);
  EXPECT_EQ(summary["scope"], "site");
  EXPECT_TRUE(summary["metrics"].empty());
  EXPECT_TRUE(summary["passes"].is_null());
  EXPECT_TRUE(summary["period_last"].is_null());

  // LCP 1000 is good, but CLS 0.2 is over 0.1, so the page does not pass. The missing INP plays no
  // part.
  FieldVitals mixed;
  mixed.lcp_ms = 1000;
  mixed.cls = 0.2;
  EXPECT_EQ(field_vitals_summary(mixed)["passes"], false);
  // All three values sit exactly on their good limits, which still pass.
  FieldVitals good;
  good.lcp_ms = 2500;
  good.inp_ms = 200;
  good.cls = 0.1;
  EXPECT_EQ(field_vitals_summary(good)["passes"], true);
}

TEST(FieldRatingTest, ThresholdsBelongToTheBetterRating) {
  struct Case {
    FieldMetric metric;
    double value;
    FieldRating rating;
  };
  // A limit belongs to the better rating: LCP 2500 is good and 4000 still needs improvement, while
  // 2500.5 and 4000.1 drop one step each. INP 500 and CLS 0.25 show the same at their upper
  // limits. NaN fails both comparisons and ends up in the middle rating, so it is reported neither
  // as good nor as poor.
  for (const Case& c : {Case{FieldMetric::kLcp, 2500, FieldRating::kGood},
                        Case{FieldMetric::kLcp, 2500.5, FieldRating::kNeedsImprovement},
                        Case{FieldMetric::kLcp, 4000, FieldRating::kNeedsImprovement},
                        Case{FieldMetric::kLcp, 4000.1, FieldRating::kPoor},
                        Case{FieldMetric::kInp, 500, FieldRating::kNeedsImprovement},
                        Case{FieldMetric::kCls, 0.1, FieldRating::kGood},
                        Case{FieldMetric::kCls, 0.25, FieldRating::kNeedsImprovement},
                        Case{FieldMetric::kCls, 0.26, FieldRating::kPoor},
                        Case{FieldMetric::kCls, std::nan(""), FieldRating::kNeedsImprovement}}) {
    EXPECT_EQ(field_rating(c.metric, c.value), c.rating) << c.value;
  }
  // LCP milliseconds are divided by 1000 and given two decimals and a unit. CLS is printed as it
  // is with three decimals, enough to show small shifts.
  EXPECT_EQ(field_value_text(FieldMetric::kLcp, 3000), "3.00s");
  EXPECT_EQ(field_value_text(FieldMetric::kCls, 0.3), "0.300");
}

}  // namespace
}  // namespace tarvelin
