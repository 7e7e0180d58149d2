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

constexpr std::string_view kPageUrl = "https://example.com/page";

const std::string kDescription =
    R"(<meta name="description" content="A page about the metadata checks, long enough to pass.">)";
const std::string kViewport =
    R"(<meta name="viewport" content="width=device-width, initial-scale=1">)";

// A page that passes every check; each case replaces one section.
struct Page {
  std::string meta = kDescription + kViewport;
  std::string title = "<title>Metadata checks</title>";
  std::string canonical = R"(<link rel="canonical" href="https://example.com/page">)";
  std::string open_graph = R"(<meta property="og:title" content="Metadata checks">)";
  std::string twitter = R"(<meta name="twitter:card" content="summary">)"
                        R"(<meta name="twitter:title" content="Metadata checks">)"
                        R"(<meta name="twitter:description" content="All of them">)";
  std::string json_ld =
      R"(<script type="application/ld+json">{"@context": "https://schema.org", "@type": "Article", "headline": "Checks"}</script>)";
  std::string body = "<h1>Metadata checks</h1>";

  std::string html() const {
    return "<!doctype html><html><head>" + meta + title + canonical + open_graph + twitter +
           json_ld + "</head><body>" + body + "</body></html>";
  }
};

std::vector<WarningOutput> run(MetadataAnalyzer& analyzer, const Page& page,
                               std::string_view page_url = kPageUrl) {
  return testing::run_check(analyzer, page.html(), page_url);
}

std::vector<WarningOutput> run(const Page& page, std::string_view page_url = kPageUrl) {
  MetadataAnalyzer analyzer;
  return run(analyzer, page, page_url);
}

