/*
 * Runs MetadataAnalyzer over small HTML pages and compares the issues it returns with the expected
 * ones. A page that passes is assembled from string sections; a table case swaps one or more
 * sections, and one shared parameterised body runs the page and compares the issue keys in order.
 * Since the default page yields no issues, a key in a case stems from what that case replaced.
 * Separate tests cover what keys cannot show: message text, severity, the tags and JSON-LD the
 * analyzer keeps after a run, switched-off options, and a second run on the same analyzer.
 */
#include "quarnel/analyzers/metadata_analyzer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "analyzers/analyzer_run.h"
#include "quarnel/page/analyzer_registry.h"
#include "support/repeat.h"
#include "support/warning_lists.h"

namespace tarvelin {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::keys_of;
using testing::messages_of;
using ::testing::UnorderedElementsAre;

// The default canonical link names this same address. Being https, it also lets a relative
// canonical such as /page resolve to a URL that passes the scheme check.
constexpr std::string_view kMetadataPageUrl = "https://example.com/page";

// The content is 54 characters long, inside the accepted range of 50 to 160. Shortening it by more
// than four characters would make unrelated cases report meta.description_too_short.
const std::string kDescription =
    R"(<meta name="description" content="A page about the metadata checks, long enough to pass.">)";
// Kept apart from the description so that a case can swap one tag and append the other unchanged.
// It holds both the width and the initial scale, because the viewport check reports each of them
// separately when it is absent.
const std::string kMetadataViewport =
    R"(<meta name="viewport" content="width=device-width, initial-scale=1">)";

// A page that passes every check; each case replaces one section.
struct MetadataPage {
  // Holds the two essential tags. A case that replaces this section has to put back whichever tag
  // it is not about, or meta.missing_essential joins its keys.
  std::string meta = kDescription + kMetadataViewport;
  std::string title = "<title>Metadata checks</title>";
  // An absolute https address without query or fragment, since each of those properties has its
  // own issue key.
  std::string canonical = R"(<link rel="canonical" href="https://example.com/page">)";
  std::string open_graph = R"(<meta property="og:title" content="Metadata checks">)";
  // A summary card needs a title and a description, so the default carries all three tags. Leaving
  // out the description gives meta.twitter_missing_field.
  std::string twitter = R"(<meta name="twitter:card" content="summary">)"
                        R"(<meta name="twitter:title" content="Metadata checks">)"
                        R"(<meta name="twitter:description" content="All of them">)";
  // An Article must have a headline, hence the extra property. Because this block has a type, it
  // also keeps microdata in the body from being reported, so a case that expects the microdata
  // issue must replace this section too.
  std::string json_ld =
      R"(<script type="application/ld+json">{"@context": "https://schema.org", "@type": "Article", "headline": "Checks"}</script>)";
  // Holds exactly one h1, as none and several are both reported. A case that replaces the body for
  // another reason has to bring its own heading.
  std::string body = "<h1>Metadata checks</h1>";

