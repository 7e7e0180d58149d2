// The script, structured-data and CSS checks in the page analysis: which pages and categories
// run them, where their records land and how their issues join the page's.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/html/document.h"
#include "quarnel/analyzers/structured_data_analyzer.h"
#include "quarnel/page/page_analyzer.h"
#include "quarnel/page/page_output_assembly.h"
#include "support/offline_certificate.h"

namespace tarvelin {
namespace {

using Json = nlohmann::ordered_json;

PageAnalyzer analyze(std::string_view url, std::string_view html, CategoryFilter filter) {
  auto settings = std::make_shared<AnalyzerSettings>(AnalyzerSettings::defaults());
  settings->category_filter = filter;
  settings->disable_external_links = true;
  auto created = PageAnalyzer::create(url, "https://example.com", true, true, "utf-8", settings);
  EXPECT_TRUE(created.ok());
  PageAnalyzer analyzer = std::move(created).value();
  // Has to be replaced before the page is analysed, as the analysis runs to its end in the next
  // call.
  analyzer.check_certificate = offline_certificate_check;
  EXPECT_TRUE(analyze_page_content(analyzer, html, {}));
  return analyzer;
}

// Names come back in stored order because Json is ordered_json; with plain nlohmann::json they
// would be sorted by name, and the comparisons below could not check the order of the members.
std::vector<std::string> member_names(const Json& object) {
  std::vector<std::string> names;
  for (const auto& [name, value] : object.items()) names.push_back(name);
  return names;
}

// The category is the part of an issue's key before its first dot, or the whole key when it has
// none; an issue without a key counts as an empty category. Only neighbours are merged, so css,
// css, js, css gives css, js, css, and a category split by another shows up twice.
std::vector<std::string> categories_of(const std::vector<WarningOutput>& warnings) {
  std::vector<std::string> categories;
  for (const WarningOutput& issue : warnings) {
    const std::string key = issue.key.value_or("");
    const std::string category = key.substr(0, key.find('.'));
    if (categories.empty() || categories.back() != category) categories.push_back(category);
  }
  return categories;
}

// The two products have the same faults and the two paragraphs the same style, so that records
// kept per element can be told from messages merged per page.
constexpr const char* kPage = R"(<!doctype html><html><head>
<link rel="stylesheet" href="/site.css">
<script src="/app.js"></script>
<script type="application/ld+json">[{"@type": "Product"}, {"@type": "Product"}]</script>
</head><body><p style="color: red">Red</p><p style="color: red">Also red</p></body></html>)";

TEST(MarkupCheckSteps, HtmlPageGetsAllThreeSections) {
  const PageAnalyzer analyzer =
      analyze("https://example.com/p", kPage, CategoryFilter(AuditProfile::kFull));
  ASSERT_TRUE(analyzer.css_analysis);
  ASSERT_TRUE(analyzer.structured_data_analysis);
  ASSERT_TRUE(analyzer.javascript_analysis);
  EXPECT_EQ(analyzer.css_analysis->accessibility_issues.size(), 2u);
  EXPECT_EQ(analyzer.structured_data_analysis->json_ld_items.size(), 2u);
  // The external script, then the JSON-LD block.
  EXPECT_EQ(analyzer.javascript_analysis->scripts.size(), 2u);

  // Each message joins the page once, in the order css, structured data, js.
  const std::vector<std::string> categories = categories_of(analyzer.warnings);
  // Stops the test here when there are fewer than three, since the range built next would run past
  // the end.
  ASSERT_GE(categories.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(categories.begin(), categories.begin() + 3),
            (std::vector<std::string>{"css", "structured_data", "js"}));
  // Both products lack a name, so the message arises twice but may reach the page's warnings only
  // once.
  std::size_t missing_name = 0;
  for (const WarningOutput& issue : analyzer.warnings) {
    if (issue.message == "Missing required property 'name' for type 'Product'.") ++missing_name;
  }
  EXPECT_EQ(missing_name, 1u);

  const Json json = Json::parse(page_output_json(analyzer));
  EXPECT_EQ(member_names(json["css_analysis"]),
            (std::vector<std::string>{"stylesheets", "inline_styles_count", "unique_colors",
                                      "used_units", "vendor_prefixes", "media_queries",
                                      "important_declarations", "potential_duplicates",
                                      "accessibility_issues", "performance_issues"}));
  EXPECT_EQ(member_names(json["structured_data_analysis"]),
            (std::vector<std::string>{"json_ld_items", "microdata_items", "rdfa_items"}));
  EXPECT_EQ(member_names(json["javascript_analysis"]),
            (std::vector<std::string>{"scripts", "third_party_domains"}));
  // The script's address is stored as written in the markup, not resolved against the page's URL.
  EXPECT_EQ(json["javascript_analysis"]["scripts"][0]["url"], "/app.js");
  // Merging the messages on the page takes nothing from the records: the second product still
  // lists its own seven issues.
  EXPECT_EQ(json["structured_data_analysis"]["json_ld_items"][1]["issues"].size(), 7u);
}

// The markup items of a small page are bounded by the room its result has left for them when
// the check runs, before they are built; the same page checked on its own keeps them all.
TEST(MarkupCheckSteps, SmallPageBoundsItsMarkupItemsByItsRoom) {
  // Each level is an item and also a property of the level around it, with the long text in the
  // innermost. The page stays small: 32 levels of 73 bytes of tags and 5,000 letters come to about
  // 7,400 bytes.
  constexpr int kLevels = 32;
  std::string html = "<!doctype html><html lang=en><body>";
  for (int i = 0; i < kLevels; ++i) {
    html += R"(<div itemscope itemprop="part" itemtype="https://schema.org/Thing">)";
  }
  html += "<span itemprop=\"text\">" + std::string(5000, 'x') + "</span>";
  for (int i = 0; i < kLevels; ++i) html += "</div>";
  html += "</body></html>";

  StructuredDataAnalyzer alone;
  const base::html::Document document = base::html::Document::parse(html);
  std::vector<WarningOutput> own_issues;
  IssueList list(own_issues);
  // These facts carry no output budget, so nothing limits the items and all 32 are built.
  alone.check(PageFacts(document), *base::Url::parse("https://example.com/p"), list);
  EXPECT_EQ(alone.microdata_items.size(), static_cast<std::size_t>(kLevels));

  const PageAnalyzer analyzer =
      analyze("https://example.com/p", html, CategoryFilter(AuditProfile::kFull));
  ASSERT_TRUE(analyzer.structured_data_analysis);
  EXPECT_LT(analyzer.structured_data_analysis->microdata_items.size(),
            static_cast<std::size_t>(kLevels));
  // However many items are dropped, the page reports it with a single issue. An issue without a
  // key compares unequal to the text, so it is not counted.
  std::size_t too_many = 0;
  for (const WarningOutput& issue : analyzer.warnings) {
    if (issue.key == "structured_data.too_many_items") ++too_many;
  }
  EXPECT_EQ(too_many, 1u);
}

// The typeof attribute makes the entry an RDFa item, the one kind of markup here that a check can
// record.
TEST(MarkupCheckSteps, XmlPageGetsOnlyStructuredData) {
  const PageAnalyzer analyzer =
      analyze("https://example.com/feed.xml",
              R"(<?xml version="1.0"?><feed><entry typeof="https://schema.org/Person"/></feed>)",
              CategoryFilter(AuditProfile::kFull));
  ASSERT_TRUE(analyzer.is_xml);
  EXPECT_FALSE(analyzer.css_analysis);
  EXPECT_FALSE(analyzer.javascript_analysis);
  ASSERT_TRUE(analyzer.structured_data_analysis);
  EXPECT_EQ(analyzer.structured_data_analysis->rdfa_items.size(), 1u);
}

TEST(MarkupCheckSteps, CategoriesGateScriptsAndStructuredData) {
  struct Case {
    CategoryFilter filter;
    bool structured_data;
    bool javascript;
  };
  const CategoryFilter::CategorySet none;
  // The second argument holds the categories a custom profile runs, the third those taken away
  // from a profile. Choosing only 11 runs the script check alone, choosing only 15 the
  // structured-data check alone, and the full profile less 15 keeps the scripts. The standard
  // profile runs neither.
  for (const Case& row : {
           Case{CategoryFilter(AuditProfile::kStandard), false, false},
           Case{CategoryFilter(AuditProfile::kCustom, CategoryFilter::CategorySet().set(11), none),
                false, true},
           Case{CategoryFilter(AuditProfile::kCustom, CategoryFilter::CategorySet().set(15), none),
                true, false},
           Case{CategoryFilter(AuditProfile::kFull, none, CategoryFilter::CategorySet().set(15)),
                false, true},
       }) {
    const PageAnalyzer analyzer = analyze("https://example.com/p", kPage, row.filter);
    // No category gates the CSS check.
    EXPECT_TRUE(analyzer.css_analysis);
    EXPECT_EQ(analyzer.structured_data_analysis.has_value(), row.structured_data);
    EXPECT_EQ(analyzer.javascript_analysis.has_value(), row.javascript);
    const Json json = Json::parse(page_output_json(analyzer));
    // A check that did not run still has its member in the output, holding null. The parsed object
    // is const, so looking the name up cannot add it.
    EXPECT_EQ(json["javascript_analysis"].is_null(), !row.javascript);
  }
}

}  // namespace
}  // namespace tarvelin
