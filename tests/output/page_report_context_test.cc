// What the page report templates see: the context gathered from a page's stored outputs.
#include "quarnel/output/generators/page_report_context.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "quarnel/output/report_time.h"
#include "support/scoped_environment.h"

namespace tarvelin::output {
namespace {

using nlohmann::json;

// The time is stored with a zero offset but shown in local time, so a test that compares the date
// must fix TZ first.
storage::PageRecord page_row() {
  storage::PageRecord page;
  page.id = 1;
  page.url = "https://site.example/a";
  page.crawl_timestamp = "2024-05-01T10:00:00+00:00";
  return page;
}

// Takes a list of pairs rather than a map because order and repeated analyzer names matter:
// several tests store two outputs under one name. The argument is a copy, so its strings can be
// moved into the records.
ReportPageOutputs parsed(std::vector<std::pair<std::string, std::string>> outputs) {
  std::vector<storage::AnalyzerOutputRecord> records;
  for (auto& [name, data] : outputs) {
    storage::AnalyzerOutputRecord record;
    record.analyzer_name = std::move(name);
    record.output_data = std::move(data);
    records.push_back(std::move(record));
  }
  return parse_report_page_outputs(records);
}

// Runs the whole path from stored text to template context, parsing included, so tests can pass
// malformed output as easily as valid JSON.
json context_of(std::vector<std::pair<std::string, std::string>> outputs) {
  return build_page_context(page_row(), parsed(std::move(outputs))).to_json();
}

json analysis_context(const std::string& analysis) {
  return context_of({{"complete_analysis", analysis}});
}

TEST(PageContextTest, APageWithoutAnalysisHasTheFixedKeysOnly) {
  const testing::ScopedEnvironment utc("TZ", "UTC");
  // An analysis that does not parse is treated like a missing one. The comparison covers the whole
  // object, so a key added to the context by mistake fails here as well as one that is lost.
  const json context = context_of({{"complete_analysis", "not json"}});
  EXPECT_EQ(context, json::parse(R"({
    "url": "https://site.example/a", "date": "2024-05-01 10:00:00", "title": "No Title",
    "total_word_count": 0, "internal_links": [], "external_links": [], "images": [],
    "scripts": [], "stylesheets": []})"));
  const auto outputs = parsed({});
  EXPECT_EQ(build_page_file_context(page_row(), outputs, "<p>x</p>").to_json(),
            json::parse(R"({"url": "https://site.example/a", "title": "N/A",
                            "page_content": "<p>x</p>"})"));
}

struct FieldCase {
  const char* analysis;
  const char* key;
  const char* expected;  // JSON of the context value; nullptr: the key is absent
};

class PageContextFieldTest : public ::testing::TestWithParam<FieldCase> {};

TEST_P(PageContextFieldTest, TakesTheValueTheRulesGive) {
  const json context = analysis_context(GetParam().analysis);
  // An absent key and a key with the value null are different results: nullptr asks for the first,
  // the text "null" for the second.
  if (GetParam().expected == nullptr) {
    EXPECT_FALSE(context.contains(GetParam().key)) << context.dump();
  } else {
    // Must be fatal, since indexing a const json object with a key it lacks is undefined
    // behaviour.
    ASSERT_TRUE(context.contains(GetParam().key)) << context.dump();
    // The json library compares integers and floating-point numbers by value, so an expected 80.0
    // would also match a stored 80.
    EXPECT_EQ(context[GetParam().key], json::parse(GetParam().expected));
  }
}

// Most text fields tell three states apart. With title, a string is kept, null or a number gives
// null, and a missing field gives No Title; a missing author gives no key at all. Counts fall back
// to 0 when negative or fractional, and lists drop entries that are not strings. In the n-gram
// case a (7) leads, then b and "a b" tie at 5 and keep the order of their n-gram lists, while -1
// and 1.5 are left out.
INSTANTIATE_TEST_SUITE_P(
    Rules, PageContextFieldTest,
    ::testing::Values(
        FieldCase{R"({"title":"T"})", "title", R"("T")"},
        FieldCase{R"({"title":null})", "title", "null"},
        FieldCase{R"({"title":5})", "title", "null"}, FieldCase{R"({})", "title", R"("No Title")"},
        FieldCase{R"({"description":"d"})", "description", R"("d")"},
        FieldCase{R"({"author":null})", "author", "null"}, FieldCase{R"({})", "author", nullptr},
        FieldCase{R"({"sitename":["x"]})", "sitename", "null"},
        // Only a social value the page has makes a preview card: social tags stored as null
        // or empty show none.
        FieldCase{R"({"og_title":null,"og_description":null,"og_image":null,"twitter_title":null,
                     "twitter_description":null,"twitter_image":null})",
                  "has_social_media", "false"},
        FieldCase{R"({"twitter_image":null})", "has_social_media", "false"},
        FieldCase{R"({"og_title":"","twitter_title":7})", "has_social_media", "false"},
        FieldCase{R"({"og_title":null,"twitter_description":"Read on"})", "has_social_media",
                  "true"},
        FieldCase{R"({"title":"x"})", "has_social_media", "false"},
        FieldCase{R"({"og_image":"https://i.example/a.png"})", "og_image",
                  R"("https://i.example/a.png")"},
        FieldCase{R"({"total_word_count":120})", "total_word_count", "120"},
        FieldCase{R"({"total_word_count":-3})", "total_word_count", "0"},
        FieldCase{R"({"total_word_count":2.5})", "total_word_count", "0"},
        FieldCase{R"({"internal_links":["a",7,null,"b"]})", "internal_links", R"(["a","b"])"},
        FieldCase{R"({"images":"x"})", "images", "[]"},
        FieldCase{R"({"web_vitals_score":80})", "web_vitals_score", "80.0"},
        FieldCase{R"({"web_vitals_score":"80"})", "web_vitals_score", "null"},
        FieldCase{R"({})", "web_vitals_score", nullptr},
        FieldCase{R"({"web_vitals_metrics":{"lcp":1}})", "web_vitals_metrics", R"({"lcp":1})"},
        FieldCase{R"({"web_vitals_recommendations":["r"]})", "web_vitals_recommendations",
                  R"(["r"])"},
        FieldCase{R"({"ssl_expiration_date":"2030-01-01"})", "ssl_expiration_date",
                  R"("2030-01-01")"},
        FieldCase{R"({"ssl_expiration_date":1})", "ssl_expiration_date", "null"},
        FieldCase{R"({"accessibility_analysis":null})", "accessibility_analysis", nullptr},
        FieldCase{R"({"accessibility_analysis":null})", "has_accessibility_analysis", nullptr},
        FieldCase{R"({"accessibility_analysis":{"score":90}})", "has_accessibility_analysis",
                  "true"},
        FieldCase{R"({"keyword_analysis":"kept as stored"})", "keyword_analysis",
                  R"("kept as stored")"},
        FieldCase{R"({"ngrams_1":{"b":5,"a":7,"z":-1,"y":1.5},"ngrams_2":{"a b":5},
                     "ngrams_3":null})",
                  "keyword_analysis",
                  R"([{"keyword":"a","score":7.0},{"keyword":"b","score":5.0},
                      {"keyword":"a b","score":5.0}])"},
        FieldCase{R"({})", "keyword_analysis", "[]"}));

