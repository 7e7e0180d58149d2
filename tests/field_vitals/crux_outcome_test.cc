/*
 * Checks how a Chrome UX Report reply is turned into a result. The table at the top feeds a status
 * code and a body straight into query_crux and compares the kind, the message and the presence of
 * a record. The later tests skip the status and look only at how parse_crux_record reads a body,
 * mostly through the parse helper. kPage and kOrigin are shared by both halves: they say what was
 * asked for, and supply the key and scope when the reply does not give them.
 */
#include "quarnel/field_vitals/crux_outcome.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace tarvelin {
namespace {

const CruxTarget kPage{Scope::kUrl, "https://a.test/page"};
const CruxTarget kOrigin{Scope::kOrigin, "https://a.test"};

using Kind = CruxOutcome::Kind;

// The name becomes part of the test name, so it must be unique in the table and hold only letters,
// digits and underscores. An empty message beside kRecord, kNoData or kRateLimited states no
// expectation, because it is not compared there.
struct OutcomeCase {
  const char* name;
  std::uint16_t status;
  const char* body;
  Kind kind;
  const char* message;  // compared for kUnauthorized and kFailed
};

class QueryCruxTest : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(QueryCruxTest, JudgesStatusAndBody) {
  const OutcomeCase& c = GetParam();
  const CruxOutcome outcome = query_crux(c.status, c.body, kPage, FormFactor::kAll);
  EXPECT_EQ(outcome.kind, c.kind);
  if (c.kind == Kind::kUnauthorized || c.kind == Kind::kFailed) {
    EXPECT_EQ(outcome.message, c.message);
  }
  // Checks both directions: a kRecord outcome must carry a record, and an outcome of another kind
  // must not.
  EXPECT_EQ(outcome.record.has_value(), c.kind == Kind::kRecord);
}

// Used with status 400 and with 500. Both must give kUnauthorized, so the key reason counts for
// more than the status.
constexpr char kExpired[] =
    R"({"error":{"message":"API key expired.","details":[{"reason":"API_KEY_EXPIRED"}]}})";
// The reason sits in the second element of details, so looking at the first one alone would miss
// it. There is no message either, so the status number "400" becomes the text.
constexpr char kInvalidNoMessage[] =
    R"({"error":{"details":[{"x":1},{"reason":"API_KEY_INVALID"}]}})";

// A 400 is judged by its message: "NOT FOUND" and "No Data" match in any case and mean kNoData,
// while other text is passed on as a failure. 404 and 429 are decided without the body, even when
// it is cut-off JSON. Elsewhere a missing or non-text message is replaced by the status, so 503
// with the message 7 gives "503"; a 400 with an empty body keeps an empty message instead. A
// success status without a record member is a failure, yet an empty record object is enough for
// kRecord.
INSTANTIATE_TEST_SUITE_P(
    Replies, QueryCruxTest,
    ::testing::Values(
        OutcomeCase{"OkNotJson", 200, "<html>", Kind::kFailed,
                    "the response contained no usable record"},
        OutcomeCase{"OkWithoutRecord", 200, R"({"urlNormalizationDetails":{}})", Kind::kFailed,
                    "the response contained no usable record"},
        OutcomeCase{"OkEmptyBody", 204, "", Kind::kFailed,
                    "the response contained no usable record"},
        OutcomeCase{"OkRecord", 200, R"({"record":{}})", Kind::kRecord, ""},
        OutcomeCase{"BadRequestNotFoundInCapitals", 400,
                    R"({"error":{"message":"chrome ux report data NOT FOUND"}})", Kind::kNoData,
                    ""},
        OutcomeCase{"BadRequestNoData", 400, R"({"error":{"message":"No Data for url"}})",
                    Kind::kNoData, ""},
        OutcomeCase{"BadRequestOtherMessage", 400,
                    R"({"error":{"message":"Invalid value at 'Url'"}})", Kind::kFailed,
                    "Invalid value at 'Url'"},
        OutcomeCase{"BadRequestWithoutBody", 400, "", Kind::kFailed, ""},
        OutcomeCase{"BadRequestKeyReason", 400, kExpired, Kind::kUnauthorized, "API key expired."},
        OutcomeCase{"ServerErrorKeyReason", 500, kExpired, Kind::kUnauthorized, "API key expired."},
        OutcomeCase{"KeyReasonWithoutMessage", 400, kInvalidNoMessage, Kind::kUnauthorized, "400"},
        OutcomeCase{"OtherReasonIsNoKeyProblem", 500,
                    R"({"error":{"message":"boom","details":[{"reason":"BACKEND_ERROR"}]}})",
                    Kind::kFailed, "boom"},
        OutcomeCase{"DetailsNotArray", 400,
                    R"({"error":{"message":"x","details":{"reason":"API_KEY_INVALID"}}})",
                    Kind::kFailed, "x"},
        OutcomeCase{"UnauthorizedWithMessage", 401,
                    R"({"error":{"message":"Request is missing credentials."}})",
                    Kind::kUnauthorized, "Request is missing credentials."},
        OutcomeCase{"ForbiddenWithoutBody", 403, "", Kind::kUnauthorized, "403"},
        OutcomeCase{"NotFoundWhateverTheBody", 404, R"({"error":{"message":"gone"}})",
                    Kind::kNoData, ""},
        OutcomeCase{"TooManyRequestsWhateverTheBody", 429, "{\"error\":", Kind::kRateLimited, ""},
        OutcomeCase{"ServerErrorWithMessage", 500, R"({"error":{"message":"Internal error"}})",
                    Kind::kFailed, "Internal error"},
        OutcomeCase{"ServerErrorWithoutMessage", 500, "oops", Kind::kFailed, "500"},
        OutcomeCase{"MessageNotText", 503, R"({"error":{"message":7}})", Kind::kFailed, "503"},
        OutcomeCase{"Redirect", 302, "", Kind::kFailed, "302"}),
    [](const auto& info) { return std::string(info.param.name); });

// Falls back to a default record after a failed expectation, so the caller's checks still run
// instead of reading an empty optional. ASSERT_TRUE cannot be used here because it returns without
// a value. The form factor passed is fixed to kPhone.
FieldVitals parse(const std::string& body, const CruxTarget& target = kPage) {
  std::optional<FieldVitals> record = parse_crux_record(body, target, FormFactor::kPhone);
  EXPECT_TRUE(record.has_value()) << body;
  return record.value_or(FieldVitals{});
}

TEST(ParseCruxRecord, ReadsEveryMetricAndThePeriod) {
  // Each metric gives its p75 in a different accepted form: an integer, a numeric string, a string
  // with spaces around it, a negative number and a fraction. The sign is kept, so -1.5 is not
  // treated as absent.
  const FieldVitals record = parse(R"({"record":{
    "key":{"formFactor":"PHONE","url":"https://a.test/page/"},
    "metrics":{
      "largest_contentful_paint":{"percentiles":{"p75":4200}},
      "interaction_to_next_paint":{"percentiles":{"p75":"350"}},
      "cumulative_layout_shift":{"percentiles":{"p75":" 0.05 "}},
      "first_contentful_paint":{"percentiles":{"p75":-1.5}},
      "experimental_time_to_first_byte":{"percentiles":{"p75":812.25}}},
    "collectionPeriod":{"firstDate":{"year":2024,"month":12,"day":31},
                        "lastDate":{"year":2025,"month":1,"day":5}}}})");
  // Comparing a whole record also catches a field that was filled by mistake. kPhone agrees with
  // both the argument in parse and the formFactor in the body, so this test does not tell which of
  // them is used.
  FieldVitals expected;
  expected.key = "https://a.test/page/";
  expected.scope = Scope::kUrl;
  expected.form_factor = FormFactor::kPhone;
  expected.lcp_ms = 4200;
  expected.inp_ms = 350;
  expected.cls = 0.05;
  expected.fcp_ms = -1.5;
  expected.ttfb_ms = 812.25;
  expected.period_first = "2024-12-31";
  expected.period_last = "2025-01-05";
  EXPECT_EQ(record, expected);
}

