/*
 * Feeds small HTML pages with links to a UrlAnalyzer and compares the warnings it gives back. A
 * link goes through anchor, which escapes the href, then through run, which parses the page, runs
 * a new analyzer on it and checks what must hold for each warning; keys, sorted and messages_of
 * reduce the warnings to what a test compares. One table checks which keys a link raises, a second
 * the message texts and limits. The later tests cover order, state kept between pages, the parsed
 * link record, the switches, and the way through PageAnalyzer and create_page_check.
 */
#include "quarnel/analyzers/url_analyzer.h"
#include "quarnel/analyzers/run_on_document.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "quarnel/page/analyzer_registry.h"
#include "quarnel/page/page_analyzer.h"
#include "support/offline_certificate.h"
#include "support/repeat.h"

namespace tarvelin {
namespace {

// Default page of run. Its host, example.com, is the one that links are compared with in the
// same-host checks.
constexpr std::string_view kPage = "https://example.com/dir/page.html";

// A link whose href attribute value is exactly `href`.
std::string anchor(std::string_view href) {
  std::string html = "<a href=\"";
  for (char c : href) {
    // A raw quote would end the attribute and a raw ampersand could start a character reference,
    // so both are escaped and the HTML parser gives back the original text.
    if (c == '"') {
      html += "&quot;";
    } else if (c == '&') {
      html += "&amp;";
    } else {
      html += c;
    }
  }
  html += "\">x</a>";
  return html;
}

std::vector<WarningOutput> run(std::string_view body, std::string_view page = kPage) {
  auto document = base::html::Document::parse(std::string("<html><body>") + std::string(body));
  auto url = base::Url::parse(page);
  EXPECT_TRUE(url);
  // An analyzer keeps the first page URL it is given, so each call makes a new one; a shared one
  // would go on comparing links with the host of an earlier page.
  UrlAnalyzer analyzer;
  AnalyzerResult result = run_on_document(analyzer, document, *url);
  EXPECT_TRUE(std::holds_alternative<std::vector<WarningOutput>>(result));
  auto issues = std::get<std::vector<WarningOutput>>(std::move(result));
  for (const auto& issue : issues) {
    // Checked here for whatever a page raises, so the tables need not repeat it: a key in the url
    // group, medium severity, and a message that is more than the bare key.
    EXPECT_TRUE(issue.key && issue.key->starts_with("url.")) << issue.message;
    EXPECT_EQ(issue.severity, Severity::kMedium) << issue.message;
    EXPECT_NE(issue.message, issue.key.value_or("")) << "no catalogue text";
  }
  return issues;
}

// Keeps the order of the issues. An issue without a key becomes an empty string, so it still shows
// up in a comparison instead of being dropped.
std::vector<std::string> keys(const std::vector<WarningOutput>& issues) {
  std::vector<std::string> out;
  for (const auto& issue : issues) out.push_back(issue.key.value_or(""));
  return out;
}

// Works on its own copy, so the caller's list keeps its order.
std::vector<std::string> sorted(std::vector<std::string> texts) {
  std::sort(texts.begin(), texts.end());
  return texts;
}

std::vector<std::string> messages_of(const std::vector<WarningOutput>& issues,
                                     std::string_view key) {
  std::vector<std::string> out;
  for (const auto& issue : issues) {
    // An issue without a key compares unequal to any key text, so it is left out here.
    if (issue.key == key) out.push_back(issue.message);
  }
  return out;
}

using testing::repeat;

struct LinkCase {
  std::string name;
  std::string href;
  std::vector<std::string> keys;  // compared as a multiset
  // Rows may leave this out and get the default page; a row sets it when the host of the page
  // matters.
  std::string page = std::string(kPage);
};

class UrlLinkChecks : public ::testing::TestWithParam<LinkCase> {};

TEST_P(UrlLinkChecks, ReportsTheLinksIssues) {
  const LinkCase& c = GetParam();
  // Both sides are sorted, so a row does not fix the order of the issues, but a key raised twice
  // must be listed twice. The order itself is tested in ChecksRunInTheirOrderAndPatternsComeLast.
  EXPECT_EQ(sorted(keys(run(anchor(c.href), c.page))), sorted(c.keys));
}

// Same host as kPage, so links built on it are subject to the upper case and trailing slash
// checks.
const std::string kDomain = "https://example.com";

INSTANTIATE_TEST_SUITE_P(
    Table, UrlLinkChecks,
    ::testing::Values(
        LinkCase{"RelativePath", "/A/b/c/d/e/index.html?utm_source=x", {}},
        LinkCase{"SchemeRelative", "//example.com/A/b/c/d/e/", {}},
        LinkCase{"QueryOnly", "?gclid=1", {}}, LinkCase{"FragmentOnly", "#a|b", {}},
        LinkCase{"PlainText", "not a url", {}}, LinkCase{"Https", "https://other.org/a", {}},
        LinkCase{"Http", "http://other.org/a", {"url.insecure_http"}},
        LinkCase{"UpperCaseScheme", "HTTP://other.org/a", {"url.insecure_http"}},
        LinkCase{"FourSegments", "https://other.org/a/b/c/d", {}},
        LinkCase{"FiveSegments", "https://other.org/a/b/c/d/e", {"url.too_many_segments"}},
        LinkCase{"EmptyPiecesAreNoSegments", "https://other.org/a//b///c/d/", {}},
        LinkCase{"Segment100", "https://other.org/" + repeat("a", 100), {}},
        LinkCase{"Segment101", "https://other.org/" + repeat("a", 101), {"url.segment_too_long"}},
        // Each "é" is serialised as "%C3%A9": 16 of them take 96 bytes, 17 take 102.
        LinkCase{"EncodedSegment96", "https://other.org/" + repeat("é", 16), {}},
        LinkCase{
            "EncodedSegment102", "https://other.org/" + repeat("é", 17), {"url.segment_too_long"}},
        LinkCase{"VerticalLines",
                 "https://other.org/a||b",
                 {"url.unsafe_character", "url.unsafe_character"}},
        LinkCase{"EncodedByTheParser", "https://other.org/a%20b{c}\"d", {}},
        LinkCase{"OpaquePathQuotesAndSpace",
                 "javascript:alert(\"x y\")",
                 {"url.unsafe_character", "url.unsafe_character", "url.unsafe_character"}},
        LinkCase{"UpperCaseOnSameHostOnce", kDomain + "/About/Team/x", {"url.contains_uppercase"}},
        LinkCase{"UpperCaseExtensionOnly", kDomain + "/files/doc.PDF", {}},
        LinkCase{"DotFileHasNoName", kDomain + "/.Hidden", {}},
        LinkCase{"PercentEncodedIsUpperCase", kDomain + "/café", {"url.contains_uppercase"}},
        LinkCase{"PortIsNotCompared", kDomain + ":8443/About", {"url.contains_uppercase"}},
        LinkCase{"UpperCaseOtherHost", "https://other.org/About/", {}},
        LinkCase{"UpperCaseSubdomain", "https://www.example.com/About/", {}},
        LinkCase{"RootSlash", kDomain + "/", {}},
        LinkCase{"TrailingSlash", kDomain + "/blog/", {"url.trailing_slash"}},
        LinkCase{"TrailingSlashAfterDottedSegment", kDomain + "/v1.2/", {}},
        LinkCase{"TrailingSlashOtherHost", "https://other.org/blog/", {}},
        LinkCase{"IndexFile", "https://other.org/index.html", {"url.contains_index"}},
        LinkCase{"IndexInsideWord", "https://other.org/reindex.php", {"url.contains_index"}},
        LinkCase{"CapitalIndex", "https://other.org/Index.html", {}},
        LinkCase{"FiveParams", "https://other.org/?a=1&b=2&c=3&d=4&e=5", {}},
        LinkCase{
            "SixParams", "https://other.org/?a=1&b=2&c=3&d=4&e=5&f=6", {"url.too_many_params"}},
        LinkCase{"RepeatedNameCountsOnce", "https://other.org/?a=1&a=2&b=3&c=4&d=5&e=6", {}},
        LinkCase{"TrackingCaseSensitive", "https://other.org/?UTM_SOURCE=x&Gclid=y", {}},
        LinkCase{"Fragment256", "https://other.org/#" + repeat("f", 256), {}},
        LinkCase{
            "Fragment257", "https://other.org/#" + repeat("f", 257), {"url.fragment_too_long"}},
        LinkCase{"FragmentUnsafe",
                 "https://other.org/#a|b'c",
                 {"url.fragment_unsafe_char", "url.fragment_unsafe_char"}},
        LinkCase{"FragmentSpaceIsEncoded", "https://other.org/#a b", {}},
        LinkCase{"HostlessLinkOnHostlessPage",
                 "mailto:Someone@example.com",
                 {"url.contains_uppercase"},
                 "file:///tmp/page.html"},
        LinkCase{"HostlessLinkOnWebPage", "mailto:Someone@example.com", {}},
        // The second pass.
        LinkCase{"PaginationWithoutFirst",
                 "https://other.org/blog/page/2",
                 {"url.pagination_missing_first"}},
        LinkCase{"PaginationFirst", "https://other.org/blog/page/1", {}},
        LinkCase{"PaginationTenContainsOne", "https://other.org/blog/page/10", {}},
        LinkCase{"CategoryThreeSlashes", "https://other.org/shop/category/shoes", {}},
        LinkCase{"CategoryFourSlashes",
                 "https://other.org/shop/category/shoes/",
                 {"url.category_too_deep"}},
        LinkCase{"PaginationDecidesForCategory",
                 "https://other.org/category/a/page/2",
                 {"url.pagination_missing_first"}},
        LinkCase{"PaginationFirstSkipsCategory", "https://other.org/category/a/page/1", {}}),
    [](const auto& info) { return info.param.name; });

TEST(UrlAnalyzer, EveryTrackingParameterIsReported) {
  for (std::string name : {"utm_source", "utm_medium", "utm_campaign", "utm_term", "utm_content",
                           "fbclid", "gclid", "_ga", "msclkid", "mc_eid", "mc_cid"}) {
    // Each link carries a single parameter, so exactly one tracking message is expected, and it
    // must name that parameter.
    auto issues = run(anchor("https://other.org/?" + name + "=1"));
    EXPECT_EQ(messages_of(issues, "url.tracking_param"),
              std::vector<std::string>{"URL contains tracking parameter: " + name});
  }
}

struct UrlMessageCase {
  std::string name;
  std::string href;
  std::string key;
  std::vector<std::string> messages;  // empty: the key must not be raised
};

class UrlMessages : public ::testing::TestWithParam<UrlMessageCase> {};

TEST_P(UrlMessages, FillsTheNamedValues) {
  const UrlMessageCase& c = GetParam();
  // Looks at one key and ignores what else the link raises. QueryLength1025, for example, also has
  // a parameter value far over the limit of 100. Messages are compared in the order they were
  // raised.
  EXPECT_EQ(messages_of(run(anchor(c.href)), c.key), c.messages);
}

// Another host than kPage, which keeps the same-host checks out of these rows. It ends in a slash,
// so what is appended starts right after the root of the path.
const std::string kOther = "https://other.org/";

// The long inputs sit on both sides of a limit. A path counts its leading slash: 1 + 511 * 2 + 1
// is 1024 and passes, 1 + 512 * 2 is 1025. A query counts name, value and two more bytes for each
// pair, so a and b give (1 + 509 + 2) + (1 + 510 + 2) = 1025. Values are measured after decoding:
// sixty %41, a plus sign and 39 letters make 100, which passes. The value preview in the message
// holds at most 40 bytes.
INSTANTIATE_TEST_SUITE_P(
    Table, UrlMessages,
    ::testing::Values(
        UrlMessageCase{"SegmentCount",
                       kOther + "a/b/c/d/e/f",
                       "url.too_many_segments",
                       {"URL has too many segments (6), which can be hard to read and may impact "
                        "SEO. Consider shortening the URL structure."}},
        UrlMessageCase{"LongSegment",
                       kOther + repeat("s", 101) + "/x",
                       "url.segment_too_long",
                       {"URL path segment too long: " + repeat("s", 101)}},
        UrlMessageCase{"UnsafeCharacter",
                       kOther + "a|b",
                       "url.unsafe_character",
                       {"URL contains unsafe character: |"}},
        UrlMessageCase{"ParamCount",
                       kOther + "?a&b&c&d&e&f&g",
                       "url.too_many_params",
                       {"Too many query parameters: 7"}},
        UrlMessageCase{
            "ParamValue100", kOther + "?q=" + repeat("v", 100), "url.param_value_too_long", {}},
        UrlMessageCase{"ParamValue101",
                       kOther + "?q=" + repeat("v", 101),
                       "url.param_value_too_long",
                       {"URL parameter value too long: q=" + repeat("v", 40) +
                        " (maximum recommended length: 100)"}},
        // "é" takes bytes 40 and 41 of the decoded value, so the preview stops before it.
        UrlMessageCase{"ParamValuePreviewKeepsCharactersWhole",
                       kOther + "?q=" + repeat("v", 39) + "%C3%A9" + repeat("w", 70),
                       "url.param_value_too_long",
                       {"URL parameter value too long: q=" + repeat("v", 39) +
                        " (maximum recommended length: 100)"}},
        UrlMessageCase{"ParamValueIsDecoded",
                       kOther + "?q=" + repeat("%41", 60) + "+" + repeat("b", 39),
                       "url.param_value_too_long",
                       {}},
        UrlMessageCase{"FragmentLength",
                       kOther + "#" + repeat("f", 257),
                       "url.fragment_too_long",
                       {"URL fragment is too long: 257 characters"}},
        UrlMessageCase{
            "FragmentBacktickIsEncoded", kOther + "#a`b", "url.fragment_unsafe_char", {}},
        UrlMessageCase{"FragmentApostrophe",
                       kOther + "#it's",
                       "url.fragment_unsafe_char",
                       {"URL fragment contains unsafe character: '"}},
        UrlMessageCase{
            "PathLength1024", kOther + repeat("p/", 511) + "p", "url.path_length_exceeded", {}},
        UrlMessageCase{"PathLength1025",
                       kOther + repeat("p/", 512),
                       "url.path_length_exceeded",
                       {"URL path length exceeds limit: 1025"}},
        UrlMessageCase{
            "QueryLength1024", kOther + "?q=" + repeat("v", 1021), "url.query_length_exceeded", {}},
        UrlMessageCase{"QueryLength1025",
                       kOther + "?q=" + repeat("v", 1022),
                       "url.query_length_exceeded",
                       {"URL query string length exceeds limit: 1025"}},
        UrlMessageCase{"QueryLengthIsDecoded",
                       kOther + "?q=" + repeat("%41", 1021),
                       "url.query_length_exceeded",
                       {}},
        UrlMessageCase{"QueryLengthSumsThePairs",
                       kOther + "?a=" + repeat("v", 509) + "&b=" + repeat("v", 510),
                       "url.query_length_exceeded",
                       {"URL query string length exceeds limit: 1025"}}),
    [](const auto& info) { return info.param.name; });

TEST(UrlAnalyzer, TotalLengthCountsTheHrefBeforeCleaning) {
  // 2047 bytes of URL; the quotes that cleaning removes bring the href to 2049.
  const std::string url = kOther + "?q=1#" + repeat("f", 2047 - kOther.size() - 5);
  // kOther has 18 bytes and "?q=1#" has 5, so 2024 letters fill up to 2047. The assertion guards
  // this sum, as the checks below depend on the exact length.
  ASSERT_EQ(url.size(), 2047u);
  EXPECT_TRUE(messages_of(run(anchor(url)), "url.total_length_exceeded").empty());
  // One more letter gives 2048, the longest href that passes.
  EXPECT_TRUE(messages_of(run(anchor(url + "f")), "url.total_length_exceeded").empty());
  // The cleaned URL has just 2047 bytes, so this message can come only from measuring the raw href
  // with its two quotes.
  EXPECT_EQ(messages_of(run(anchor("\"" + url + "\"")), "url.total_length_exceeded"),
            std::vector<std::string>{"Total URL length exceeds limit: 2049"});
}

TEST(UrlAnalyzer, QuotedHrefIsCleanedBeforeParsing) {
  // No URL scheme starts with a quote, so this href would not count as an absolute link unless the
  // quotes were removed first.
  const std::string href = "\"" + kDomain + "/Blog/\"";
  auto issues = run(anchor(href));
  EXPECT_EQ(keys(issues),
            (std::vector<std::string>{"url.contains_uppercase", "url.trailing_slash"}));
}

TEST(UrlAnalyzer, ChecksRunInTheirOrderAndPatternsComeLast) {
  // One link that sets off seven checks of the first pass: it has six segments, a vertical line in
  // both path and fragment, and a capital on the page's own host. Its page/3 also has no page 1 to
  // go with it.
  const std::string first = "http://example.com/A/page/3/c|d/e/index.html?gclid=1#x|y";
  const std::string second = "https://other.org/shop/category/a/b";
  // The relative link adds nothing to either pass. The last link has four segments, which is
  // allowed, so its only issue is the category depth. Keys are compared unsorted here, because the
  // order is the point.
  auto issues = run(anchor(first) + anchor("/relative/page/2") + anchor(second));
  EXPECT_EQ(keys(issues), (std::vector<std::string>{
                              "url.insecure_http", "url.too_many_segments", "url.unsafe_character",
                              "url.contains_uppercase", "url.contains_index", "url.tracking_param",
                              "url.fragment_unsafe_char", "url.pagination_missing_first",
                              "url.category_too_deep"}));
}

TEST(UrlAnalyzer, PageWithoutAbsoluteLinksHasNoIssues) {
  EXPECT_TRUE(run("<p>No links</p><a>no href</a>").empty());
  // These hrefs would raise issues as absolute links, such as page 2 without page 1; since they
  // are not resolved against the page, they are passed over.
  EXPECT_TRUE(run(anchor("/blog/page/2") + anchor("../A/") + anchor("")).empty());
}

TEST(UrlAnalyzer, KeepsTheFirstPageUrlForTheSameHostTest) {
  UrlAnalyzer analyzer;
  const std::string href = "https://example.com/About";
  ASSERT_TRUE(analyzer.check_url_structure(href));
  // With no page seen there is no host to compare with, so the capital in /About goes unreported,
  // although the link itself still gives a record.
  EXPECT_TRUE(analyzer.check_url_structure(href)->issues.empty()) << "no page yet";

  auto document = base::html::Document::parse(anchor(href));
  run_on_document(analyzer, document, *base::Url::parse("https://example.com/"));
  // The second page must not replace the stored URL. If it did, example.com would be a foreign
  // host and the upper case issue expected below would be gone.
  run_on_document(analyzer, document, *base::Url::parse("https://other.org/"));
  EXPECT_EQ(analyzer.page_url, "https://example.com/");
  EXPECT_EQ(keys(analyzer.check_url_structure(href)->issues),
            std::vector<std::string>{"url.contains_uppercase"});
}

TEST(UrlAnalyzer, LinkRecordHoldsTheParsedParts) {
  UrlAnalyzer analyzer;
  // Cleaning has to remove the backslash as well as the quotes: URL parsing treats a backslash in
  // an https URL as a slash, which would cut the host off at "ex".
  const std::string href = "\"HTTPS://Ex\\ample.COM/a b/?x=1&y=a+b&x=%C3%A9#Frag\"";
  auto record = analyzer.check_url_structure(href);
  ASSERT_TRUE(record);
  // The record keeps the href as written, while the other fields come from the cleaned and parsed
  // URL: scheme and host in lower case, the space in the path encoded, the fragment with its
  // capital.
  EXPECT_EQ(record->href, href);
  EXPECT_EQ(record->scheme, "https");
  EXPECT_EQ(record->host, "example.com");
  EXPECT_EQ(record->path, "/a%20b/");
  EXPECT_EQ(record->fragment, "Frag");
  // For a repeated name the last value wins, so x is "é" and not 1. Values are decoded, with a
  // plus sign read as a space.
  EXPECT_EQ(record->query_params, (std::map<std::string, std::string>{{"x", "é"}, {"y", "a b"}}));

  // A URL without a fragment gives no value rather than an empty one, and a link without a scheme
  // gives no record at all.
  EXPECT_EQ(analyzer.check_url_structure("https://example.com/")->fragment, std::nullopt);
  EXPECT_FALSE(analyzer.check_url_structure("//example.com/"));
}

TEST(UrlAnalyzer, SwitchedOffChecksStaySilent) {
  UrlAnalyzer analyzer;
  analyzer.check_uppercase = false;
  analyzer.check_fragment = false;
  analyzer.detect_patterns = false;
  // With the switches on, this link would raise upper case, fragment length, fragment character
  // and pagination issues. Its path and length break no other rule, so an empty result shows that
  // the three switches cover all of these.
  auto document =
      base::html::Document::parse(anchor(kDomain + "/About/page/2#a|" + repeat("f", 300)));
  auto result = run_on_document(analyzer, document, *base::Url::parse(kPage));
  EXPECT_TRUE(std::get<std::vector<WarningOutput>>(result).empty());
}

// Runs a page through the whole PageAnalyzer instead of a lone UrlAnalyzer and returns the issues
// of the url group, in the order the page reports them.
std::vector<WarningOutput> page_warnings(std::string_view url, std::string_view html) {
  auto settings = std::make_shared<AnalyzerSettings>(AnalyzerSettings::defaults());
  settings->category_filter =
      CategoryFilter(AuditProfile::kCustom, CategoryFilter::CategorySet().set(19), {});
  auto analyzer = PageAnalyzer::create(url, "https://example.com", false, false, "utf-8", settings);
  EXPECT_TRUE(analyzer.ok());
  // Has to be set before analyze_page_content, so that the page is analysed with the offline check
  // in place.
  analyzer.value().check_certificate = offline_certificate_check;
  EXPECT_TRUE(analyze_page_content(analyzer.value(), html, {}));
  // The accessibility checks run on every page; only the URL checks matter here.
  std::vector<WarningOutput> url_issues;
  for (WarningOutput& issue : analyzer.value().warnings) {
    // The analyzer is local and its warnings are not read again, so they can be moved out.
    if (issue.key && issue.key->starts_with("url.")) url_issues.push_back(std::move(issue));
  }
  return url_issues;
}

TEST(UrlAnalyzer, PagePipelineRunsItOnHtmlAndXmlPages) {
  // Two links contain a vertical line and give the same message, yet the page lists that issue
  // once, whereas run returns such repeats. The pagination issue still comes after the issues of
  // all the links.
  auto html = page_warnings("https://example.com/", anchor("http://example.com/Blog/page/2") +
                                                        anchor("https://other.org/a|b") +
                                                        anchor("https://other.org/c|d"));
  EXPECT_EQ(keys(html),
            (std::vector<std::string>{"url.insecure_http", "url.contains_uppercase",
                                      "url.unsafe_character", "url.pagination_missing_first"}));

  auto xml = page_warnings("https://example.com/feed.xml",
                           "<?xml version=\"1.0\"?><feed><a href=\"http://other.org/\"/></feed>");
  EXPECT_EQ(keys(xml), std::vector<std::string>{"url.insecure_http"});
}

TEST(UrlAnalyzer, PageCheckFactoryBuildsAFreshOne) {
  const AnalyzerSettings settings = AnalyzerSettings::defaults();
  std::unique_ptr<Analyzer> check =
      create_page_check(AnalyzerKind::kUrl, {.page_url = kPage, .settings = settings});
  auto* url = dynamic_cast<UrlAnalyzer*>(check.get());
  ASSERT_NE(url, nullptr);
  // The factory is given a page URL, but the new analyzer does not hold it yet; it takes its
  // page_url from the first document it runs on.
  EXPECT_EQ(url->page_url, std::nullopt);
}

}  // namespace
}  // namespace tarvelin