TEST(PageContextTest, KeepsTheFiftyHighestCountedKeywords) {
  json ngrams = json::object();
  // Makes w100 to w179 with counts 0 to 79. The fifty highest are 79 down to 30, so the list runs
  // from w179 to w130 and the thirty lowest fall away.
  for (int i = 0; i < 80; ++i) {
    std::string word = "w";
    word += std::to_string(100 + i);
    ngrams[word] = i;
  }
  const json list = page_keyword_list(json{{"ngrams_1", ngrams}});
  ASSERT_EQ(list.size(), 50u);
  EXPECT_EQ(list.front(), json::parse(R"({"keyword":"w179","score":79.0})"));
  EXPECT_EQ(list.back(), json::parse(R"({"keyword":"w130","score":30.0})"));
}

TEST(PageContextTest, MergesEveryWarningsOutputAndKeepsAiFieldAndFieldDataApart) {
  // Two outputs share the name field_vitals and two share warnings, to show that the former yield
  // one record while the latter are joined.
  const json context = context_of({
      {"complete_analysis", R"({"title":"T","openai_analysis":{"recommendations":["inner"]}})"},
      {"field_vitals", R"({"key":"k","scope":"Url","form_factor":"All","lcp_ms":1800,
                            "period_first":null,"period_last":"2024-04-28"})"},
      {"field_vitals", R"({"key":"k","scope":"Origin","form_factor":"All","lcp_ms":9000})"},
      {"openai_analysis", R"({"recommendations":["outer"],"raw_response":"r"})"},
      {"gemini_analysis", "not json"},
      {"warnings", R"([{"message":"a"},{"message":"b"},{"message":"c"}])"},
      {"warnings", R"({"message":"d"})"},
  });
  // Three entries from the array and one from the output that is a bare object, which counts as a
  // single warning and comes last, in stored order.
  ASSERT_EQ(context["warnings"].size(), 4u);
  EXPECT_EQ(context["warnings"][3]["message"], "d");
  // The record with scope Url is the one shown, under the name page; the 9000 ms of the Origin
  // record do not appear. 1800 ms is printed as 1.80s, and a null period stays null.
  EXPECT_EQ(context["field_vitals"], json::parse(R"({
    "scope": "page", "passes": true, "period_first": null, "period_last": "2024-04-28",
    "metrics": [{"name": "LCP", "value": "1.80s", "rating": "good"}]})"));
  // The separately stored output takes precedence over the object of the same name inside the
  // analysis.
  EXPECT_EQ(context["openai_analysis"]["recommendations"][0], "outer");
  EXPECT_EQ(context["has_openai_analysis"], true);
  // Output that is not JSON leaves out both the data and its has_ flag, so a template sees the
  // same as if nothing had been stored.
  EXPECT_FALSE(context.contains("gemini_analysis"));
  EXPECT_FALSE(context.contains("has_gemini_analysis"));
}

