/*
 * Runs the link check on HTML fragments and looks at two results: the links it recorded, with
 * their resolved URLs and classification, and the keys of its warnings. Tables cover single URLs
 * and single anchor texts, while separate tests cover rules that span several links, links taken
 * from click handlers, broken markup, and use through the Analyzer interface. A helper creates an
 * analyzer for each run and copies its findings out, so nothing carries over between cases.
 */
#include "quarnel/analyzers/link_analyzer.h"
#include "quarnel/analyzers/run_on_document.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace tarvelin {
namespace {

// The page lies in a directory, so that a relative link and one starting with a slash resolve to
// different places.
constexpr std::string_view kPage = "https://example.com/dir/page.html";

struct LinkRun {
  std::vector<LinkInfo> links;
  std::vector<std::string> keys;
};

// Opens html and body in front of the given markup and leaves them unclosed for the parser to
// complete. The links are copied out because the analyzer ends with this function.
LinkRun run(std::string_view body, std::string_view page = kPage) {
  auto document = base::html::Document::parse(std::string("<html><body>") + std::string(body));
  auto url = base::Url::parse(page);
  EXPECT_TRUE(url);
  LinkAnalyzer analyzer;
  LinkRun result;
  const AnalyzerResult found = run_on_document(analyzer, document, *url);
  for (const auto& issue : std::get<std::vector<WarningOutput>>(found)) {
    // A warning without a key is kept as an empty string, so it makes a comparison fail instead of
    // disappearing.
    result.keys.push_back(issue.key.value_or(""));
  }
  result.links = analyzer.links;
  return result;
}

std::vector<std::string> urls(const LinkRun& r) {
  std::vector<std::string> out;
  for (const auto& link : r.links) out.push_back(link.url);
  return out;
}

// For tests that care about one warning and let others occur beside it.
bool has(const LinkRun& r, std::string_view key) {
  return std::find(r.keys.begin(), r.keys.end(), key) != r.keys.end();
}

TEST(LinkAnalyzer, PageWithoutLinks) {
  LinkRun r = run("<p>No links</p>");
  EXPECT_TRUE(r.links.empty());
  EXPECT_TRUE(r.keys.empty());
}

TEST(LinkAnalyzer, SkipsFragmentsBlanksAndScriptLinks) {
  // Only the href ' #x' and the one with JavaScript in capitals are recorded. The leading blank
  // keeps the first from being taken for a fragment, and it resolves against the page; the
  // capitals keep the second from being skipped, and its scheme comes out in lower case.
  LinkRun r =
      run("<a href='#'>a</a><a href='#top'>b</a><a href='  '>c</a><a href=' #x'>Section</a>"
          "<a href='javascript:void(0)'>d</a><a href='JavaScript:go()'>Go</a>");
  EXPECT_EQ(urls(r),
            (std::vector<std::string>{"https://example.com/dir/page.html#x", "javascript:go()"}));
}

// Relative links resolve against the page's <base href> when it has one; internal still means
// the page's own site.
TEST(LinkAnalyzer, RelativeLinksResolveAgainstTheBaseElement) {
  // The helper has already opened the body when this head tag comes, so the base element is found
  // even there.
  LinkRun r = run(
      "<head><base href='https://cdn.example.org/assets/'></head>"
      "<a href='doc.html'>Doc</a><a href='/root'>Root</a><a href='https://example.com/x'>X</a>");
  EXPECT_EQ(urls(r),
            (std::vector<std::string>{"https://cdn.example.org/assets/doc.html",
                                      "https://cdn.example.org/root", "https://example.com/x"}));
  ASSERT_EQ(r.links.size(), 3u);
  // Resolved against the base, doc.html lands on the other host and is external, although it was
  // written as a relative link.
  EXPECT_FALSE(r.links[0].is_internal);
  EXPECT_TRUE(r.links[2].is_internal);
}

// The name becomes the test's name, so letters, digits and underscores only. The keys may be
// listed in any order, but each repeated warning needs its own entry.
struct UrlCase {
  std::string name;
  std::string href;
  std::string page;
  std::string url;
  bool is_internal;
  bool is_file;
  std::vector<std::string> keys;
};

class LinkUrl : public ::testing::TestWithParam<UrlCase> {};

TEST_P(LinkUrl, ResolvesClassifiesAndReports) {
  const UrlCase& c = GetParam();
  // The href goes between double quotes and must not contain one. The anchor text is neither empty
  // nor generic nor a URL, so the expected keys are about the URL alone.
  LinkRun r = run("<a href=\"" + c.href + "\">Descriptive text</a>", c.page);
  // Even a URL that can't be parsed must leave a record; stopping here protects the indexing
  // below.
  ASSERT_EQ(r.links.size(), 1u);
  EXPECT_EQ(r.links[0].url, c.url);
  EXPECT_EQ(r.links[0].is_internal, c.is_internal);
  EXPECT_EQ(r.links[0].is_file, c.is_file);
  // Both lists are sorted before the comparison, which ignores order but still counts duplicates.
  auto keys = r.keys;
  std::sort(keys.begin(), keys.end());
  auto expected = c.keys;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(keys, expected);
}

// A string copy of the page address, because a string_view does not convert implicitly to the
// std::string member of UrlCase.
const std::string P(kPage);

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkUrl,
    ::testing::Values(
        UrlCase{"Relative", "other.html", P, "https://example.com/dir/other.html", true, false, {}},
        UrlCase{"WwwSameScheme",
                "https://www.example.com/",
                P,
                "https://www.example.com/",
                true,
                false,
                {}},
        UrlCase{"OtherScheme",
                "http://example.com/",
                P,
                "http://example.com/",
                false,
                false,
                {"link.insecure_http"}},
        UrlCase{"IpAddress", "https://192.0.2.1/", P, "https://192.0.2.1/", false, false, {}},
        UrlCase{"Mailto", "mailto:a@example.com", P, "mailto:a@example.com", false, false, {}},
        UrlCase{"Tel", "tel:+123", P, "tel:+123", false, false, {}},
        UrlCase{"PdfCapitalsWithQuery",
                "/files/Report.PDF?v=2",
                P,
                "https://example.com/files/Report.PDF?v=2",
                true,
                true,
                {}},
        UrlCase{"TarGz", "/a.tar.gz", P, "https://example.com/a.tar.gz", true, true, {}},
        UrlCase{"DirectoryIsNoFile",
                "/files.pdf/",
                P,
                "https://example.com/files.pdf/",
                true,
                false,
                {}},
        UrlCase{"Tracking",
                "/?utm_source=x&gclid=y&UTM_MEDIUM=z",
                P,
                "https://example.com/?utm_source=x&gclid=y&UTM_MEDIUM=z",
                true,
                false,
                {"link.tracking_parameter", "link.tracking_parameter"}},
        UrlCase{"EmptyFragmentInternal",
                "/a#",
                P,
                "https://example.com/a#",
                true,
                false,
                {"link.empty_fragment"}},
        UrlCase{"EmptyFragmentExternal",
                "https://other.org/a#",
                P,
                "https://other.org/a#",
                false,
                false,
                {}},
        UrlCase{"HttpPort80",
                "http://other.org:80/",
                P,
                "http://other.org/",
                false,
                false,
                {"link.insecure_http", "link.default_http_port"}},
        UrlCase{"HttpsPort443",
                "https://other.org:443/",
                P,
                "https://other.org/",
                false,
                false,
                {"link.default_https_port"}},
        UrlCase{"HttpsOtherPort",
                "https://other.org:8443/",
                P,
                "https://other.org:8443/",
                false,
                false,
                {}},
        UrlCase{"Unparsable",
                "https://exa mple.com/",
                P,
                "https://exa mple.com/",
                false,
                false,
                {"link.invalid_url_format"}},
        UrlCase{"UnsafeCharacters",
                "https://other.org/a|b^c",
                P,
                "https://other.org/a|b^c",
                false,
                false,
                {"link.unsafe_character", "link.unsafe_character"}},
        UrlCase{"OpaqueBase",
                "other.html",
                "about:blank",
                "other.html",
                false,
                false,
                {"link.invalid_url_format"}}),
    [](const auto& info) { return info.param.name; });