TEST(ParseCruxRecord, LeavesMalformedValuesAbsent) {
  // Each value is malformed in its own way: a boolean, a number with a unit, a missing p75,
  // missing percentiles and hexadecimal text. The first date has its month as text and the last
  // date has no day. One bad value must not cost the whole record, which parse still expects to
  // exist.
  const FieldVitals record = parse(R"({"record":{
    "metrics":{
      "largest_contentful_paint":{"percentiles":{"p75":true}},
      "interaction_to_next_paint":{"percentiles":{"p75":"12ms"}},
      "cumulative_layout_shift":{"percentiles":{}},
      "first_contentful_paint":{"histogram":[]},
      "experimental_time_to_first_byte":{"percentiles":{"p75":"0x10"}}},
    "collectionPeriod":{"firstDate":{"year":2025,"month":"1","day":5},
                        "lastDate":{"year":2025,"month":1}}}})");
  EXPECT_FALSE(record.lcp_ms);
  EXPECT_FALSE(record.inp_ms);
  EXPECT_FALSE(record.cls);
  EXPECT_FALSE(record.fcp_ms);
  EXPECT_FALSE(record.ttfb_ms);
  EXPECT_FALSE(record.period_first);
  EXPECT_FALSE(record.period_last);
  EXPECT_EQ(record.key, kPage.url);
}

