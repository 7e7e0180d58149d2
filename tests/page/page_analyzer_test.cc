/*
 * Follows one page from its raw body to the record that is stored. A test builds an analyzer for a
 * URL, sets what the caller would know beforehand (timings, a redirect, raw HTML), passes in body
 * and headers, and reads the results off the same analyzer. Later tests turn that analyzer into a
 * page record, by copy or by move, and into JSON. One shared fixture page supplies known links,
 * headings and words, so an edit to it shifts counts and lists expected in several tests. Failures
 * come back as error results, matched by a piece of their message.
 */
#include "quarnel/page/page_analyzer.h"

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/digest.h"
#include "offline_page_analyzer.h"
#include "quarnel/page/page_output_assembly.h"
#include "support/page_output_members.h"

namespace tarvelin {
namespace {

using Json = nlohmann::ordered_json;

// The settings are changed while still mutable and then handed out as pointer to const. A test
// that needs a further setting therefore builds its own object, as the one for the failing text
// step does.
std::shared_ptr<const AnalyzerSettings> settings_with(CategoryFilter filter) {
  auto settings = std::make_shared<AnalyzerSettings>(AnalyzerSettings::defaults());
  settings->category_filter = filter;
  // The fixture links off the site: these tests must not request it. The external-link check
  // has loopback tests of its own.
  settings->disable_external_links = true;
  return settings;
}

// The default argument is evaluated at each call, so analyzers made without explicit settings do
// not share an object. A page URL that does not parse is accepted at this point; the error appears
// once the page is analysed.
PageAnalyzer make_analyzer(std::string_view url,
                           std::shared_ptr<const AnalyzerSettings> settings =
                               settings_with(CategoryFilter(AuditProfile::kFull))) {
  return offline_page_analyzer(url, std::move(settings));
}

// The keys of the link step's issues; the category-gated checks add issues of their own.
std::vector<std::string> link_keys(const std::vector<WarningOutput>& warnings) {
  std::vector<std::string> keys;
  for (const WarningOutput& issue : warnings) {
    // The key is optional, so it is tested before it is read, and issues without one are passed
    // over. The order of the issues is kept, since one test compares the whole list.
    if (issue.key && issue.key->starts_with("link.")) keys.push_back(*issue.key);
  }
  return keys;
}

// The links cover three cases for an https crawl of example.com: a relative one on the site, one
// to the same host over http, and one to another host over http. The words "garden" and "tools"
// recur in heading and paragraph so that n-gram counts above one can be checked.
constexpr const char* kFixturePage = R"(<!doctype html>
<html lang="en"><head>
<title>Garden tools</title>
<meta name="description" content="Spades and rakes for every garden.">
<meta property="og:title" content="Tools">
<link rel="stylesheet" href="/style.css">
<script src="https://cdn.example.net/app.js"></script>
</head><body>
<h1>Garden tools</h1>
<p>Good tools make <strong>light work</strong> of any garden.</p>
<a href="/spades">Spades</a>
<a href="http://example.com/rakes">click here</a>
<a href="http://other.example.org/">Partner</a>
<img src="/img/rake.png" alt="A rake">
</body></html>)";

TEST(PageAnalyzerCreate, RefusesABaseUrlThatDoesNotParse) {
  // The page URL is valid here, so the refusal can only come from the second argument, and the
  // message has to quote it.
  auto created = PageAnalyzer::create("https://example.com/", "no base", true, true, "utf-8",
                                      settings_with(CategoryFilter(AuditProfile::kFull)));
  ASSERT_FALSE(created.ok());
  EXPECT_NE(created.error().message.find("no base"), std::string::npos);
}

TEST(PageAnalysis, FixturePageGivesItsRecordAndIssues) {
  PageAnalyzer analyzer = make_analyzer("https://example.com/tools");
  // These three values are set before the analysis and must come out of the JSON unchanged: the
  // analysis neither measures nor clears them.
  analyzer.ttfb_millis = 12;
  analyzer.total_load_time_millis = 40;
  analyzer.redirected_to = "https://example.com/tools/";
  ASSERT_TRUE(analyze_page_content(analyzer, kFixturePage, {{"content-type", "text/html"}}));

  EXPECT_FALSE(analyzer.is_xml);
  // The hash is taken over the body as received, before any parsing, so it matches a digest of the
  // literal.
  EXPECT_EQ(analyzer.content_hash, base::sha1_hex(kFixturePage));
  EXPECT_EQ(analyzer.html, kFixturePage);
  EXPECT_EQ(analyzer.metadata.title, "Garden tools");
  ASSERT_TRUE(analyzer.link_analysis);
  // One entry for each anchor of the fixture, internal or not: /spades, /rakes and the partner
  // link.
  EXPECT_EQ(analyzer.link_analysis->size(), 3u);
  // Two http links report the same message: the page keeps it once.
  EXPECT_EQ(link_keys(analyzer.warnings),
            (std::vector<std::string>{"link.insecure_http", "link.generic_anchor"}));
  std::set<std::string> messages;
  for (const WarningOutput& issue : analyzer.warnings) {
    // insert() reports false in second when the message is already in the set, so this covers the
    // issues of every step, not just those about links.
    EXPECT_TRUE(messages.insert(issue.message).second) << "twice: " << issue.message;
  }

  const Json json = Json::parse(page_output_json(analyzer));
  // The ordered JSON type keeps members in the order of the text. With the sorting type the names
  // would come back alphabetically and the comparison below would say nothing about the order
  // written.
  std::vector<std::string> names;
  for (const auto& [name, value] : json.items()) names.push_back(name);
  EXPECT_EQ(names, page_output_member_order());
  EXPECT_EQ(json["url"], "https://example.com/tools");
  EXPECT_EQ(json["base_domain"], "https://example.com/");
  EXPECT_EQ(json["og_title"], "Tools");
  // Internal means the scheme of the crawl too.
  EXPECT_EQ(json["internal_links"], Json({"https://example.com/spades"}));
  EXPECT_EQ(json["external_links"],
            Json({"http://example.com/rakes", "http://other.example.org/"}));
  EXPECT_EQ(json["headings"]["h1"], Json({"Garden tools"}));
  EXPECT_EQ(json["additional_info"]["strong"], Json({"light work"}));
  // The page holds "/style.css"; the record holds the address resolved against the page URL, and
  // the same goes for the image below.
  EXPECT_EQ(json["stylesheets"], Json({"https://example.com/style.css"}));
  EXPECT_EQ(json["images"], Json({"https://example.com/img/rake.png"}));
  EXPECT_EQ(json["ttfb_millis"], 12);
  EXPECT_EQ(json["total_load_time_millis"], 40);
  EXPECT_EQ(json["redirected_to"], "https://example.com/tools/");
  EXPECT_EQ(json["warnings"].size(), analyzer.warnings.size());
  EXPECT_EQ(json["link_analysis"].size(), 3u);
  // The heading's words, then the body's, which holds the heading again; stop words are gone.
  EXPECT_EQ(json["ngrams_1"]["garden"], 3);
  // Anchor text is part of the body's words: "click here" gives "click" once, while "here" is
  // dropped as a stop word.
  EXPECT_EQ(json["ngrams_1"]["click"], 1);
  EXPECT_FALSE(json["ngrams_1"].contains("here"));
  // Once from the heading's own words and once from the heading as it stands in the body.
  EXPECT_EQ(json["ngrams_2"]["garden tools"], 2);
  // The heading's last word meets the body's first: "garden tools" followed by "garden tools"
  // yields this pair once at the seam.
  EXPECT_EQ(json["ngrams_2"]["tools garden"], 1);
  // N-grams are formed after the stop words are removed. In "light work of any garden" the words
  // "of any" vanish, so "garden" follows "work" directly.
  EXPECT_EQ(json["ngrams_3"]["light work garden"], 1);
  // A value that was not found is written as null; the member itself stays, as the comparison of
  // names above requires.
  EXPECT_TRUE(json["ssl_issuer_name"].is_null());
}

TEST(PageAnalysis, XmlPageTakesTheXmlPath) {
  PageAnalyzer analyzer = make_analyzer("https://example.com/feed");
  constexpr const char* kFeed =
      "<?xml version=\"1.0\"?><rss><channel><title>News</title>"
      "<link>https://example.com/</link></channel></rss>";
  // No headers are passed, so the body has to be recognised as XML by its own start.
  ASSERT_TRUE(analyze_page_content(analyzer, kFeed, {}));
  EXPECT_TRUE(analyzer.is_xml);
  EXPECT_EQ(analyzer.content_hash, base::sha1_hex(kFeed));
  // The link step runs on XML pages too; the HTML-only sections stay empty.
  EXPECT_TRUE(analyzer.link_analysis);
  EXPECT_FALSE(analyzer.css_analysis);
  EXPECT_FALSE(analyzer.accessibility_analysis);
}

// An XHTML page served as HTML begins with an XML declaration but gets every check of an
// HTML page; served as XML it takes the XML path.
TEST(PageAnalysis, XhtmlServedAsHtmlIsAnalysedAsHtml) {
  constexpr const char* kXhtml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML "
      "1.0 Strict//EN\" \"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n"
      "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>Manual</title></head><body>"
      "<h1>Manual</h1><p>Short.</p><a href=\"/next\">Next chapter</a></body></html>";
  // Both analyzers get the same URL and the same bytes, so the content type is the one thing that
  // can make their results differ.
  PageAnalyzer as_html = make_analyzer("https://example.com/manual/");
  ASSERT_TRUE(analyze_page_content(as_html, kXhtml, {{"content-type", "text/html"}}));
  PageAnalyzer as_xml = make_analyzer("https://example.com/manual/");
  ASSERT_TRUE(analyze_page_content(as_xml, kXhtml, {{"content-type", "application/xml"}}));

  EXPECT_FALSE(as_html.is_xml);
  EXPECT_TRUE(as_xml.is_xml);
  EXPECT_EQ(as_html.metadata.title, "Manual");
  // The sizes are compared with each other rather than with fixed numbers, so adding a check for
  // HTML pages does not break this.
  EXPECT_GT(as_html.analyzers.size(), as_xml.analyzers.size());
}

TEST(PageAnalysis, LinkStepFollowsItsCategories) {
  struct Case {
    CategoryFilter filter;
    bool links;
  };
  // An empty set, used where a filter adds or leaves out no single category.
  const CategoryFilter::CategorySet none;
  // The second argument lists categories to run and the third those to leave out. Category 9 or 2
  // alone is enough to bring in the link step, and category 1 alone is not. The full profile loses
  // the step when 0, 2 and 9 are all left out.
  const std::vector<Case> cases = {
      {CategoryFilter(AuditProfile::kCritical), true},
      {CategoryFilter(AuditProfile::kCustom, CategoryFilter::CategorySet().set(9), none), true},
      {CategoryFilter(AuditProfile::kCustom, CategoryFilter::CategorySet().set(2), none), true},
      {CategoryFilter(AuditProfile::kCustom, CategoryFilter::CategorySet().set(1), none), false},
      {CategoryFilter(AuditProfile::kFull, none,
                      CategoryFilter::CategorySet().set(0).set(2).set(9)),
       false},
  };
  for (const Case& c : cases) {
    PageAnalyzer analyzer = make_analyzer("https://example.com/", settings_with(c.filter));
    ASSERT_TRUE(analyze_page_content(analyzer, kFixturePage, {}));
    EXPECT_EQ(analyzer.link_analysis.has_value(), c.links);
    // The step's result and its issues go together: with the step off, the fixture's http links
    // must not be reported either.
    EXPECT_EQ(link_keys(analyzer.warnings).empty(), !c.links);
  }
}

TEST(PageAnalysis, RawHtmlIsConsumed) {
  PageAnalyzer analyzer = make_analyzer("https://example.com/");
  // Filled by hand before the analysis, which must leave the optional empty afterwards.
  analyzer.raw_html = "<p>unrendered</p>";
  ASSERT_TRUE(analyze_page_content(analyzer, kFixturePage, {}));
  EXPECT_FALSE(analyzer.raw_html);
}

TEST(PageAnalysis, FailsOnAPageUrlThatDoesNotParse) {
  PageAnalyzer analyzer = make_analyzer("not a url");
  // The URL was taken without complaint when the analyzer was built, so this is where the error
  // first shows, with the URL quoted in it.
  auto analyzed = analyze_page_content(analyzer, kFixturePage, {});
  ASSERT_FALSE(analyzed.ok());
  EXPECT_NE(analyzed.error().message.find("not a url"), std::string::npos);
}

TEST(PageAnalysis, FailsWhenTheTextStepFails) {
  auto settings = std::make_shared<AnalyzerSettings>(AnalyzerSettings::defaults());
  // A lone bracket is no valid CSS selector, so the extraction of text fails although page and URL
  // are fine.
  settings->content_selectors = std::vector<std::string>{"["};
  PageAnalyzer analyzer = make_analyzer("https://example.com/", settings);
  auto analyzed = analyze_page_content(analyzer, kFixturePage, {});
  ASSERT_FALSE(analyzed.ok());
  // Only the start is fixed; what follows is the cause, which is printed if the check fails.
  EXPECT_TRUE(analyzed.error().message.starts_with("Failed to extract text for keyword analysis"))
      << analyzed.error().message;
}

TEST(RunPageAnalysis, ReturnsTheAnalyzedPageOrTheError) {
  // Semantic analysis is requested once without a vector store being given; the page must still
  // come back analysed.
  for (bool semantic : {false, true}) {
    // The task owns its analyzer and the result hands the analysed page back, so each round builds
    // a new one.
    auto analyzed = run_page_analysis(PageAnalysisTask{
        .analyzer = make_analyzer("https://example.com/tools"),
        .headers = {},
        .html = kFixturePage,
        .crawl_session_id = "session",
        .vector_store = std::nullopt,
        .semantic_analysis = semantic,
    });
    ASSERT_TRUE(analyzed.ok());
    EXPECT_EQ(analyzed->metadata.title, "Garden tools");
  }
  auto failed = run_page_analysis(PageAnalysisTask{.analyzer = make_analyzer("::"),
                                                   .headers = {},
                                                   .html = kFixturePage,
                                                   .crawl_session_id = "session",
                                                   .vector_store = std::nullopt,
                                                   .semantic_analysis = false});
  EXPECT_FALSE(failed.ok());
}

TEST(PageOutputAssembly, FreshAnalyzerGivesEmptyRecord) {
  PageAnalyzer with_maps = make_analyzer("https://example.com/a");
  PageOutput page = build_page_output(with_maps);
  // The expected record starts from defaults and sets just what a fresh analyzer knows. A field
  // filled too early would break the equality.
  PageOutput expected;
  expected.url = "https://example.com/a";
  expected.base_domain = "https://example.com/";
  expected.encoding = "utf-8";
  expected.headings.emplace();
  expected.additional_info.emplace();
  EXPECT_EQ(page, expected);

  // With both flags false, headings and additional info are null in the JSON, whereas the analyzer
  // above has them present but empty.
  auto without_maps =
      PageAnalyzer::create("https://example.com/a", "https://example.com", false, false,
                           "iso-8859-1", settings_with(CategoryFilter(AuditProfile::kFull)));
  ASSERT_TRUE(without_maps.ok());
  const Json json = Json::parse(page_output_json(*without_maps));
  EXPECT_TRUE(json["headings"].is_null());
  EXPECT_TRUE(json["additional_info"].is_null());
  EXPECT_EQ(json["encoding"], "iso-8859-1");
  EXPECT_EQ(json["web_vitals_score"], 0.0);
}

TEST(PageOutputAssembly, MovingTheAnalyzerGivesTheRecordCopyingGives) {
  PageAnalyzer analyzer = make_analyzer("https://example.com/tools");
  ASSERT_TRUE(analyze_page_content(analyzer, kFixturePage, {}).ok());
  // as_const selects the copying form and leaves the analyzer intact. This copy has to be taken
  // first, because the last line gives the analyzer's contents away.
  const PageOutput copied = build_page_output(std::as_const(analyzer));
  // The comparison means something only with the page's lists and sections filled.
  ASSERT_TRUE(copied.metadata.title && copied.metadata.og_title);
  ASSERT_FALSE(copied.internal_links.empty());
  ASSERT_FALSE(copied.external_links.empty());
  ASSERT_FALSE(copied.warnings.empty());
  ASSERT_TRUE(copied.link_analysis && !copied.link_analysis->empty());
  ASSERT_TRUE(copied.accessibility_analysis);
  ASSERT_TRUE(copied.headings && !copied.headings->empty());
  ASSERT_TRUE(copied.ngrams_1 && !copied.ngrams_1->empty());
  ASSERT_FALSE(copied.web_vitals_metrics.empty());
  EXPECT_EQ(build_page_output(std::move(analyzer)), copied);
}

TEST(PageOutputAssembly, BaseDomainIsTheSiteRootWhateverThePage) {
  struct Case {
    const char* base;
    const char* expected;
  };
  // The host is lowercased, the default port 443 of https is dropped, another port such as 8080 is
  // kept, and an IPv6 host keeps its brackets. The page's own path and query must not show in the
  // result.
  for (const Case& c : {Case{"https://Example.COM", "https://example.com/"},
                        Case{"https://example.com:443", "https://example.com/"},
                        Case{"http://example.com:8080", "http://example.com:8080/"},
                        Case{"https://[::1]:8443", "https://[::1]:8443/"}}) {
    auto analyzer =
        PageAnalyzer::create("https://example.com/deep/path?q=1", c.base, true, true, "utf-8",
                             settings_with(CategoryFilter(AuditProfile::kFull)));
    ASSERT_TRUE(analyzer.ok()) << c.base;
    EXPECT_EQ(build_page_output(*analyzer).base_domain, c.expected);
  }
}

}  // namespace
}  // namespace tarvelin