std::string repeat(std::string_view piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

std::string meta(std::string_view name, std::string_view content) {
  return "<meta name=\"" + std::string(name) + "\" content=\"" + std::string(content) + "\">";
}

// One section replaced, and the issue keys expected from it in order.
struct Case {
  std::string name;
  Page page;
  std::vector<std::string> keys;
  std::string page_url = std::string(kPageUrl);
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::string case_name(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

class MetadataChecks : public ::testing::TestWithParam<Case> {};

TEST_P(MetadataChecks, ReportsTheExpectedIssuesInOrder) {
  const Case& c = GetParam();
  EXPECT_THAT(keys_of(run(c.page, c.page_url)), ElementsAreArray(c.keys));
}

TEST(MetadataAnalyzer, CleanPageHasNoIssues) { EXPECT_THAT(run(Page{}), IsEmpty()); }

// Meta content: the byte and character limits, the per-name checks, and which names count.
INSTANTIATE_TEST_SUITE_P(
    MetaTags, MetadataChecks,
    ::testing::Values(
        Case{"EmptyDescription",
             {.meta = meta("description", "") + kViewport},
             {"meta.missing_content", "meta.description_too_short"}},
        Case{"DescriptionWithoutContent",
             {.meta = "<meta name=description>" + kViewport},
             {"meta.missing_content", "meta.description_too_short"}},
        Case{"Description49",
             {.meta = meta("description", repeat("a", 49)) + kViewport},
             {"meta.description_too_short"}},
        Case{"Description50", {.meta = meta("description", repeat("a", 50)) + kViewport}, {}},
        Case{"Description160", {.meta = meta("description", repeat("a", 160)) + kViewport}, {}},
        Case{"Description161",
             {.meta = meta("description", repeat("a", 161)) + kViewport},
             {"meta.description_too_long"}},
        Case{"DescriptionCountsCharactersNotBytes",
             {.meta = meta("description", repeat("\u4e2d", 30)) + kViewport},
             {"meta.description_too_short"}},
        Case{"DescriptionUntrimmedForLength",
             {.meta = meta("description", "   " + repeat("a", 47)) + kViewport},
             {}},
        Case{"TwoAsciiLettersTooShort",
             {.meta = kDescription + kViewport + meta("author", "ab")},
             {"meta.content_too_short"}},
        Case{"TwoCjkCharactersLongEnough",
             {.meta = kDescription + kViewport + meta("author", "\u65e5\u672c")},
             {}},
        Case{"BlankAuthor",
             {.meta = kDescription + kViewport + meta("author", "  ")},
             {"meta.missing_content"}},
        Case{"UncheckedNameIgnored", {.meta = kDescription + kViewport + meta("keywords", "")}, {}},
        Case{"PropertyDescriptionCounts",
             {.meta = R"(<meta property="description" content="short">)" + kViewport},
             {"meta.description_too_short"}},
        Case{"NameTrimmedAndLowerCased",
             {.meta = R"(<meta name=" DESCRIPTION " content="short">)" + kViewport},
             {"meta.description_too_short"}},
        Case{"RobotsNoindexMixedCase",
             {.meta = kDescription + kViewport + meta("robots", "NoIndex, FOLLOW")},
             {"meta.page_noindex"}},
        Case{"RobotsIndexAndNoindex",
             {.meta = kDescription + kViewport + meta("robots", "index,noindex")},
             {"meta.robots_conflicting_index", "meta.page_noindex"}},
        Case{"RobotsFollowAndNofollow",
             {.meta = kDescription + kViewport + meta("robots", "follow , nofollow")},
             {"meta.robots_conflicting_follow"}},
        Case{"RobotsNone",
             {.meta = kDescription + kViewport + meta("robots", "none")},
             {"meta.content_too_short", "meta.page_noindex"}},
        Case{"RobotsIndexFollow",
             {.meta = kDescription + kViewport + meta("robots", "index, follow")},
             {}},
        Case{"ViewportWidthOnly",
             {.meta = kDescription + meta("viewport", "width=device-width")},
             {"meta.viewport_missing_scale"}},
        Case{"ViewportTestsAreCaseSensitive",
             {.meta = kDescription + meta("viewport", "WIDTH=device-width, initial-scale=1")},
             {"meta.viewport_missing_width"}},
        Case{"ViewportNoZoom",
             {.meta = kDescription +
                      meta("viewport", "width=device-width, initial-scale=1, user-scalable=no")},
             {"meta.viewport_no_zoom"}},
        Case{"EmptyViewport",
             {.meta = kDescription + meta("viewport", "")},
             {"meta.missing_content", "meta.viewport_missing_width",
              "meta.viewport_missing_scale"}}),
    case_name);

TEST(MetadataAnalyzer, MetaTagMessagesNameTheTag) {
  EXPECT_THAT(
      messages_of(run({.meta = meta("description", "") + kViewport + meta("author", "ab")})),
      ElementsAre("Missing content for description",
                  "Description meta tag too short (recommended minimum: 50 characters)",
                  "Content too short for meta tag: author"));
}

TEST(MetadataAnalyzer, EssentialTagsMissing) {
  auto issues = run({.meta = R"(<meta charset="utf-8">)"});
  EXPECT_THAT(messages_of(issues), UnorderedElementsAre("Missing essential meta tag: description",
                                                        "Missing essential meta tag: viewport"));
  EXPECT_EQ(issues[0].severity, Severity::kHigh);
}

TEST(MetadataAnalyzer, RecordsEveryMetaElement) {
  MetadataAnalyzer analyzer;
  run(analyzer,
      {.meta = R"(<meta charset="utf-8"><meta property="OG:Site" content=" x ">)" + kViewport});
  EXPECT_THAT(
      analyzer.meta_tags(),
      ElementsAre(MetaTag{"", ""}, MetaTag{"og:site", " x "},
                  MetaTag{"viewport", "width=device-width, initial-scale=1"},
                  MetaTag{"og:title", "Metadata checks"}, MetaTag{"twitter:card", "summary"},
                  MetaTag{"twitter:title", "Metadata checks"},
                  MetaTag{"twitter:description", "All of them"}));
}

INSTANTIATE_TEST_SUITE_P(
    TitleAndHeadings, MetadataChecks,
    ::testing::Values(
        Case{"NoTitle", {.title = ""}, {"meta.missing_title"}},
        Case{"BlankTitle", {.title = "<title> \n\u3000 </title>"}, {"meta.missing_title"}},
        Case{"Title60", {.title = "<title>" + repeat("t", 60) + "</title>"}, {}},
        Case{"Title60Trimmed", {.title = "<title>  " + repeat("t", 60) + "  </title>"}, {}},
        Case{"Title61",
             {.title = "<title>" + repeat("t", 61) + "</title>"},
             {"meta.title_too_long"}},
        Case{"Title61Cjk",
             {.title = "<title>" + repeat("\u6587", 61) + "</title>"},
             {"meta.title_too_long"}},
        Case{"NoH1", {.body = "<h2>Sub</h2>"}, {"content.missing_h1"}},
        Case{"TwoH1", {.body = "<h1>A</h1><div><h1>B</h1></div>"}, {"content.multiple_h1"}}),
    case_name);

TEST(MetadataAnalyzer, TitleAndHeadingMessages) {
  auto issues = run({.title = "<title>" + repeat("\u6587", 61) + "</title>",
                     .body = "<h1>A</h1><h1>B</h1><h1>C</h1>"});
  EXPECT_THAT(messages_of(issues),
              ElementsAre("Title is 61 characters; search results cut it off after about 60",
                          "Page has 3 h1 headings"));
  EXPECT_EQ(issues[0].severity, Severity::kMedium);
  EXPECT_EQ(issues[1].severity, Severity::kLow);
}

Page with_canonical(std::string links) { return {.canonical = std::move(links)}; }

INSTANTIATE_TEST_SUITE_P(
    Canonical, MetadataChecks,
    ::testing::Values(
        Case{"Missing", with_canonical(""), {"meta.missing_canonical"}},
        Case{
            "WithoutHref", with_canonical(R"(<link rel="canonical">)"), {"meta.missing_canonical"}},
        Case{"RelInCapitals", with_canonical(R"(<link rel="Canonical" href="/page">)"), {}},
        Case{"RelSecondToken",
             with_canonical(R"(<link rel="alternate canonical" href="/page">)"),
             {}},
        Case{"RelSplitAtUnicodeSpace",
             with_canonical("<link rel=\"alternate\u3000canonical\" href=\"/page\">"),
             {}},
        Case{"RelTokenOnlyStartsWithCanonical",
             with_canonical(R"(<link rel="canonical-url" href="/page">)"),
             {"meta.missing_canonical"}},
        Case{"RelativeOnHttpPage",
             with_canonical(R"(<link rel="canonical" href="page">)"),
             {"meta.canonical_not_https"},
             "http://example.com/dir/"},
        Case{"BareNumberSign",
             with_canonical(R"(<link rel="canonical" href="https://example.com/page#">)"),
             {"meta.canonical_has_fragment"}},
        Case{"BareQuestionMark",
             with_canonical(R"(<link rel="canonical" href="https://example.com/page?">)"),
             {"meta.canonical_has_query"}},
        Case{"QueryFragmentAndHttp",
             with_canonical(R"(<link rel="canonical" href="http://example.com/?a=1#top">)"),
             {"meta.canonical_has_fragment", "meta.canonical_has_query",
              "meta.canonical_not_https"}},
        Case{"BlankHref",
             with_canonical(R"(<link rel="canonical" href=" ">)"),
             {"meta.canonical_empty"}},
        Case{"NotAUrl",
             with_canonical(R"(<link rel="canonical" href="https://exa mple.com/">)"),
             {"meta.canonical_invalid_format"}},
        Case{"QuotesAndBackslashesCleaned",
             with_canonical(
                 R"(<link rel="canonical" href="&quot;\https://example.com/page\&quot;">)"),
             {}},
        Case{"TwoLinksValidateOnlyTheFirst",
             with_canonical(R"(<link rel="canonical" href="https://example.com/page">)"
                            R"(<link rel="canonical" href="http://example.com/page?x#y">)"),
             {"meta.multiple_canonical"}},
        Case{"TwoLinksFirstInsecure",
             with_canonical(R"(<link rel="canonical" href="http://example.com/page">)"
                            R"(<link rel="canonical" href="https://example.com/page">)"),
             {"meta.multiple_canonical", "meta.canonical_not_https"}}),
    case_name);

TEST(MetadataAnalyzer, MultipleCanonicalCountsTheLinks) {
  auto issues = run(with_canonical(R"(<link rel="canonical" href="/a">)"
                                   R"(<link rel="canonical" href="/b">)"
                                   R"(<link rel="alternate" href="/c">)"));
  EXPECT_THAT(messages_of(issues),
              ElementsAre("Page declares 2 canonical URLs; search engines may ignore all of them"));
}

std::string og(std::string_view property, std::string_view content) {
  return "<meta property=\"" + std::string(property) + "\" content=\"" + std::string(content) +
         "\">";
}

INSTANTIATE_TEST_SUITE_P(
    SocialTags, MetadataChecks,
    ::testing::Values(
        Case{"NoOpenGraph", {.open_graph = ""}, {"meta.no_opengraph"}},
        Case{"OpenGraphWithoutContentSkipped",
             {.open_graph = R"(<meta property="og:title">)"},
             {"meta.no_opengraph"}},
        Case{"ArticleWithTitleOnly",
             {.open_graph = og("og:type", "article") + og("og:title", "T")},
             {"meta.og_missing_property", "meta.og_missing_property", "meta.og_missing_property"}},
        Case{"ArticlePropertiesWithoutOgPrefixDoNotCount",
             {.open_graph = og("og:type", "article") + og("article:published_time", "2024") +
                            og("og:modified_time", "2024") + og("og:author", "A")},
             {"meta.og_missing_property"}},
        Case{"UnknownType", {.open_graph = og("og:type", "website")}, {}},
        Case{"LaterTagOverwrites",
             {.open_graph = og("og:type", "article") + og("og:type", "website")},
             {}},
        Case{"NoTwitterCard", {.twitter = ""}, {"meta.no_twitter_card"}},
        Case{"TwitterWithoutCard", {.twitter = meta("twitter:title", "T")}, {}},
        Case{"SummaryMissingDescription",
             {.twitter = meta("twitter:card", "summary") + meta("twitter:title", "T")},
             {"meta.twitter_missing_field"}},
        Case{"LargeImageMissingImage",
             {.twitter = meta("twitter:card", "summary_large_image") + meta("twitter:title", "T") +
                         meta("twitter:description", "D")},
             {"meta.twitter_missing_field"}},
        Case{"TwitterPropertyIsNotAName",
             {.twitter = og("twitter:card", "summary")},
             {"meta.no_twitter_card"}}),
    case_name);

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
  EXPECT_EQ(analyzer.open_graph(),
            (SocialTags{{"type", "product"}, {"price:amount", "5"}, {"title", "T"}}));
  EXPECT_EQ(analyzer.twitter_card(), (SocialTags{{"card", "summary"}, {"description", "D"}}));
}

std::string ld(std::string_view json) {
  return "<script type=\"application/ld+json\">" + std::string(json) + "</script>";
}

INSTANTIATE_TEST_SUITE_P(
    JsonLd, MetadataChecks,
    ::testing::Values(
        Case{"ArrayWithUntypedItem",
             {.json_ld = ld(R"([{"@type": "Article", "headline": "H"}, {"name": "x"}])")},
             {"meta.schema_missing_type"}},
        Case{"TypeArrayUsesFirstString",
             {.json_ld = ld(R"({"@type": [1, "Thing", "Article"]})")},
             {}},
        Case{"TypeArrayOfArticle",
             {.json_ld = ld(R"({"@type": ["Article"]})")},
             {"meta.schema_missing_property"}},
        Case{"TypeArrayWithoutString",
             {.json_ld = ld(R"({"@type": [1, null]})")},
             {"meta.schema_missing_type"}},
        Case{"LowerCaseTypeNotInTable", {.json_ld = ld(R"({"@type": "article"})")}, {}},
        Case{"GraphItemsExaminedOwnTypeIgnored",
             {.json_ld = ld(R"({"@type": "Product", "@graph": [{"@type": "Event", "name": "E"},
                                {"@type": "Person", "name": "P"}]})")},
             {"meta.schema_missing_property", "meta.schema_missing_property"}},
        Case{"NullSatisfiesRequirement",
             {.json_ld = ld(R"({"@type": "Person", "name": null})")},
             {}},
        Case{"ContextIsNoProperty",
             {.json_ld = ld(R"({"@type": "Organization", "@context": "https://schema.org"})")},
             {"meta.schema_missing_property"}},
        Case{"LiteralNull", {.json_ld = ld("null")}, {"meta.schema_missing_type"}},
        Case{"Number", {.json_ld = ld(" 5 ")}, {"meta.schema_missing_type"}},
        Case{"String", {.json_ld = ld(R"("Article")")}, {"meta.schema_missing_type"}},
        Case{"TrailingCharacters",
             {.json_ld = ld(R"({"@type": "Person", "name": "P"} x)")},
             {"meta.schema_invalid_json"}},
        Case{"EmptyBlock", {.json_ld = ld("")}, {"meta.schema_invalid_json"}},
        Case{"LaterBlocksStillExamined",
             {.json_ld = ld("{") + ld(R"({"@type": "Article"})")},
             {"meta.schema_invalid_json", "meta.schema_missing_property"}},
        Case{"OtherScriptTypesIgnored",
             {.json_ld = R"(<script type="application/json">{</script>)"},
             {}}),
    case_name);

TEST(MetadataAnalyzer, JsonLdMessages) {
  MetadataAnalyzer analyzer;
  auto issues = run(
      analyzer, {.json_ld = ld(R"({"@type": "Event", "name": "E"})") + ld(R"({"@type": [true})")});
  ASSERT_EQ(issues.size(), 3u);
  EXPECT_EQ(issues[0].message, "Missing required Schema.org property for type Event: startDate");
  EXPECT_EQ(issues[1].message, "Missing required Schema.org property for type Event: location");
  EXPECT_EQ(issues[0].severity, Severity::kMedium);
  EXPECT_THAT(issues[2].message, HasSubstr("Invalid Schema.org JSON-LD: "));
  EXPECT_THAT(issues[2].message, HasSubstr("line 1 column"));
  EXPECT_EQ(issues[2].severity, Severity::kHigh);
  ASSERT_EQ(analyzer.structured_data().size(), 1u);
  EXPECT_EQ(analyzer.structured_data()[0].get()["@type"], "Event");
}

TEST(MetadataAnalyzer, DeeplyNestedJsonLdIsInvalidNotACrash) {
  auto issues = run({.json_ld = ld(repeat("[", 100000) + repeat("]", 100000))});
  EXPECT_THAT(keys_of(issues), ElementsAre("meta.schema_invalid_json"));
}

const std::string kMicrodata = R"(<div itemscope itemtype="https://schema.org/Product"></div>)";

INSTANTIATE_TEST_SUITE_P(
    Microdata, MetadataChecks,
    ::testing::Values(
        Case{"WithoutJsonLd",
             {.json_ld = "", .body = "<h1>M</h1>" + kMicrodata + kMicrodata},
             {"meta.schema_using_microdata", "meta.schema_using_microdata"}},
        Case{"WithTypedJsonLd", {.body = "<h1>M</h1>" + kMicrodata}, {}},
        Case{"WithOnlyBrokenJsonLd",
             {.json_ld = ld("{") + ld("{}"), .body = "<h1>M</h1>" + kMicrodata},
             {"meta.schema_invalid_json", "meta.schema_missing_type",
              "meta.schema_using_microdata"}},
        Case{"OtherVocabulary",
             {.json_ld = "",
              .body = R"(<h1>M</h1><div itemtype="https://example.org/Schema.Org"></div>)"},
             {}}),
    case_name);

TEST(MetadataAnalyzer, IssuesFollowTheOrderOfTheChecks) {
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
  const Page page{.open_graph = og("og:type", "article"),
                  .twitter = meta("twitter:card", "app"),
                  .json_ld = ld(R"({"@type": "Event"})"),
                  .body = "<h1>M</h1>" + kMicrodata};

  MetadataAnalyzer unvalidated({.validation = false});
  EXPECT_THAT(run(unvalidated, page), IsEmpty());

  MetadataAnalyzer bare({.structured_data = false, .open_graph = false, .twitter_card = false});
  EXPECT_THAT(run(bare, {.open_graph = "", .twitter = "", .json_ld = "", .body = page.body}),
              IsEmpty());
}

TEST(MetadataAnalyzer, SecondRunJudgesOnlyItsOwnPage) {
  MetadataAnalyzer analyzer;
  run(analyzer, Page{});
  EXPECT_THAT(
      keys_of(run(analyzer, {.meta = "", .json_ld = "", .body = "<h1>M</h1>" + kMicrodata})),
      ElementsAre("meta.missing_essential", "meta.missing_essential",
                  "meta.schema_using_microdata"));
}

TEST(MetadataAnalyzer, PageCheckFactoryBuildsAFreshOne) {
  const AnalyzerSettings settings = AnalyzerSettings::defaults();
  std::unique_ptr<Analyzer> check =
      create_page_check(AnalyzerKind::kMetadata, {.page_url = kPageUrl, .settings = settings});
  auto* metadata = dynamic_cast<MetadataAnalyzer*>(check.get());
  ASSERT_NE(metadata, nullptr);
  EXPECT_THAT(metadata->meta_tags(), IsEmpty());
}

}  // namespace
}  // namespace tarvelin