TEST(PageContextTest, NoWarningsKeyWithoutIssuesAndAnUnreadableFieldRecordIsPassedOver) {
  const json context = context_of({
      {"complete_analysis", R"({"title":"T"})"},
      {"field_vitals", R"({"scope":"page","form_factor":"PHONE"})"},
      {"field_vitals", R"({"key":"k","scope":"Origin","form_factor":"Phone","cls":0.3})"},
      {"warnings", "[]"},
  });
  // An empty warnings array leaves the key out altogether instead of giving an empty list.
  EXPECT_FALSE(context.contains("warnings"));
  // The first record has neither a key nor a measure, so the second is used. Its scope Origin is
  // shown as site, and its cls of 0.3 makes the result a fail.
  EXPECT_EQ(context["field_vitals"]["scope"], "site");
  EXPECT_EQ(context["field_vitals"]["passes"], false);
}

TEST(PageContextTest, TheFirstAnalysisThatParsesIsThePages) {
  // The broken text comes first, so taking the first record by name without checking that it
  // parses would lose the title.
  const auto outputs =
      parsed({{"complete_analysis", "{broken"}, {"complete_analysis", R"({"title":"Second"})"}});
  EXPECT_EQ(build_page_context(page_row(), outputs).to_json()["title"], "Second");
  EXPECT_EQ(build_page_file_context(page_row(), outputs, "").to_json()["title"], "Second");
  // A null title becomes N/A in this context, whereas build_page_context passes the null on.
  const auto null_title = parsed({{"complete_analysis", R"({"title":null})"}});
  EXPECT_EQ(build_page_file_context(page_row(), null_title, "").to_json()["title"], "N/A");
}

// Stored times are shown to the second in local time; a text that is no such time is shown
// as it stands.
TEST(ReportTimeTest, ShowsStoredTimesToTheSecondInLocalTime) {
  // The offset is applied before the zone: 06:28:55 at -01:30 is 07:58:55 in UTC, and 10:00 UTC is
  // 19:00 in Tokyo. Fractions are cut off, not rounded, so 55.5 shows as 55. A date that does not
  // exist, such as 30 February, or text after a valid time leaves the whole input unchanged.
  const struct {
    const char* zone;
    const char* stored;
    const char* shown;
  } cases[] = {
      {"UTC", "2026-12-15T06:28:55.123456789+00:00", "2026-12-15 06:28:55"},
      {"UTC", "2026-12-15T06:28:55Z", "2026-12-15 06:28:55"},
      {"UTC", "2026-12-15T06:28:55.5-01:30", "2026-12-15 07:58:55"},
      {"Asia/Tokyo", "2024-05-01T10:00:00+00:00", "2024-05-01 19:00:00"},
      {"UTC", "2024-02-30T10:00:00+00:00", "2024-02-30T10:00:00+00:00"},
      {"UTC", "yesterday", "yesterday"},
      {"UTC", "2024-05-01T10:00:00+00:00 and more", "2024-05-01T10:00:00+00:00 and more"},
  };
  for (const auto& c : cases) {
    // Set inside the loop so that each case runs under its own zone.
    const testing::ScopedEnvironment zone("TZ", c.zone);
    EXPECT_EQ(report_time(c.stored), c.shown) << c.stored << " in " << c.zone;
  }
}

}  // namespace
}  // namespace tarvelin::output
