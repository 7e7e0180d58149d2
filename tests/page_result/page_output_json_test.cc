// The page result written indented and stored, byte for byte against golden files.
#include "quarnel/page_result/page_output_json.h"

#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/json/json_text_reader.h"
#include "support/page_output_members.h"
#include "support/temp_dir.h"

namespace tarvelin {
namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// JSON has no literal for NaN, so a page holding it shows how the writers replace it.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::string golden(const std::string& name) {
  const std::filesystem::path path =
      std::filesystem::path(TARVELIN_TEST_DATA_DIR) / "golden" / name;
  return testing::TempDir::read(path);
}

// The key and the link have the same type, so swapping them still compiles; the key comes first.
WarningOutput issue(std::string message, std::optional<std::string> key,
                    std::optional<std::string> link, Severity severity) {
  return WarningOutput{std::move(message), std::move(key), std::move(link), severity};
}

// Every field set, every section present except two AI providers and one n-gram map, with
// texts that need escaping, non-ASCII texts, whole-number and non-finite floats.
PageOutput full_page() {
  PageOutput page;
  page.url = "https://example.com/caf\xC3\xA9?q=1&x=<y>";
  page.base_domain = "https://example.com/";
  page.encoding = "utf-8";
  // The space after \x7f ends the hex escape. Without it the "e" of "end" would be read as another
  // hex digit and the literal would change.
  page.metadata.title = "Tab\there \"quoted\" back\\slash\nline \x01\x1f\x7f end";
  page.metadata.description =
      "Bell\b feed\f return\r slash/ \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80";
  page.metadata.hostname = "example.com";
  page.metadata.sitename = "Example";
  page.metadata.date = "2024-05-01";
  page.metadata.og_title = "OG title";
  page.metadata.og_image = "https://example.com/og.png";
  page.metadata.twitter_title = "Twitter title";
  page.metadata.twitter_description = "Twitter description";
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
  // The h3 entry has an empty list, which is a different case from a heading level that is absent
  // from the map.
  page.headings = TextListMap{{"h1", {"Welcome"}}, {"h2", {"First", "Second"}}, {"h3", {}}};
  // Set but empty, so the section is present without entries; an unset optional would be another
  // case.
  page.additional_info = TextListMap{};
  page.ttfb_millis = 0;
  page.total_load_time_millis = 1534;
  page.stylesheets = {"https://example.com/site.css"};
  page.scripts = {"https://cdn.example.net/app.js"};
  page.images = {"https://example.com/hero.webp", "https://example.com/logo.svg"};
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
  // A braced list whose elements are all pairs starting with a string becomes an object in
  // nlohmann's type, which is how the offers value is made. The ratings value calls array() to be
  // explicit, and mixes the integer 1 with the float 2.0, which the library stores as different
  // number kinds.
  data.json_ld_items = {JsonLdItem{
      "Product",
      {{"name", JsonValue(nlohmann::json("Widget \xE2\x84\xA2"))},
       {"offers", JsonValue(nlohmann::json{{"priceCurrency", "EUR"}, {"price", 9.5}})},
       {"ratings", JsonValue(nlohmann::json::array({1, 2.0, -3, nullptr}))},
       {"available", JsonValue(nlohmann::json(true))},
       {"empty", JsonValue(nlohmann::json::object())}},
      {issue("Missing recommended property brand", "structured_data.missing_recommended_property",
             std::nullopt, Severity::kLow)}}};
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

  page.anthropic_analysis = AiAnalysis{{"Shorten the title", ""}, "1. Shorten the title\n2."};
  page.openai_analysis = AiAnalysis{{}, "{}"};

  AccessibilityResult accessibility;
  accessibility.violations = {
      AccessibilityViolation{"acc.missing_alt_text", "WCAG 1.1.1", nullptr, "<img src=\"a.png\">",
                             nullptr, "Image is missing alt text"},
      AccessibilityViolation{
          "acc.missing_lang", "WCAG 3.1.1",
          std::make_shared<const std::string>("https://help.example.com/lang"), "<html>",
          std::make_shared<const ViolationLocation>(ViolationLocation{1, 4294967295u, "/html"}),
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
  // The three n-gram members cover three states: ngrams_1 has entries, one of them at the 32-bit
  // maximum 4294967295, ngrams_2 is set but empty, and ngrams_3 stays unset.
  page.ngrams_1 = NgramCounts{{"caf\xC3\xA9", 3}, {"widget", 4294967295u}};
  page.ngrams_2 = NgramCounts{};
  page.redirected_to = "https://example.com/new";
  return page;
}

// The top-level member names of an indented page text, in the order written.
std::vector<std::string> top_level_names(const std::string& text) {
  std::vector<std::string> names;
  std::size_t at = 0;
  // Relies on the two-space indent: a nested member has at least four spaces after the line break,
  // so its quote is not where the pattern needs it. Line breaks inside texts are escaped and
  // cannot match either.
  while ((at = text.find("\n  \"", at)) != std::string::npos) {
    // Steps over the four characters of the pattern: the line break, two spaces and the opening
    // quote. For a text starting with {, a line break and "url" indented by two, the match is at
    // 1, the name starts at 5, and the next quote ends it.
    at += 4;
    names.push_back(text.substr(at, text.find('"', at) - at));
  }
  return names;
}

TEST(PageOutputJson, FullPageIndentedMatchesGolden) {
  const std::string text = page_output_to_pretty_json(full_page());
  EXPECT_EQ(text, golden("page_output_full.json"));
  // The order is also held against a separate list, so replacing the golden file after an
  // accidental reordering would not be enough to make this test pass.
  EXPECT_THAT(top_level_names(text), ElementsAreArray(page_output_member_order()));
}

TEST(PageOutputJson, FullPageStoredMatchesGolden) {
  const JsonReadResult<std::string> stored = page_output_stored_json(full_page());
  // The assertion has to stop the test here, because the next line dereferences the result, which
  // holds a text only on success.
  ASSERT_TRUE(stored.ok()) << stored.error().display();
  EXPECT_EQ(*stored, golden("page_output_full_stored.json"));
}

TEST(PageOutputJson, DefaultPageIndentedMatchesGolden) {
  const std::string text = page_output_to_pretty_json(PageOutput{});
  EXPECT_EQ(text, golden("page_output_empty.json"));
  // The same list applies to the full and the default page, so an unset section still has its name
  // written; members are not dropped for being empty.
  EXPECT_THAT(top_level_names(text), ElementsAreArray(page_output_member_order()));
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
  // emplace() creates the section with its defaults, so only the score differs from an empty
  // result.
  page.accessibility_analysis.emplace().score = -std::numeric_limits<double>::infinity();
  const std::string text = page_output_to_pretty_json(page);
  EXPECT_THAT(text, HasSubstr("\"web_vitals_score\": null,"));
  // Matching the neighbouring text as well shows that the null stands where the score belongs,
  // that the empty violations list before it is untouched and that the section closes normally.
  EXPECT_THAT(text, HasSubstr("\"violations\": [],\n    \"score\": null\n  },"));
}

// Builds a chain from the innermost item outwards, wrapping the previous item on each pass. The
// depth counts every item including the innermost: for 3 the loop runs twice and gives outer,
// middle and inner. A depth of 1 or less gives a single item.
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
  // By the formula above, 62 items reach 2 * 62 + 3 = 127 levels and are accepted, while 63 items
  // reach 129 and are refused. Each item adds two levels, so this chain cannot land on 128 itself.
  page.structured_data_analysis = StructuredDataAnalysis{{}, {nested_microdata(62)}, {}};
  EXPECT_TRUE(page_output_stored_json(page).ok());

  page.structured_data_analysis = StructuredDataAnalysis{{}, {nested_microdata(63)}, {}};
  const std::string indented = page_output_to_pretty_json(page);
  // Only the innermost item has no nested items, so finding an empty list shows that the indented
  // writer got to the bottom of the chain that the stored form refuses.
  EXPECT_THAT(indented, HasSubstr("\"nested_items\": []"));
  const JsonReadResult<std::string> stored = page_output_stored_json(page);
  ASSERT_FALSE(stored.ok());
  EXPECT_EQ(stored.error().kind(), JsonReadError::Kind::kRecursionLimit);
}

// A JSON-LD value nested beyond the reading limit is still written indented.
TEST(PageOutputJson, DeepJsonLdValueIsWrittenButNotStored) {
  nlohmann::json deep = nlohmann::json::array();
  // Wraps an empty array 300 times, giving 301 nested arrays. Moving the value at each step avoids
  // copying the whole chain again on every pass.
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
  EXPECT_EQ(page_output_stored_json(page).error().kind(), JsonReadError::Kind::kRecursionLimit);
}

// The stored text as it used to be made: the indented text read back into a generic value by
// the project's reader or by nlohmann's parser (as the crawl did), then written compactly.
std::string stored_through_reader(const PageOutput& page) {
  JsonReadResult<nlohmann::json> value = parse_json_value(page_output_to_pretty_json(page));
  // A fatal assertion cannot be used in a function that returns a value. The failure is recorded
  // here, and the empty string returned next keeps a failed result from being dereferenced.
  EXPECT_TRUE(value.ok()) << value.error().display();
  return value.ok() ? stored_json_text(*value) : std::string();
}

// nlohmann's parser has no nesting limit by default, so this route also works for pages that the
// project's reader refuses. Its default object type is an ordered map, which sorts names by their
// bytes and keeps the last value of a repeated name. Malformed text throws and so fails the test.
std::string stored_through_nlohmann(const PageOutput& page) {
  return stored_json_text(nlohmann::json::parse(page_output_to_pretty_json(page)));
}

// Texts from pieces that exercise escaping, ordering and repair: quotes, reverse solidi,
// control characters, multi-byte characters, and ill-formed UTF-8 that becomes U+FFFD (so
// that distinct names can meet as one).
class PageGenerator {
 public:
  // The seed alone decides the page within one build. Between standard libraries the same seed may
  // give other pages, since the standard fixes the output of the engine but not that of the
  // distribution.
  explicit PageGenerator(unsigned seed) : random_(seed) {}

  std::string text(std::size_t max_pieces = 4) {
    // The NUL piece is built with a count because the literal "\0" would convert to an empty
    // string. The ill-formed pieces include bytes that never occur in UTF-8, sequences cut short
    // and an encoded surrogate; concatenation can put them next to each other or next to valid
    // characters.
    static const std::vector<std::string> pieces = {"a",
                                                    "b",
                                                    "Z",
                                                    "_",
                                                    " ",
                                                    "\"",
                                                    "\\",
                                                    "/",
                                                    std::string(1, '\0'),
                                                    "\x01",
                                                    "\x1f",
                                                    "\t",
                                                    "\n",
                                                    "\x7f",
                                                    "\xC3\xA9",
                                                    "\xE4\xB8\xAD",
                                                    "\xF0\x9F\x98\x80",
                                                    "\xFF",
                                                    "\xFE",
                                                    "\xC3",
                                                    "\xF0\x9F\x98",
                                                    "\xED\xA0\x80",
                                                    "name",
                                                    "h1"};
    std::string out;
    // The upper bound is inclusive, hence the + 1: text(2) joins zero, one or two pieces, so empty
    // texts and empty names occur too.
    const std::size_t count = pick(max_pieces + 1);
    for (std::size_t i = 0; i < count; ++i) out += pieces[pick(pieces.size())];
    return out;
  }

  double number() {
    // The extremes are the smallest subnormal, 5e-324, the smallest normal and the largest finite
    // double. Results are compared as text, so a digit lost in one route but not the other would
    // show.
    static const std::vector<double> values = {0.0,
                                               -0.0,
                                               85.0,
                                               1234.5,
                                               0.1,
                                               1e21,
                                               1.5e-7,
                                               1e-5,
                                               5e-324,
                                               2.2250738585072014e-308,
                                               1.7976931348623157e308,
                                               -42.25,
                                               std::numeric_limits<double>::quiet_NaN(),
                                               std::numeric_limits<double>::infinity(),
                                               -std::numeric_limits<double>::infinity()};
    return values[pick(values.size())];
  }

  std::vector<std::string> texts() {
    std::vector<std::string> out(pick(4));
    for (std::string& value : out) value = text();
    return out;
  }

  std::optional<std::string> maybe_text() {
    // One draw in three leaves the value unset. A set value may still be empty, so both states
    // turn up.
    if (pick(3) == 0) return std::nullopt;
    return text();
  }

  std::vector<WarningOutput> issues() {
    std::vector<WarningOutput> out;
    // The count is drawn once, in the loop's initialiser; drawing it in the condition would pick a
    // new bound on each pass. The result has at most two issues.
    for (std::size_t n = pick(3); n > 0; --n) {
      out.push_back(issue(text(), maybe_text(), maybe_text(), Severity::kLow));
    }
    return out;
  }

  // Names short enough that repairs collide often.
  TextListMap text_lists() {
    TextListMap out;
    // A repeated name overwrites its earlier list, so the map can end up with fewer entries than
    // were drawn.
    for (std::size_t n = pick(6); n > 0; --n) out[text(2)] = texts();
    return out;
  }

  nlohmann::json json_value(int depth) {
    // Arrays and objects are cases 6 and 7, which can be drawn only while depth is above zero, and
    // this ends the recursion. Starting from 3, containers can appear at depths 3, 2 and 1, and at
    // 0 only scalars remain.
    switch (pick(depth > 0 ? 8 : 6)) {
      case 0:
        return nullptr;
      case 1:
        return pick(2) == 0;
      case 2:
        // The cast comes before the minus sign because pick() returns an unsigned value, whose
        // negation would wrap round. The result lies between -1000 and -1.
        return -static_cast<std::int64_t>(pick(1000)) - 1;
      case 3:
        // These values are above the signed 64-bit range and too large for a double to hold
        // exactly, so they stay intact only if each route treats them as unsigned integers.
        return std::numeric_limits<std::uint64_t>::max() - pick(3);
      case 4:
        return number();
      case 5:
        return text();
      case 6: {
        nlohmann::json array = nlohmann::json::array();
        for (std::size_t n = pick(4); n > 0; --n) array.push_back(json_value(depth - 1));
        return array;
      }
      default: {
        nlohmann::json object = nlohmann::json::object();
        for (std::size_t n = pick(5); n > 0; --n) object[text(2)] = json_value(depth - 1);
        return object;
      }
    }
  }

  // Items sit at depths 3, 2, 1 and 0 with at most two children each, so a call with 3 makes at
  // most 1 + 2 + 4 + 8 = 15 items. Four items in a chain take 2 * 4 + 3 = 11 levels, far below the
  // nesting limit that the checked form enforces.
  MicrodataItem microdata(int depth) {
    MicrodataItem item;
    for (std::size_t n = pick(4); n > 0; --n) item.properties[text(2)] = text();
    if (depth > 0) {
      for (std::size_t n = pick(3); n > 0; --n) item.nested_items.push_back(microdata(depth - 1));
    }
    item.issues = issues();
    return item;
  }

  PageOutput page() {
    PageOutput page;
    page.url = text();
    page.base_domain = text();
    page.encoding = text();
    page.metadata.title = maybe_text();
    page.metadata.description = maybe_text();
    page.metadata.og_image = maybe_text();
    page.warnings = issues();
    page.internal_links = texts();
    // Takes either end of the unsigned 64-bit range, as a signed or floating-point conversion in
    // one route would show at the upper end.
    page.total_word_count = pick(2) == 0 ? 0 : std::numeric_limits<std::uint64_t>::max();
    page.headings = text_lists();
    if (pick(2) == 0) page.additional_info = text_lists();
    page.ttfb_millis = pick(100);
    for (std::size_t n = pick(4); n > 0; --n) {
      // Drawn once and used twice, so the key and the name inside the metric agree.
      const std::string name = text(2);
      page.web_vitals_metrics[name] = WebVitalMetric{name, number(), VitalRating::kPoor, issues()};
    }
    page.web_vitals_score = number();
    page.web_vitals_recommendations = texts();
    CssAnalysis css;
    css.stylesheets = {StylesheetInfo{maybe_text(), maybe_text(), true, pick(5000), issues()}};
    for (std::size_t n = pick(4); n > 0; --n) css.unique_colors.insert(text());
    css.performance_issues = issues();
    page.css_analysis = css;
    StructuredDataAnalysis data;
    JsonLdItem item;
    item.schema_type = text();
    for (std::size_t n = pick(5); n > 0; --n) {
      item.properties.emplace(text(2), JsonValue(json_value(3)));
    }
    data.json_ld_items.push_back(std::move(item));
    data.microdata_items.push_back(microdata(3));
    data.rdfa_items.push_back(RdfaItem{{{text(2), text()}, {text(2), text()}}, issues()});
    page.structured_data_analysis = std::move(data);
    page.javascript_analysis = JavaScriptAnalysis{
        {ScriptInfo{maybe_text(), true, false, maybe_text(), maybe_text()}}, {text(), text()}};
    page.gemini_analysis = AiAnalysis{texts(), text()};
    AccessibilityResult accessibility;
    const std::string key = text();
    const std::string guideline = text();
    // Kept in a variable because it is both tested and read below; two separate draws could
    // disagree about whether a link is set.
    const std::optional<std::string> link = maybe_text();
    accessibility.violations = {AccessibilityViolation{
        key, guideline, link ? std::make_shared<const std::string>(*link) : nullptr, text(),
        std::make_shared<const ViolationLocation>(ViolationLocation{1, 2, text()}), text()}};
    accessibility.score = number();
    page.accessibility_analysis = accessibility;
    page.link_analysis = std::vector<LinkInfo>{LinkInfo{text(), text(), true, false}};
    // Collecting the counts in a map first means each n-gram is appended once and in byte order.
    // Names that differ only in ill-formed bytes are still separate here and become equal only
    // when written.
    std::map<std::string, std::uint32_t> ngrams;
    for (std::size_t n = pick(6); n > 0; --n) ngrams[text(2)] = static_cast<std::uint32_t>(pick(9));
    // Set even when no n-gram was drawn, so an empty map is among the generated cases.
    page.ngrams_2.emplace();
    for (const auto& [ngram, count] : ngrams) page.ngrams_2->append(ngram, count);
    page.redirected_to = maybe_text();
    return page;
  }

 private:
  // Returns a value from 0 to bound - 1, so pick(4) gives 0 to 3. The bound must be at least 1:
  // for zero the subtraction would wrap to the largest size and the result could be any index.
  std::size_t pick(std::size_t bound) {
    return std::uniform_int_distribution<std::size_t>(0, bound - 1)(random_);
  }

  // Every draw advances this state, so adding, removing or reordering a draw changes everything
  // generated after it for every seed.
  std::mt19937 random_;
};

struct StoredCase {
  // Becomes part of the test's name, for which GoogleTest requires unique values made of letters,
  // digits and underscores.
  std::string name;
  PageOutput page;
};

std::vector<StoredCase> stored_cases() {
  std::vector<StoredCase> cases = {{"Full", full_page()}, {"Default", PageOutput{}}};
  // With the two fixed pages this makes 42 cases. The seed is part of the name, so a failure in
  // Generated7 can be rebuilt with PageGenerator(7).page().
  for (unsigned seed = 1; seed <= 40; ++seed) {
    cases.push_back({"Generated" + std::to_string(seed), PageGenerator(seed).page()});
  }
  return cases;
}

class StoredPageOutput : public ::testing::TestWithParam<StoredCase> {};

// Written straight from the record, the stored text is what reading the indented one back
// gave, with either reader.
TEST_P(StoredPageOutput, MatchesTheTextReadBack) {
  const PageOutput& page = GetParam().page;
  const std::string expected = stored_through_reader(page);
  EXPECT_EQ(page_output_stored_text(page), expected);
  EXPECT_EQ(page_output_stored_text(page), stored_through_nlohmann(page));
  const JsonReadResult<std::string> stored = page_output_stored_json(page);
  // Holds only while each case stays within the nesting limit, so a deeper generated page would
  // need the separate treatment that the deep records get below.
  ASSERT_TRUE(stored.ok()) << stored.error().display();
  EXPECT_EQ(*stored, expected);

  // Written while releasing the record's growing members: the same text, and the record keeps
  // what the crawl reads after storing it.
  PageOutput consumed = page;
  // Takes a copy because writing this way empties parts of the record, while the original is still
  // needed for the comparisons that follow.
  EXPECT_EQ(page_output_stored_text_releasing(consumed), expected);
  EXPECT_EQ(consumed.url, page.url);
  EXPECT_EQ(consumed.redirected_to, page.redirected_to);
  EXPECT_EQ(consumed.internal_links, page.internal_links);
  EXPECT_EQ(consumed.external_links, page.external_links);
  EXPECT_TRUE(consumed.warnings.empty());
  EXPECT_FALSE(consumed.link_analysis);
  EXPECT_FALSE(consumed.accessibility_analysis);
  EXPECT_FALSE(consumed.ngrams_3);

  // Room reserved up front changes nothing in the text.
  PageOutput roomy = page;
  // Needs a fresh copy, since the previous one has already lost its members. The second argument
  // is 1048576.
  EXPECT_EQ(page_output_stored_text_releasing(roomy, std::size_t{1} << 20), expected);
}

// The cases are built when GoogleTest registers the suite, before any test runs, so all pages are
// made even if a filter picks one. These tests run under Pages/StoredPageOutput, apart from the
// plain StoredPageOutput tests below.
INSTANTIATE_TEST_SUITE_P(Pages, StoredPageOutput, ::testing::ValuesIn(stored_cases()),
                         [](const auto& info) { return info.param.name; });

// Names that need escaping sort by their characters, not by their escapes; names that ill-formed
// UTF-8 makes equal keep the last value, at every depth.
TEST(StoredPageOutput, SortsByCharactersAndKeepsTheLastOfEqualNames) {
  PageOutput page;
  // A line feed is 0x0A and sorts before the exclamation mark, 0x21, but its escape starts with a
  // reverse solidus, 0x5C, which would sort after it. The order of the first two names therefore
  // tells the two ways of sorting apart.
  page.headings = TextListMap{{"a!", {"bang"}}, {"a\n", {"line"}}, {"\xC3\xA9", {}}, {"z", {}}};
  page.ngrams_1 = NgramCounts{{"\xFE", 1}, {"\xFF", 2}, {"\xEF\xBF\xBD", 3}};
  JsonLdItem item;
  item.properties.emplace("x", JsonValue(nlohmann::json{{"\xFF", 1}, {"\xFE", 2}, {"b", 3}}));
  page.structured_data_analysis.emplace().json_ld_items.push_back(std::move(item));
  const std::string stored = page_output_stored_text(page);
  EXPECT_EQ(stored, stored_through_reader(page));
  // In the raw literal \n is a reverse solidus and an n, as the escape appears in the stored text,
  // not a line break.
  EXPECT_THAT(stored, HasSubstr(R"("headings":{"a\n":["line"],"a!":["bang"],"z":[],)"
                                "\"\xC3\xA9\":[]}"));
  // All three names are written as U+FFFD. The last one is decided by the order of the original
  // bytes, EF, FE, FF, so the value of \xFF, which is 2, stays, although 3 comes last in the
  // initialiser.
  EXPECT_THAT(stored, HasSubstr("\"ngrams_1\":{\"\xEF\xBF\xBD\":2}"));
  // The same rule inside a JSON-LD value: \xFF follows \xFE in byte order, so its value 1 stays
  // even though it was listed first.
  EXPECT_THAT(stored, HasSubstr("\"x\":{\"b\":3,\"\xEF\xBF\xBD\":1}"));
}

// Beyond the reader's depth the crawl's form is still written, as nlohmann's parser read it,
// and the checked form fails exactly as reading the indented text back does.
TEST(StoredPageOutput, DeepRecordsMatchBothReaders) {
  // The depths lie on both sides of the limit: 62 items make 127 levels and can be read back,
  // while 63 and 80 make 129 and 163 and cannot.
  for (const int depth : {62, 63, 80}) {
    PageOutput page;
    page.structured_data_analysis = StructuredDataAnalysis{{}, {nested_microdata(depth)}, {}};
    // This form does no depth check, so it is compared at every depth with the parser that has no
    // limit.
    EXPECT_EQ(page_output_stored_text(page), stored_through_nlohmann(page)) << depth;
    const JsonReadResult<std::string> stored = page_output_stored_json(page);
    const JsonReadResult<nlohmann::json> read = parse_json_value(page_output_to_pretty_json(page));
    // Both results must agree before the branch, because it tests only one of them and then takes
    // the text or the error from both.
    ASSERT_EQ(stored.ok(), read.ok()) << depth;
    if (read.ok()) {
      EXPECT_EQ(*stored, stored_json_text(*read));
    } else {
      // Compares the whole displayed message, which is stricter than comparing the kind of error.
      EXPECT_EQ(stored.error().display(), read.error().display());
    }
  }
}

}  // namespace
}  // namespace tarvelin