  // Joins the sections in a fixed order. RecordsEveryMetaElement depends on it: the tags from meta
  // come first, then those from open_graph, then those from twitter.
  std::string html() const {
    return "<!doctype html><html><head>" + meta + title + canonical + open_graph + twitter +
           json_ld + "</head><body>" + body + "</body></html>";
  }
};

// Takes the analyzer from the caller, so that a test can read meta_tags(), open_graph() or
// structured_data() after the run, pass an analyzer with options switched off, or run the same one
// twice.
std::vector<WarningOutput> run(MetadataAnalyzer& analyzer, const MetadataPage& page,
                               std::string_view page_url = kMetadataPageUrl) {
  return testing::run_check(analyzer, page.html(), page_url);
}

// Builds a new analyzer for each call, so nothing carries over between cases. A call with a single
// braced argument, such as run({.title = ...}), can only match this overload, as the other one
// needs two.
std::vector<WarningOutput> run(const MetadataPage& page,
                               std::string_view page_url = kMetadataPageUrl) {
  MetadataAnalyzer analyzer;
  return run(analyzer, page, page_url);
}

using testing::repeat;

// Inserts the content without escaping, so a double quote in it would end the attribute early. The
// tag gets a name attribute, whereas og() writes property; TwitterPropertyIsNotAName relies on
// that difference.
std::string meta(std::string_view name, std::string_view content) {
  return "<meta name=\"" + std::string(name) + "\" content=\"" + std::string(content) + "\">";
}

// One section replaced, and the issue keys expected from it in order.
struct MetadataCase {
  // Becomes the last part of the generated test name, so it has to be unique within its
  // instantiation and made of letters and digits, or GoogleTest rejects it.
  std::string name;
  MetadataPage page;
  // Duplicates count: a check that reports three times needs its key three times, as in
  // ArticleWithTitleOnly. An empty list demands a page without issues.
  std::vector<std::string> keys;
  // Comes last and has a default, so that a case can leave it off. RelativeOnHttpPage sets it,
  // because a relative canonical takes its scheme from the page.
  std::string page_url = std::string(kMetadataPageUrl);
};

// GoogleTest finds this function through argument-dependent lookup. Without it a failing case
// would be shown as a dump of the struct's bytes.
void PrintTo(const MetadataCase& c, std::ostream* os) { *os << c.name; }

// Handed to each instantiation as its last argument, in place of the running number GoogleTest
// would otherwise append.
std::string case_name(const ::testing::TestParamInfo<MetadataCase>& info) {
  return info.param.name;
}

// Has no state of its own; it exists so that several instantiations can share one test body. The
// prefix keeps them apart, giving names such as
// MetaTags/MetadataChecks.ReportsTheExpectedIssuesInOrder/Description49.
class MetadataChecks : public ::testing::TestWithParam<MetadataCase> {};

TEST_P(MetadataChecks, ReportsTheExpectedIssuesInOrder) {
  const MetadataCase& c = GetParam();
  // ElementsAreArray compares position by position, so a change in the sequence of the analyzer's
  // checks breaks cases with several different keys, for example QueryFragmentAndHttp.
  EXPECT_THAT(keys_of(run(c.page, c.page_url)), ElementsAreArray(c.keys));
}

// Guards the premise of the tables. If the default page gained an issue, cases elsewhere would
// show a key they did not cause, and this test would point to the reason.
TEST(MetadataAnalyzer, CleanPageHasNoIssues) { EXPECT_THAT(run(MetadataPage{}), IsEmpty()); }

// Meta content: the byte and character limits, the per-name checks, and which names count.
INSTANTIATE_TEST_SUITE_P(
    MetaTags, MetadataChecks,
    ::testing::Values(
        MetadataCase{"EmptyDescription",
                     {.meta = meta("description", "") + kMetadataViewport},
                     {"meta.missing_content", "meta.description_too_short"}},
        MetadataCase{"DescriptionWithoutContent",
                     {.meta = "<meta name=description>" + kMetadataViewport},
                     {"meta.missing_content", "meta.description_too_short"}},
        MetadataCase{"Description49",
                     {.meta = meta("description", repeat("a", 49)) + kMetadataViewport},
                     {"meta.description_too_short"}},
        MetadataCase{"Description50",
                     {.meta = meta("description", repeat("a", 50)) + kMetadataViewport},
                     {}},
        MetadataCase{"Description160",
                     {.meta = meta("description", repeat("a", 160)) + kMetadataViewport},
                     {}},
        MetadataCase{"Description161",
                     {.meta = meta("description", repeat("a", 161)) + kMetadataViewport},
                     {"meta.description_too_long"}},
        MetadataCase{"DescriptionCountsCharactersNotBytes",
                     {.meta = meta("description", repeat("\u4e2d", 30)) + kMetadataViewport},
                     {"meta.description_too_short"}},
        MetadataCase{"DescriptionUntrimmedForLength",
                     {.meta = meta("description", "   " + repeat("a", 47)) + kMetadataViewport},
                     {}},
        MetadataCase{"TwoAsciiLettersTooShort",
                     {.meta = kDescription + kMetadataViewport + meta("author", "ab")},
                     {"meta.content_too_short"}},
        MetadataCase{"TwoCjkCharactersLongEnough",
                     {.meta = kDescription + kMetadataViewport + meta("author", "\u65e5\u672c")},
                     {}},
        MetadataCase{"BlankAuthor",
                     {.meta = kDescription + kMetadataViewport + meta("author", "  ")},
                     {"meta.missing_content"}},
        MetadataCase{"UncheckedNameIgnored",
                     {.meta = kDescription + kMetadataViewport + meta("keywords", "")},
                     {}},
        MetadataCase{
            "PropertyDescriptionCounts",
            {.meta = R"(<meta property="description" content="short">)" + kMetadataViewport},
            {"meta.description_too_short"}},
        MetadataCase{"NameTrimmedAndLowerCased",
                     {.meta = R"(<meta name=" DESCRIPTION " content="short">)" + kMetadataViewport},
                     {"meta.description_too_short"}},
        MetadataCase{"RobotsNoindexMixedCase",
                     {.meta = kDescription + kMetadataViewport + meta("robots", "NoIndex, FOLLOW")},
                     {"meta.page_noindex"}},
        MetadataCase{"RobotsIndexAndNoindex",
                     {.meta = kDescription + kMetadataViewport + meta("robots", "index,noindex")},
                     {"meta.robots_conflicting_index", "meta.page_noindex"}},
        MetadataCase{
            "RobotsFollowAndNofollow",
            {.meta = kDescription + kMetadataViewport + meta("robots", "follow , nofollow")},
            {"meta.robots_conflicting_follow"}},
        MetadataCase{"RobotsNone",
                     {.meta = kDescription + kMetadataViewport + meta("robots", "none")},
                     {"meta.content_too_short", "meta.page_noindex"}},
        MetadataCase{"RobotsIndexFollow",
                     {.meta = kDescription + kMetadataViewport + meta("robots", "index, follow")},
                     {}},
        MetadataCase{"ViewportWidthOnly",
                     {.meta = kDescription + meta("viewport", "width=device-width")},
                     {"meta.viewport_missing_scale"}},
        MetadataCase{
            "ViewportTestsAreCaseSensitive",
            {.meta = kDescription + meta("viewport", "WIDTH=device-width, initial-scale=1")},
            {"meta.viewport_missing_width"}},
        MetadataCase{
            "ViewportNoZoom",
            {.meta = kDescription +
                     meta("viewport", "width=device-width, initial-scale=1, user-scalable=no")},
            {"meta.viewport_no_zoom"}},
        MetadataCase{"EmptyViewport",
                     {.meta = kDescription + meta("viewport", "")},
                     {"meta.missing_content", "meta.viewport_missing_width",
                      "meta.viewport_missing_scale"}}),
    case_name);

// One tag can draw more than one issue: the description is reported both for its missing content
// and for its length. It has its own length message that quotes the limit of 50, while author gets
// the general one with the tag's name at the end.
TEST(MetadataAnalyzer, MetaTagMessagesNameTheTag) {
  EXPECT_THAT(messages_of(run(
                  {.meta = meta("description", "") + kMetadataViewport + meta("author", "ab")})),
              ElementsAre("Missing content for description",
                          "Description meta tag too short (recommended minimum: 50 characters)",
                          "Content too short for meta tag: author"));
}

TEST(MetadataAnalyzer, EssentialTagsMissing) {
  auto issues = run({.meta = R"(<meta charset="utf-8">)"});
  // Compared without regard to order, so this test does not settle which of the two tags is
  // reported first.
  EXPECT_THAT(messages_of(issues), UnorderedElementsAre("Missing essential meta tag: description",
                                                        "Missing essential meta tag: viewport"));
  // Looks at whichever of the two issues came first, which expects high severity from either.
  EXPECT_EQ(issues[0].severity, Severity::kHigh);
}

// The analyzer keeps a record of the meta elements in document order, including those no check
// cares about. The charset tag is recorded although it has neither a name nor a property.
TEST(MetadataAnalyzer, RecordsEveryMetaElement) {
  MetadataAnalyzer analyzer;
  // The returned issues are dropped on purpose; the run is made for the tag list it leaves in the
  // analyzer.
  run(analyzer, {.meta = R"(<meta charset="utf-8"><meta property="OG:Site" content=" x ">)" +
                         kMetadataViewport});
  // Names are lower-cased but content stays untouched: OG:Site is stored as og:site, while the
  // spaces around x survive. The last four entries come from the default open_graph and twitter
  // sections, which this page does not replace.
  EXPECT_THAT(
      analyzer.meta_tags(),
      ElementsAre(MetaTag{"", ""}, MetaTag{"og:site", " x "},
                  MetaTag{"viewport", "width=device-width, initial-scale=1"},
                  MetaTag{"og:title", "Metadata checks"}, MetaTag{"twitter:card", "summary"},
                  MetaTag{"twitter:title", "Metadata checks"},
                  MetaTag{"twitter:description", "All of them"}));
}

// A title may have 60 characters after trimming: Title60Trimmed has 64 between its tags and
// passes. The ideographic space U+3000 counts as whitespace, so BlankTitle is treated like a page
// without a title. Headings are counted at nested levels too, which is why the second h1 in TwoH1
// sits inside a div.
INSTANTIATE_TEST_SUITE_P(
    TitleAndHeadings, MetadataChecks,
    ::testing::Values(
        MetadataCase{"NoTitle", {.title = ""}, {"meta.missing_title"}},
        MetadataCase{"BlankTitle", {.title = "<title> \n\u3000 </title>"}, {"meta.missing_title"}},
        MetadataCase{"Title60", {.title = "<title>" + repeat("t", 60) + "</title>"}, {}},
        MetadataCase{"Title60Trimmed", {.title = "<title>  " + repeat("t", 60) + "  </title>"}, {}},
        MetadataCase{"Title61",
                     {.title = "<title>" + repeat("t", 61) + "</title>"},
                     {"meta.title_too_long"}},
        MetadataCase{"Title61Cjk",
                     {.title = "<title>" + repeat("\u6587", 61) + "</title>"},
                     {"meta.title_too_long"}},
        MetadataCase{"NoH1", {.body = "<h2>Sub</h2>"}, {"content.missing_h1"}},
        MetadataCase{
            "TwoH1", {.body = "<h1>A</h1><div><h1>B</h1></div>"}, {"content.multiple_h1"}}),
    case_name);

// The number in the title message shows that characters are counted. The title has 61 characters
// of three UTF-8 bytes each, so a byte count would say 183. The heading message likewise carries
// the real total of 3, which the key alone would not tell apart from 2.
TEST(MetadataAnalyzer, TitleAndHeadingMessages) {
  auto issues = run({.title = "<title>" + repeat("\u6587", 61) + "</title>",
                     .body = "<h1>A</h1><h1>B</h1><h1>C</h1>"});
  EXPECT_THAT(messages_of(issues),
              ElementsAre("Title is 61 characters; search results cut it off after about 60",
                          "Page has 3 h1 headings"));
  // The title is judged before the headings, so index 0 is the title issue and index 1 the heading
  // issue.
  EXPECT_EQ(issues[0].severity, Severity::kMedium);
  EXPECT_EQ(issues[1].severity, Severity::kLow);
}

// Spares each case a nested designated initialiser. The other sections keep their passing
// defaults, so only canonical issues can appear.
MetadataPage with_canonical(std::string links) { return {.canonical = std::move(links)}; }

INSTANTIATE_TEST_SUITE_P(
    Canonical, MetadataChecks,
    ::testing::Values(
        MetadataCase{"Missing", with_canonical(""), {"meta.missing_canonical"}},
        MetadataCase{
            "WithoutHref", with_canonical(R"(<link rel="canonical">)"), {"meta.missing_canonical"}},
        MetadataCase{"RelInCapitals", with_canonical(R"(<link rel="Canonical" href="/page">)"), {}},
        MetadataCase{"RelSecondToken",
                     with_canonical(R"(<link rel="alternate canonical" href="/page">)"),
                     {}},
        MetadataCase{"RelSplitAtUnicodeSpace",
                     with_canonical("<link rel=\"alternate\u3000canonical\" href=\"/page\">"),
                     {}},
        MetadataCase{"RelTokenOnlyStartsWithCanonical",
                     with_canonical(R"(<link rel="canonical-url" href="/page">)"),
                     {"meta.missing_canonical"}},
        MetadataCase{"RelativeOnHttpPage",
                     with_canonical(R"(<link rel="canonical" href="page">)"),
                     {"meta.canonical_not_https"},
                     "http://example.com/dir/"},
        MetadataCase{"BareNumberSign",
                     with_canonical(R"(<link rel="canonical" href="https://example.com/page#">)"),
                     {"meta.canonical_has_fragment"}},
        MetadataCase{"BareQuestionMark",
                     with_canonical(R"(<link rel="canonical" href="https://example.com/page?">)"),
                     {"meta.canonical_has_query"}},
        MetadataCase{"QueryFragmentAndHttp",
                     with_canonical(R"(<link rel="canonical" href="http://example.com/?a=1#top">)"),
                     {"meta.canonical_has_fragment", "meta.canonical_has_query",
                      "meta.canonical_not_https"}},
        MetadataCase{"BlankHref",
                     with_canonical(R"(<link rel="canonical" href=" ">)"),
                     {"meta.canonical_empty"}},
        MetadataCase{"NotAUrl",
                     with_canonical(R"(<link rel="canonical" href="https://exa mple.com/">)"),
                     {"meta.canonical_invalid_format"}},
        MetadataCase{"QuotesAndBackslashesCleaned",
                     with_canonical(
                         R"(<link rel="canonical" href="&quot;\https://example.com/page\&quot;">)"),
                     {}},
        MetadataCase{"TwoLinksValidateOnlyTheFirst",
                     with_canonical(R"(<link rel="canonical" href="https://example.com/page">)"
                                    R"(<link rel="canonical" href="http://example.com/page?x#y">)"),
                     {"meta.multiple_canonical"}},
        MetadataCase{"TwoLinksFirstInsecure",
                     with_canonical(R"(<link rel="canonical" href="http://example.com/page">)"
                                    R"(<link rel="canonical" href="https://example.com/page">)"),
                     {"meta.multiple_canonical", "meta.canonical_not_https"}}),
    case_name);

// Of the three links only two are canonical, and the message gives that number. The relative hrefs
// resolve against the https default page, so no scheme issue joins the one expected message.
TEST(MetadataAnalyzer, MultipleCanonicalCountsTheLinks) {
  auto issues = run(with_canonical(R"(<link rel="canonical" href="/a">)"
                                   R"(<link rel="canonical" href="/b">)"
                                   R"(<link rel="alternate" href="/c">)"));
  EXPECT_THAT(messages_of(issues),
              ElementsAre("Page declares 2 canonical URLs; search engines may ignore all of them"));
}

// Takes the complete property name and adds no prefix, so cases can also write names outside og:,
// such as article:published_time. As in meta(), the content is not escaped.
std::string og(std::string_view property, std::string_view content) {
  return "<meta property=\"" + std::string(property) + "\" content=\"" + std::string(content) +
         "\">";
}

// The cases require three properties of an article. With only a title all three are missing; with
// og:modified_time and og:author given, one remains, because article:published_time lacks the og:
// prefix. A later tag replaces an earlier one of the same property, so article followed by website
// ends as website, a type with no requirements here. Twitter tags are read from name alone, and a
// page that has such tags but no twitter:card is left unreported.
INSTANTIATE_TEST_SUITE_P(
    SocialTags, MetadataChecks,
    ::testing::Values(
        MetadataCase{"NoOpenGraph", {.open_graph = ""}, {"meta.no_opengraph"}},
        MetadataCase{"OpenGraphWithoutContentSkipped",
                     {.open_graph = R"(<meta property="og:title">)"},
                     {"meta.no_opengraph"}},
        MetadataCase{
            "ArticleWithTitleOnly",
            {.open_graph = og("og:type", "article") + og("og:title", "T")},
            {"meta.og_missing_property", "meta.og_missing_property", "meta.og_missing_property"}},
        MetadataCase{
            "ArticlePropertiesWithoutOgPrefixDoNotCount",
            {.open_graph = og("og:type", "article") + og("article:published_time", "2024") +
                           og("og:modified_time", "2024") + og("og:author", "A")},
            {"meta.og_missing_property"}},
        MetadataCase{"UnknownType", {.open_graph = og("og:type", "website")}, {}},
        MetadataCase{"LaterTagOverwrites",
                     {.open_graph = og("og:type", "article") + og("og:type", "website")},
                     {}},
        MetadataCase{"NoTwitterCard", {.twitter = ""}, {"meta.no_twitter_card"}},
        MetadataCase{"TwitterWithoutCard", {.twitter = meta("twitter:title", "T")}, {}},
        MetadataCase{"SummaryMissingDescription",
                     {.twitter = meta("twitter:card", "summary") + meta("twitter:title", "T")},
                     {"meta.twitter_missing_field"}},
        MetadataCase{"LargeImageMissingImage",
                     {.twitter = meta("twitter:card", "summary_large_image") +
                                 meta("twitter:title", "T") + meta("twitter:description", "D")},
                     {"meta.twitter_missing_field"}},
        MetadataCase{"TwitterPropertyIsNotAName",
                     {.twitter = og("twitter:card", "summary")},
                     {"meta.no_twitter_card"}}),
    case_name);

// Gives each type all but one of the fields checked here: the product has an amount but no
// currency, and the summary card a description but no title. The messages must therefore name both
// the type and the absent field.
TEST(MetadataAnalyzer, SocialTagMessagesNameTypeAndProperty) {
  MetadataAnalyzer analyzer;
  auto issues = run(
      analyzer,
      {.open_graph = og("og:type", "product") + og("og:price:amount", "5") + og("og:og:title", "T"),
       .twitter = meta("twitter:card", "summary") + meta("twitter:description", "D")});
  EXPECT_THAT(messages_of(issues),
              ElementsAre("Missing required OpenGraph property for type product: price:currency",
                          "Missing required Twitter Card field for type summary: title"));
  EXPECT_EQ(issues[0].severity, Severity::kLow);
  // Properties are stored without their prefix, and og:og:title ends up as plain title, so a
  // doubled prefix is removed as well.
  EXPECT_EQ(analyzer.open_graph(),
            (SocialTags{{"type", "product"}, {"price:amount", "5"}, {"title", "T"}}));
  EXPECT_EQ(analyzer.twitter_card(), (SocialTags{{"card", "summary"}, {"description", "D"}}));
}

// Wraps the JSON unchanged in the script type the analyzer reads. Joining two results with + puts
// two separate blocks on the page, which lets a case place a broken block before a good one.
std::string ld(std::string_view json) {
  return "<script type=\"application/ld+json\">" + std::string(json) + "</script>";
}

// Arrays and @graph are examined item by item, and an object with @graph is not judged by its own
// type: in GraphItemsExaminedOwnTypeIgnored both issues come from the Event, which lacks startDate
// and location. If @type is an array, its first string decides, so [1, "Thing", "Article"] is a
// Thing and needs no headline. Type names are case-sensitive. A requirement is met by the key
// being present, even with a null value. Valid JSON that is no object, such as 5, has no type,
// whereas trailing text makes the whole block invalid.
INSTANTIATE_TEST_SUITE_P(
    JsonLd, MetadataChecks,
    ::testing::Values(
        MetadataCase{"ArrayWithUntypedItem",
                     {.json_ld = ld(R"([{"@type": "Article", "headline": "H"}, {"name": "x"}])")},
                     {"meta.schema_missing_type"}},
        MetadataCase{"TypeArrayUsesFirstString",
                     {.json_ld = ld(R"({"@type": [1, "Thing", "Article"]})")},
                     {}},
        MetadataCase{"TypeArrayOfArticle",
                     {.json_ld = ld(R"({"@type": ["Article"]})")},
                     {"meta.schema_missing_property"}},
        MetadataCase{"TypeArrayWithoutString",
                     {.json_ld = ld(R"({"@type": [1, null]})")},
                     {"meta.schema_missing_type"}},
        MetadataCase{"LowerCaseTypeNotInTable", {.json_ld = ld(R"({"@type": "article"})")}, {}},
        MetadataCase{
            "GraphItemsExaminedOwnTypeIgnored",
            {.json_ld = ld(R"({"@type": "Product", "@graph": [{"@type": "Event", "name": "E"},
                                {"@type": "Person", "name": "P"}]})")},
            {"meta.schema_missing_property", "meta.schema_missing_property"}},
        MetadataCase{"NullSatisfiesRequirement",
                     {.json_ld = ld(R"({"@type": "Person", "name": null})")},
                     {}},
        MetadataCase{
            "ContextIsNoProperty",
            {.json_ld = ld(R"({"@type": "Organization", "@context": "https://schema.org"})")},
            {"meta.schema_missing_property"}},
        MetadataCase{"LiteralNull", {.json_ld = ld("null")}, {"meta.schema_missing_type"}},
        MetadataCase{"Number", {.json_ld = ld(" 5 ")}, {"meta.schema_missing_type"}},
        MetadataCase{"String", {.json_ld = ld(R"("Article")")}, {"meta.schema_missing_type"}},
        MetadataCase{"TrailingCharacters",
                     {.json_ld = ld(R"({"@type": "Person", "name": "P"} x)")},
                     {"meta.schema_invalid_json"}},
        MetadataCase{"EmptyBlock", {.json_ld = ld("")}, {"meta.schema_invalid_json"}},
        MetadataCase{"LaterBlocksStillExamined",
                     {.json_ld = ld("{") + ld(R"({"@type": "Article"})")},
                     {"meta.schema_invalid_json", "meta.schema_missing_property"}},
        MetadataCase{"OtherScriptTypesIgnored",
                     {.json_ld = R"(<script type="application/json">{</script>)"},
                     {}}),
    case_name);

// The first block parses but lacks two properties, which gives two issues. The second closes its
// array with a brace, a syntax error, which gives the third.
TEST(MetadataAnalyzer, JsonLdMessages) {
  MetadataAnalyzer analyzer;
  auto issues = run(
      analyzer, {.json_ld = ld(R"({"@type": "Event", "name": "E"})") + ld(R"({"@type": [true})")});
  // Stops the test when the count is off, because the lines below index up to issues[2].
  ASSERT_EQ(issues.size(), 3u);
  EXPECT_EQ(issues[0].message, "Missing required Schema.org property for type Event: startDate");
  EXPECT_EQ(issues[1].message, "Missing required Schema.org property for type Event: location");
  EXPECT_EQ(issues[0].severity, Severity::kMedium);
  // Only the fixed prefix and the position are matched, so the wording of the parser's error in
  // between may vary.
  EXPECT_THAT(issues[2].message, HasSubstr("Invalid Schema.org JSON-LD: "));
  EXPECT_THAT(issues[2].message, HasSubstr("line 1 column"));
  EXPECT_EQ(issues[2].severity, Severity::kHigh);
  // Only the block that parsed is kept: the page has two scripts, the list one entry.
  ASSERT_EQ(analyzer.structured_data().size(), 1u);
  EXPECT_EQ(analyzer.structured_data()[0].get()["@type"], "Event");
}

TEST(MetadataAnalyzer, DeeplyNestedJsonLdIsInvalidNotACrash) {
  // The brackets balance, so the text is well-formed JSON and only its depth of 100,000 levels can
  // be the reason to reject it. A parser that recursed once per level without a limit could
  // exhaust the stack here.
  auto issues = run({.json_ld = ld(repeat("[", 100000) + repeat("]", 100000))});
  EXPECT_THAT(keys_of(issues), ElementsAre("meta.schema_invalid_json"));
}

// Each copy in a body counts separately, so WithoutJsonLd, which uses it twice, expects the issue
// twice.
const std::string kMicrodata = R"(<div itemscope itemtype="https://schema.org/Product"></div>)";

// Microdata is reported when the page has no JSON-LD item with a type. The default Article
// therefore silences it, while a block that does not parse and an object without @type do not, so
// WithOnlyBrokenJsonLd gets the microdata key after the two JSON-LD ones. An itemtype that merely
// has Schema.Org in its path on another host is not counted.
INSTANTIATE_TEST_SUITE_P(
    Microdata, MetadataChecks,
    ::testing::Values(
        MetadataCase{"WithoutJsonLd",
                     {.json_ld = "", .body = "<h1>M</h1>" + kMicrodata + kMicrodata},
                     {"meta.schema_using_microdata", "meta.schema_using_microdata"}},
        MetadataCase{"WithTypedJsonLd", {.body = "<h1>M</h1>" + kMicrodata}, {}},
        MetadataCase{"WithOnlyBrokenJsonLd",
                     {.json_ld = ld("{") + ld("{}"), .body = "<h1>M</h1>" + kMicrodata},
                     {"meta.schema_invalid_json", "meta.schema_missing_type",
                      "meta.schema_using_microdata"}},
        MetadataCase{"OtherVocabulary",
                     {.json_ld = "",
                      .body = R"(<h1>M</h1><div itemtype="https://example.org/Schema.Org"></div>)"},
                     {}}),
    case_name);

// Replaces all seven sections so that most groups of checks report in a single run, which fixes
// their sequence. Adding a check to the analyzer in the middle of that sequence means extending
// this list at the same place.
TEST(MetadataAnalyzer, IssuesFollowTheOrderOfTheChecks) {
  // The JSON-LD block is an empty array: valid, with no item that could lack a type. It adds no
  // issue itself and leaves no typed item that would silence the microdata in the body.
  auto issues = run({.meta = meta("robots", "noindex"),
                     .title = "",
                     .canonical = "",
                     .open_graph = "",
                     .twitter = "",
                     .json_ld = ld("[]"),
                     .body = kMicrodata});
  EXPECT_THAT(
      keys_of(issues),
      ElementsAre("meta.page_noindex", "meta.missing_essential", "meta.missing_essential",
                  "meta.missing_title", "content.missing_h1", "meta.missing_canonical",
                  "meta.no_opengraph", "meta.no_twitter_card", "meta.schema_using_microdata"));
}

TEST(MetadataAnalyzer, SwitchedOffChecksReportNothing) {
  // The Open Graph article and the JSON-LD Event both lack required properties, so the empty
  // result below is due to the switch and not to a page with nothing to report.
  const MetadataPage page{.open_graph = og("og:type", "article"),
                          .twitter = meta("twitter:card", "app"),
                          .json_ld = ld(R"({"@type": "Event"})"),
                          .body = "<h1>M</h1>" + kMicrodata};

  MetadataAnalyzer unvalidated({.validation = false});
  EXPECT_THAT(run(unvalidated, page), IsEmpty());

  // Here the sections are absent altogether. With the default options this page would report the
  // missing Open Graph and Twitter tags and the microdata, so the test also shows that
  // structured_data covers microdata and not just JSON-LD.
  MetadataAnalyzer bare({.structured_data = false, .open_graph = false, .twitter_card = false});
  EXPECT_THAT(run(bare, {.open_graph = "", .twitter = "", .json_ld = "", .body = page.body}),
              IsEmpty());
}

// State kept from the first page would hide the expected issues: its description and viewport
// would satisfy the essential tags, and its typed JSON-LD would silence the microdata.
TEST(MetadataAnalyzer, SecondRunJudgesOnlyItsOwnPage) {
  MetadataAnalyzer analyzer;
  run(analyzer, MetadataPage{});
  EXPECT_THAT(
      keys_of(run(analyzer, {.meta = "", .json_ld = "", .body = "<h1>M</h1>" + kMicrodata})),
      ElementsAre("meta.missing_essential", "meta.missing_essential",
                  "meta.schema_using_microdata"));
}

TEST(MetadataAnalyzer, PageCheckFactoryBuildsAFreshOne) {
  const AnalyzerSettings settings = AnalyzerSettings::defaults();
  std::unique_ptr<Analyzer> check = create_page_check(
      AnalyzerKind::kMetadata, {.page_url = kMetadataPageUrl, .settings = settings});
  // The factory returns a pointer to the base class, so the cast is what proves the kind was
  // mapped to the right analyzer. It yields null for another type, which has to be ruled out
  // before the pointer is used.
  auto* metadata = dynamic_cast<MetadataAnalyzer*>(check.get());
  ASSERT_NE(metadata, nullptr);
  // No page has been checked yet, so a tag in the list could only come from state shared with
  // another analyzer.
  EXPECT_THAT(metadata->meta_tags(), IsEmpty());
}

}  // namespace
}  // namespace tarvelin