TEST(ParseCruxRecord, PadsDatePartsAndRefusesNegativeOrFractionalOnes) {
  // The year is padded to four digits and month and day to two, so 7, 3, 9 becomes "0007-03-09".
  EXPECT_EQ(parse(R"({"record":{"collectionPeriod":{"lastDate":{"year":7,"month":3,"day":9}}}})")
                .period_last,
            "0007-03-09");
  EXPECT_FALSE(
      parse(R"({"record":{"collectionPeriod":{"lastDate":{"year":2025,"month":-1,"day":9}}}})")
          .period_last);
  // JSON parses 1.0 as a floating-point number, and that is refused even though its value is
  // whole.
  EXPECT_FALSE(
      parse(R"({"record":{"collectionPeriod":{"lastDate":{"year":2025,"month":1.0,"day":9}}}})")
          .period_last);
}

TEST(ParseCruxRecord, TakesTheKeyFromTheReplyElseFromTheTarget) {
  EXPECT_EQ(parse(R"({"record":{"key":{"origin":"https://b.test"}}})", kOrigin).key,
            "https://b.test");
  // The url is not text, so the key comes from the target. The origin beside it is not borrowed,
  // because the target's scope is a URL.
  EXPECT_EQ(parse(R"({"record":{"key":{"url":7,"origin":"https://b.test"}}})").key, kPage.url);
  EXPECT_EQ(parse(R"({"record":{"metrics":{}}})", kOrigin).key, kOrigin.url);
  // An empty record says nothing about scope, so the scope can only come from the target.
  EXPECT_EQ(parse(R"({"record":{}})", kOrigin).scope, Scope::kOrigin);
}

TEST(ParseCruxRecord, RecordWithoutMetricsHasNone) {
  const FieldVitals record = parse(R"({"record":{"key":{"url":"https://a.test/page"}}})");
  // The operands are optionals, so this tests presence; a metric holding 0 would count as present.
  EXPECT_FALSE(record.lcp_ms || record.inp_ms || record.cls || record.fcp_ms || record.ttfb_ms);
}

TEST(ParseCruxRecord, NothingWithoutJsonOrRecord) {
  EXPECT_FALSE(parse_crux_record("", kPage, FormFactor::kAll));
  // Valid JSON of the wrong shape is treated like no JSON at all: the result is empty and nothing
  // is thrown.
  EXPECT_FALSE(parse_crux_record("[1,2]", kPage, FormFactor::kAll));
  EXPECT_FALSE(parse_crux_record(R"({"error":{}})", kPage, FormFactor::kAll));
}

}  // namespace
}  // namespace tarvelin