TEST(LinkAnalyzer, UrlLengthLimitIs2048Bytes) {
  std::string base = "https://other.org/";
  // The base has 18 bytes, so 2030 letters bring the URL to exactly 2048, which still passes; one
  // more letter makes 2049.
  std::string at_limit = base + std::string(2048 - base.size(), 'a');
  std::string over = at_limit + "a";
  EXPECT_FALSE(has(run("<a href='" + at_limit + "'>Text</a>"), "link.url_too_long"));
  EXPECT_TRUE(has(run("<a href='" + over + "'>Text</a>"), "link.url_too_long"));
}

// Has no name, so GoogleTest numbers these cases; the assertion prints the markup to tell which
// one failed.
struct AnchorCase {
  std::string html;
  std::vector<std::string> keys;
};

class AnchorText : public ::testing::TestWithParam<AnchorCase> {};

TEST_P(AnchorText, ReportsEmptyGenericAndUrlAnchors) {
  EXPECT_EQ(run(GetParam().html).keys, GetParam().keys) << GetParam().html;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AnchorText,
    ::testing::Values(AnchorCase{"<a href='/a'>Click Here</a>", {"link.generic_anchor"}},
                      AnchorCase{"<a href='/a'>  read more </a>", {"link.generic_anchor"}},
                      AnchorCase{"<a href='/a'>MORE INFO</a>", {"link.generic_anchor"}},
                      AnchorCase{"<a href='/a'>click here now</a>", {}},
                      AnchorCase{"<a href='/a'> <img src=x> </a>", {"link.empty_anchor"}},
                      AnchorCase{"<a href='/a'>www.example.com</a>", {"link.url_as_anchor"}},
                      AnchorCase{"<a href='/a'>\n  www.example.com</a>", {}},
                      AnchorCase{"<a href='mailto:a@b.c'>read more</a>", {"link.generic_anchor"}}));

