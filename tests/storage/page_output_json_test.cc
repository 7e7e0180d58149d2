// The page result written indented and stored, byte for byte against golden files.
#include "quarnel/storage/page_output_json.h"

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quarnel/storage/json_text_reader.h"
#include "support/temp_dir.h"

namespace tarvelin {
namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// Feeds the not-a-number cases in full_page(). JSON has no token for such a value, so the writer
// has to put null in its place.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The directory is a macro that the build must define for this file to compile. The tests compare
// what is read here as one whole string, so a single changed space or line ending in a golden file
// fails them.
std::string golden(const std::string& name) {
  const std::filesystem::path path =
      std::filesystem::path(TARVELIN_TEST_DATA_DIR) / "golden" / name;
  return testing::TempDir::read(path);
}

// The key and the link are neighbours of the same type, so swapping them compiles without a word;
// the order is message, key, link, severity. The texts are taken by value and moved into the
// result.
WarningOutput issue(std::string message, std::optional<std::string> key,
                    std::optional<std::string> link, Severity severity) {
  return WarningOutput{std::move(message), std::move(key), std::move(link), severity};
}

// Every field set, every section present except two AI providers and one n-gram map, with
// texts that need escaping, non-ASCII texts, whole-number and non-finite floats.
PageOutput full_page() {
  // author, og_description and twitter_image stay at their defaults, so the golden text also
  // covers unset fields lying between set ones. Any change to a value in this function needs the
  // same change in both full-page golden files.
  PageOutput page;
  page.url = "https://example.com/caf\xC3\xA9?q=1&x=<y>";
  page.base_domain = "https://example.com/";
  page.encoding = "utf-8";
  // Tab, quote, backslash, newline, 0x01 and 0x1f must be escaped inside a JSON string; 0x7f lies
  // above the control range and need not be. The space after \x7f also ends the hex escape: a
  // letter from a to f there would be read as part of it.
  page.title = "Tab\there \"quoted\" back\\slash\nline \x01\x1f\x7f end";
  page.description = "Bell\b feed\f return\r slash/ \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80";
  page.hostname = "example.com";
  page.sitename = "Example";
  page.date = "2024-05-01";
  page.og_title = "OG title";
  page.og_image = "https://example.com/og.png";
  page.twitter_title = "Twitter title";
  page.twitter_description = "Twitter description";
  // The three entries cover a key with a link, neither of them, and a key alone, so both optional
  // members appear filled and unset.
  page.warnings = {
      issue("Title is too long (72 characters)", "meta.title_too_long",
            "https://help.example.com/meta", Severity::kMedium),
      issue("Certificate check failed: timeout", std::nullopt, std::nullopt, Severity::kMedium),
      issue("Inline event handler found", "security.inline_event_handler", std::nullopt,
            Severity::kCritical),
  };
  page.internal_links = {"https://example.com/a", "https://example.com/b"};
  page.external_links = {"https://other.example.org/"};
  page.total_word_count = 1234;
  page.content_hash = "da39a3ee5e6b4b0d3255bfef95601890afd80709";
  // "h3" has an empty list, which is a different case from a heading level that is missing from
  // the map.
  page.headings = TextListMap{{"h1", {"Welcome"}}, {"h2", {"First", "Second"}}, {"h3", {}}};
  page.additional_info = TextListMap{};
  page.ttfb_millis = 0;
  page.total_load_time_millis = 1534;
  page.stylesheets = {"https://example.com/site.css"};
  page.scripts = {"https://cdn.example.net/app.js"};
  page.images = {"https://example.com/hero.webp", "https://example.com/logo.svg"};
  // The values take in a zero, a whole number, a fraction and NaN, which covers the ways a double
  // can be spelled. Each metric carries its name a second time, so the map key and the member have
  // to be kept equal by hand.
  page.web_vitals_metrics = {
      {"Largest Contentful Paint",
       WebVitalMetric{
           "Largest Contentful Paint",
           0.0,
           VitalRating::kGood,
           {issue("No critical CSS", "web_vitals.no_critical_css", std::nullopt, Severity::kLow)}}},
      {"Total Blocking Time",
       WebVitalMetric{"Total Blocking Time", 85.0, VitalRating::kNeedsImprovement, {}}},
      {"First Contentful Paint",
       WebVitalMetric{"First Contentful Paint", 1234.5, VitalRating::kPoor, {}}},
      {"Cumulative Layout Shift",
       WebVitalMetric{"Cumulative Layout Shift", kNaN, VitalRating::kPoor, {}}},
  };
  page.web_vitals_score = kNaN;
  page.web_vitals_recommendations = {"Inline critical CSS", "Defer scripts"};

  CssAnalysis css;
  // Between them the two entries show each optional member once filled and once unset: the first
  // has a link and a media text but no size, the second only the 2048.
  css.stylesheets = {
      StylesheetInfo{"https://example.com/site.css", "screen", false, std::nullopt, {}},
      StylesheetInfo{std::nullopt,
                     std::nullopt,
                     true,
                     2048,
                     {issue("Large inline stylesheet", "css.large_inline_stylesheet", std::nullopt,
                            Severity::kLow)}},
  };
  css.inline_styles_count = 3;
  css.unique_colors = {"#fff", "#FFFFFF", "rgb(0, 0, 0)"};
  css.used_units = {"12px", "1.5em"};
  css.vendor_prefixes = {"-webkit-"};
  css.media_queries = {"screen"};
  css.important_declarations = {
      issue("!important used", "css.important_usage", std::nullopt, Severity::kLow)};
  css.performance_issues = {
      issue("Render-blocking stylesheet", "css.render_blocking", std::nullopt, Severity::kLow)};
  page.css_analysis = css;

  StructuredDataAnalysis data;
  // The properties hold a string, an object, an array, a boolean and an empty object. In
  // "ratings", nlohmann keeps 1 as an integer and 2.0 as a floating-point number, so the two can
  // be told apart when written.
  data.json_ld_items = {JsonLdItem{
      "Product",
      {{"name", JsonValue(nlohmann::json("Widget \xE2\x84\xA2"))},
       {"offers", JsonValue(nlohmann::json{{"priceCurrency", "EUR"}, {"price", 9.5}})},
       {"ratings", JsonValue(nlohmann::json::array({1, 2.0, -3, nullptr}))},
       {"available", JsonValue(nlohmann::json(true))},
       {"empty", JsonValue(nlohmann::json::object())}},
      {issue("Missing recommended property brand", "structured_data.missing_recommended_property",
             std::nullopt, Severity::kLow)}}};
  // "Hall" is an item inside the "Event" item, which makes the writer call on itself for the
  // nested_items member.
  data.microdata_items = {MicrodataItem{{{"name", "Event"}, {"startDate", "2024-06-01"}},
                                        {MicrodataItem{{{"name", "Hall"}}, {}, {}}},
                                        {}}};
  data.rdfa_items = {RdfaItem{{{"name", "Person"}}, {}}};
  page.structured_data_analysis = data;

  JavaScriptAnalysis scripts;
  scripts.scripts = {
      ScriptInfo{"https://cdn.example.net/app.js", true, false, "sha384-abc", "anonymous"},
      ScriptInfo{std::nullopt, false, false, std::nullopt, std::nullopt},
  };
  scripts.third_party_domains = {"cdn.example.net"};
  page.javascript_analysis = scripts;

  // The two providers left unset are deepseek_analysis and gemini_analysis. The entries here cover
  // a list that holds an empty text and, for openai_analysis, a list with nothing in it.
  page.anthropic_analysis = AiAnalysis{{"Shorten the title", ""}, "1. Shorten the title\n2."};
  page.openai_analysis = AiAnalysis{{}, "{}"};

  AccessibilityResult accessibility;
  // The column 4294967295 is the largest 32-bit unsigned value; passed through a signed 32-bit
  // type it would come out as -1.
  accessibility.violations = {
      AccessibilityViolation{"acc.missing_alt_text", "WCAG 1.1.1", std::nullopt,
                             "<img src=\"a.png\">", std::nullopt, "Image is missing alt text"},
      AccessibilityViolation{"acc.missing_lang", "WCAG 3.1.1", "https://help.example.com/lang",
                             "<html>", ViolationLocation{1, 4294967295u, "/html"},
                             "Document language is missing"},
  };
  accessibility.score = 90.0;
  page.accessibility_analysis = accessibility;

  page.link_analysis = std::vector<LinkInfo>{
      LinkInfo{"https://example.com/a", "About us", true, false},
      LinkInfo{"https://example.com/report.pdf", " Report\n", true, true},
  };
  page.ssl_expiration_date = "2025-01-31T12:00:00Z";
  page.ssl_issuer_name = "Example CA";
  // The three n-gram members show three states: ngrams_1 has entries, ngrams_2 is present but
  // empty, and ngrams_3 stays unset.
  page.ngrams_1 = NgramCounts{{"caf\xC3\xA9", 3}, {"widget", 4294967295u}};
  page.ngrams_2 = NgramCounts{};
  page.redirected_to = "https://example.com/new";
  return page;
}

// The 45 members in declaration order.
const std::vector<std::string>& member_order() {
  // Both indented tests compare with this list, the default page included, so a member must be
  // written even when it has no value. A member added to the page result needs its name here, at
  // the place where it is written.
  static const std::vector<std::string> names = {"url",
                                                 "base_domain",
                                                 "encoding",
                                                 "title",
                                                 "description",
                                                 "author",
                                                 "hostname",
                                                 "sitename",
                                                 "date",
                                                 "og_title",
                                                 "og_description",
                                                 "og_image",
                                                 "twitter_title",
                                                 "twitter_description",
                                                 "twitter_image",
                                                 "warnings",
                                                 "internal_links",
                                                 "external_links",
                                                 "total_word_count",
                                                 "content_hash",
                                                 "headings",
                                                 "additional_info",
                                                 "ttfb_millis",
                                                 "total_load_time_millis",
                                                 "stylesheets",
                                                 "scripts",
                                                 "images",
                                                 "web_vitals_metrics",
                                                 "web_vitals_score",
                                                 "web_vitals_recommendations",
                                                 "css_analysis",
                                                 "structured_data_analysis",
                                                 "javascript_analysis",
                                                 "anthropic_analysis",
                                                 "deepseek_analysis",
                                                 "openai_analysis",
                                                 "gemini_analysis",
                                                 "accessibility_analysis",
                                                 "link_analysis",
                                                 "ssl_expiration_date",
                                                 "ssl_issuer_name",
                                                 "ngrams_1",
                                                 "ngrams_2",
                                                 "ngrams_3",
                                                 "redirected_to"};
  return names;
}

// The top-level member names of an indented page text, in the order written.
std::vector<std::string> top_level_names(const std::string& text) {
  std::vector<std::string> names;
  // Only a top-level name follows a newline and exactly two spaces: deeper lines have more spaces
  // before the quote, and a newline inside a text is escaped, so it cannot match. In {, newline,
  // two spaces, "url" the match is at 1, the name starts at 1 + 4 = 5, the closing quote is at 8,
  // and 3 characters are taken. Compact text has no such lines and gives an empty list.
  std::size_t at = 0;
  while ((at = text.find("\n  \"", at)) != std::string::npos) {
    at += 4;
    names.push_back(text.substr(at, text.find('"', at) - at));
  }
  return names;
}

TEST(PageOutputJson, FullPageIndentedMatchesGolden) {
  const std::string text = page_output_to_pretty_json(full_page());
  EXPECT_EQ(text, golden("page_output_full.json"));
  // The golden file already fixes the order; this second check names the member that moved when
  // the long texts differ.
  EXPECT_THAT(top_level_names(text), ElementsAreArray(member_order()));
}

TEST(PageOutputJson, FullPageStoredMatchesGolden) {
  const JsonReadResult<std::string> stored = page_output_stored_json(full_page());
  // Writing the stored form can fail, so the test must stop here before the text is taken out of
  // the result.
  ASSERT_TRUE(stored.ok()) << stored.error().display();
  EXPECT_EQ(*stored, golden("page_output_full_stored.json"));
}

TEST(PageOutputJson, DefaultPageIndentedMatchesGolden) {
  const std::string text = page_output_to_pretty_json(PageOutput{});
  EXPECT_EQ(text, golden("page_output_empty.json"));
  EXPECT_THAT(top_level_names(text), ElementsAreArray(member_order()));
}

TEST(PageOutputJson, DefaultPageStoredMatchesGolden) {
  const JsonReadResult<std::string> stored = page_output_stored_json(PageOutput{});
  ASSERT_TRUE(stored.ok()) << stored.error().display();
  EXPECT_EQ(*stored, golden("page_output_empty_stored.json"));
}

// Values that are not finite become null in their place and nowhere else.
TEST(PageOutputJson, InfiniteScoresAreNull) {
  PageOutput page;
  page.web_vitals_score = std::numeric_limits<double>::infinity();
  // emplace() makes the section with an empty violations list, and only its score is then set.
  page.accessibility_analysis.emplace().score = -std::numeric_limits<double>::infinity();
  const std::string text = page_output_to_pretty_json(page);
  EXPECT_THAT(text, HasSubstr("\"web_vitals_score\": null,"));
  // The empty list stays on one line, and null is followed by the closing brace, so the score is
  // the last member of its object.
  EXPECT_THAT(text, HasSubstr("\"violations\": [],\n    \"score\": null\n  },"));
}

// Builds from the inside out: each round puts the item so far into a new outer one. A depth of 3
// wraps twice and gives three items; a depth of 1 or less gives a single item with nothing nested.
MicrodataItem nested_microdata(int depth) {
  MicrodataItem item;
  for (int i = 1; i < depth; ++i) {
    MicrodataItem outer;
    outer.nested_items.push_back(std::move(item));
    item = std::move(outer);
  }
  return item;
}

// Each microdata item adds an object and its nested_items array. The page object, the section,
// the items array and the last item's two empty members bring the total to 2 * items + 3.
TEST(PageOutputJson, StoredFormStopsAtTheNestingLimit) {
  PageOutput page;
  // 62 items nest 2 * 62 + 3 = 127 levels deep, which is still accepted. The 63 below make 129,
  // which is refused, so the limit lies between the two.
  page.structured_data_analysis = StructuredDataAnalysis{{}, {nested_microdata(62)}, {}};
  EXPECT_TRUE(page_output_stored_json(page).ok());

  page.structured_data_analysis = StructuredDataAnalysis{{}, {nested_microdata(63)}, {}};
  const std::string indented = page_output_to_pretty_json(page);
  // The indented writer has no such limit: the innermost item, with its empty list, is still
  // reached.
  EXPECT_THAT(indented, HasSubstr("\"nested_items\": []"));
  const JsonReadResult<std::string> stored = page_output_stored_json(page);
  ASSERT_FALSE(stored.ok());
  EXPECT_EQ(stored.error().kind(), JsonReadError::Kind::kRecursionLimit);
}

// A JSON-LD value nested beyond the reading limit is still written indented.
TEST(PageOutputJson, DeepJsonLdValueIsWrittenButNotStored) {
  // A default nlohmann value is null, so the innermost value has to be made an array. The 300
  // rounds below then give 301 arrays, one inside the other.
  nlohmann::json deep = nlohmann::json::array();
  for (int i = 0; i < 300; ++i) {
    nlohmann::json outer = nlohmann::json::array();
    outer.push_back(std::move(deep));
    deep = std::move(outer);
  }
  JsonLdItem item;
  item.schema_type = "Thing";
  item.properties.emplace("deep", JsonValue(std::move(deep)));
  PageOutput page;
  page.structured_data_analysis.emplace();
  page.structured_data_analysis->json_ld_items.push_back(std::move(item));
  const std::string text = page_output_to_pretty_json(page);
  EXPECT_THAT(text, HasSubstr("\"deep\": [\n"));
  // Only the stored form reports the depth; the same page has just been written indented without
  // an error.
  EXPECT_EQ(page_output_stored_json(page).error().kind(), JsonReadError::Kind::kRecursionLimit);
}

}  // namespace
}  // namespace tarvelin
