/*
 * Checks the stored JSON form of a field record, both writing and reading. field_vitals_to_value
 * writes the members by name, and read_field_vitals accepts that object or an array with the
 * values in a fixed order. A read gives either a record or an error whose kind tells what was
 * wrong, so tests check for success before they touch either one.
 */
#include "quarnel/field_vitals/field_vitals_json.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include <nlohmann/json.hpp>

namespace tarvelin {
namespace {

using ReadKind = JsonReadError::Kind;

// Scope and form factor differ from their defaults, Url and All, and the other members are all
// filled. A member lost in writing or reading therefore makes the comparison fail.
FieldVitals full_record() {
  FieldVitals record;
  record.key = "https://a.test/";
  record.scope = Scope::kOrigin;
  record.form_factor = FormFactor::kTablet;
  record.lcp_ms = 4200;
  record.inp_ms = 350.5;
  record.cls = 0.05;
  record.fcp_ms = 900;
  record.ttfb_ms = 120;
  record.period_first = "2025-01-01";
  record.period_last = "2025-01-28";
  return record;
}

TEST(FieldVitalsJson, WritesAllTenMembersByNameAndReadsThemBack) {
  const std::string text = field_vitals_to_value(full_record()).dump();
  // The metrics are doubles, so 4200 is written as "4200.0". Members come out in alphabetical
  // order, not in the order in which they are set.
  EXPECT_EQ(text, R"({"cls":0.05,"fcp_ms":900.0,"form_factor":"Tablet","inp_ms":350.5,)"
                  R"("key":"https://a.test/","lcp_ms":4200.0,"period_first":"2025-01-01",)"
                  R"("period_last":"2025-01-28","scope":"Origin","ttfb_ms":120.0})");
  const auto read = read_field_vitals(text);
  // The streamed text is evaluated only when the check fails, so error() is not called on a
  // successful read.
  ASSERT_TRUE(read) << read.error().display();
  EXPECT_EQ(*read, full_record());
}

TEST(FieldVitalsJson, AbsentAndNotFiniteValuesAreNull) {
  FieldVitals record;
  record.key = "k";
  // JSON has no infinity, so the value is written as null and would read back as absent.
  record.cls = std::numeric_limits<double>::infinity();
  EXPECT_EQ(field_vitals_to_value(record).dump(),
            R"({"cls":null,"fcp_ms":null,"form_factor":"All","inp_ms":null,"key":"k",)"
            R"("lcp_ms":null,"period_first":null,"period_last":null,"scope":"Url",)"
            R"("ttfb_ms":null})");
}

TEST(FieldVitalsJson, OptionalMembersMayBeMissingAndOthersAreSkipped) {
  // Only key, scope and form_factor are required, in any order. The nested extra member must be
  // skipped whole, and an integer is accepted for a metric.
  const auto read = read_field_vitals(
      R"({"scope":"Url","extra":[1,{"a":2}],"key":"k","form_factor":"Phone","lcp_ms":1})");
  ASSERT_TRUE(read) << read.error().display();
  EXPECT_EQ(read->form_factor, FormFactor::kPhone);
  EXPECT_EQ(read->lcp_ms, 1);
  EXPECT_FALSE(read->cls);
  EXPECT_FALSE(read->period_last);
}

TEST(FieldVitalsJson, ArrayFormInDeclarationOrder) {
  // Position alone gives the meaning: key, scope, form factor, LCP, INP, CLS, FCP, TTFB, then the
  // first and last day. Absent values need an explicit null to hold their place.
  const auto read = read_field_vitals(
      R"(["https://a.test","Origin","Desktop",1,2,0.1,null,null,"2025-01-01",null])");
  ASSERT_TRUE(read) << read.error().display();
  EXPECT_EQ(read->scope, Scope::kOrigin);
  EXPECT_EQ(read->cls, 0.1);
  EXPECT_FALSE(read->fcp_ms);
  EXPECT_EQ(read->period_first, "2025-01-01");
}

struct BadCase {
  const char* text;
  ReadKind kind;
};

class FieldVitalsJsonErrorTest : public ::testing::TestWithParam<BadCase> {};

TEST_P(FieldVitalsJsonErrorTest, IsRejected) {
  const auto read = read_field_vitals(GetParam().text);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().kind(), GetParam().kind) << read.error().display();
}

// Names must match exactly, so "url" and "PHONE" are unknown variants. A number given as text is
// refused here, although parse_crux_record accepts it from a reply. An array that is too short has
// an invalid length, while an eleventh element is reported as trailing characters.
INSTANTIATE_TEST_SUITE_P(
    Texts, FieldVitalsJsonErrorTest,
    ::testing::Values(
        BadCase{R"({"scope":"Url","form_factor":"All"})", ReadKind::kMissingField},
        BadCase{R"({"key":"k","form_factor":"All"})", ReadKind::kMissingField},
        BadCase{R"({"key":"k","scope":"Url"})", ReadKind::kMissingField},
        BadCase{R"({"key":"k","key":"j","scope":"Url","form_factor":"All"})",
                ReadKind::kDuplicateField},
        BadCase{R"({"key":"k","scope":"url","form_factor":"All"})", ReadKind::kUnknownVariant},
        BadCase{R"({"key":"k","scope":"Url","form_factor":"PHONE"})", ReadKind::kUnknownVariant},
        BadCase{R"({"key":"k","scope":"Url","form_factor":"All","cls":"0.1"})",
                ReadKind::kInvalidType},
        BadCase{R"(["k","Url","All",1])", ReadKind::kInvalidLength},
        BadCase{R"(["k","Url","All",1,2,3,4,5,null,null,6])", ReadKind::kTrailingCharacters},
        BadCase{"7", ReadKind::kInvalidType}, BadCase{"{", ReadKind::kEndOfInput}));

}  // namespace
}  // namespace tarvelin