TEST(LinkAnalyzer, InconsistentAnchorOnlyOnceATargetHasTwoTexts) {
  // The two first links to /t agree and are quiet. The B makes the target mixed and is reported,
  // and so is the A after it, although it equals the first text. For /u the leading blank alone
  // makes the second text different, which gives the third warning.
  LinkRun r =
      run("<a href='/t'>A</a><a href='/t'>A</a><a href='/t'>B</a><a href='/t'>A</a>"
          "<a href='/u'>A</a><a href='/u'> A</a>");
  EXPECT_EQ(r.keys,
            (std::vector<std::string>{"link.inconsistent_anchor", "link.inconsistent_anchor",
                                      "link.inconsistent_anchor"}));
}

// A target's texts are compared with its first one across hundreds of links, from anchors and
// click handlers alike, while the run's list of records grows.
TEST(LinkAnalyzer, ManyLinksKeepTheFirstAnchorTextOfATarget) {
  std::string body;
  // Each round adds one link to the shared target and one to a target of its own, 600 records in
  // all, so the list has to grow many times while /t keeps its first text.
  for (int i = 0; i < 300; ++i)
    body += "<a href='/t'>A</a><a href='/x" + std::to_string(i) + "'>A</a>";
  // The button comes before the B anchor in the page, but handler links are recorded after all
  // anchors. The anchor therefore gets index 600 and the handler's link index 601.
  body += "<button onclick=\"location='/t'\">A</button><a href='/t'>B</a>";
  const LinkRun r = run(body);
  ASSERT_EQ(r.links.size(), 602u);
  EXPECT_EQ(r.links[600].anchor_text, "B");
  EXPECT_EQ(r.links.back().url, "https://example.com/t");
  // The "B" anchor mixes the target's texts; the handler's link, after all anchors, finds it
  // mixed too.
  EXPECT_EQ(r.keys,
            (std::vector<std::string>{"link.inconsistent_anchor", "link.inconsistent_anchor"}));
}

TEST(LinkAnalyzer, OnclickLocationsFollowAnchorsInOrder) {
  // One handler may hold several locations. Object names match in any case, and quotes written as
  // character references work like plain ones, but '#x' is skipped like a fragment href. The
  // second element gives two links: its href comes first with the anchors, and its onclick target
  // last with the handlers.
  LinkRun r =
      run("<button onclick=\"window.location.href = 'first.html'; "
          "LOCATION.replace( &quot;/second&quot; ); location='#x'\">Go on</button>"
          "<a href='/third' onclick=\"document.location.assign('fourth')\">Next page</a>");
  EXPECT_EQ(urls(r), (std::vector<std::string>{
                         "https://example.com/third", "https://example.com/dir/first.html",
                         "https://example.com/second", "https://example.com/dir/fourth"}));
  // A link from a handler takes the text of the element that carries the handler.
  EXPECT_EQ(r.links[1].anchor_text, "Go on");
}

// Twenty thousand unclosed levels would exhaust the stack if the elements were visited by deep
// recursion, and the stray bytes are not valid UTF-8 in text, href or handler. The test asks only
// that the run finishes and records some link.
TEST(LinkAnalyzer, HostileMarkupDoesNotBreakTheRun) {
  std::string nested;
  for (int i = 0; i < 20000; ++i) nested += "<a href='/x'><span>";
  nested += "\xff\xfe<a href='/\xc3'>\xc3</a><a onclick=\"location='\xff'\">";
  LinkRun r = run(nested);
  EXPECT_FALSE(r.links.empty());
}

// The page analysis runs the check through the interface every check has; a written href that
// cleaning would change is still resolved as written.
TEST(LinkAnalyzer, RunsThroughTheAnalyzerInterface) {
  // The second href reads \"b\" once the C++ escapes are gone. Resolved as written, its
  // backslashes become slashes and its quotes %22, which gives the /%22b/%22 expected below.
  const auto document = base::html::Document::parse(
      "<a href='http://example.com/a?utm_source=x'>click here</a><a href='\\\"b\\\"'>B</a>");
  const auto url = base::Url::parse(kPage);
  ASSERT_TRUE(url);
  // Serves as the reference: the same page run on a concrete analyzer, whose warnings and links
  // the run through the base pointer must equal.
  LinkAnalyzer direct;
  const auto expected =
      std::get<std::vector<WarningOutput>>(run_on_document(direct, document, *url));
  std::unique_ptr<Analyzer> check = std::make_unique<LinkAnalyzer>();
  std::vector<WarningOutput> issues;
  IssueList sink(issues);
  EXPECT_FALSE(check->check(PageFacts(document), *url, sink));
  // The sizes must agree before the loop, which indexes both lists by the same number.
  ASSERT_EQ(issues.size(), expected.size());
  for (std::size_t i = 0; i < issues.size(); ++i) EXPECT_EQ(issues[i].key, expected[i].key);
  // The cast is valid because the object was created as a LinkAnalyzer above. This is a reference
  // to the analyzer's own list, so the second run below changes what it shows.
  const auto& links = static_cast<const LinkAnalyzer&>(*check).links;
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[1].url, "https://example.com/%22b/%22");
  EXPECT_EQ(links, direct.links);
  // A second run on the same object must give the same number of warnings, so what the first run
  // left in it may not add to them.
  const auto analyzed = run_on_document(*check, document, *url);
  ASSERT_TRUE(std::holds_alternative<std::vector<WarningOutput>>(analyzed));
  EXPECT_EQ(std::get<std::vector<WarningOutput>>(analyzed).size(), expected.size());
}

}  // namespace
}  // namespace tarvelin
