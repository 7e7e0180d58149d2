/*
 * Builds small HTML pages as strings, runs the structured data analyzer over them, and compares
 * both the issues it reports and the items it records. The JSON-LD, microdata and RDFa readers are
 * exercised alone and together, with tables for message texts and item limits and single tests for
 * depth, size and repetition bounds. Control passes through one helper that parses the page, calls
 * the check and returns the issues. The recorded items stay in the analyzer, so a test sets its
 * options before the run, reads its records afterwards, and takes a fresh analyzer where earlier
 * records would blur the result.
 */
#include "quarnel/analyzers/structured_data_analyzer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/html/document.h"
#include "quarnel/analyzers/structured_data_analyzer_markup.h"
#include "support/repeat.h"
#include "support/warning_lists.h"

namespace tarvelin {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::messages_of;

// The analyzer comes in by reference because half of the result stays in it: the caller reads its
// item lists once this returns. The parsed document is local and gone by then, so what the tests
// read from the records has outlived the page.
std::vector<WarningOutput> run(StructuredDataAnalyzer& analyzer, const std::string& html) {
  const base::html::Document document = base::html::Document::parse(html);
  std::vector<WarningOutput> issues;
  IssueList list(issues);
  // The check returns false here whether or not it reports anything, so the issues have to be
  // taken from the vector behind the list.
  EXPECT_FALSE(
      analyzer.check(PageFacts(document), *base::Url::parse("https://example.com/"), list));
  return issues;
}

// Keeps the order of recording, so comparing the result with an expected list also checks the
// order and number of the items.
std::vector<std::string> types_of(const StructuredDataAnalyzer& analyzer) {
  std::vector<std::string> types;
  for (const JsonLdItem& item : analyzer.json_ld_items) types.push_back(item.schema_type);
  return types;
}

// The text goes between the tags unescaped. That lets a case hand over broken JSON or a bare
// ampersand, but a closing script tag within the text would end the block early.
std::string json_ld(std::string_view text) {
  return R"(<script type="application/ld+json">)" + std::string(text) + "</script>";
}

using testing::repeat;

std::string recommended(std::string_view prop, std::string_view type) {
  return "Missing recommended property '" + std::string(prop) + "' for type '" + std::string(type) +
         "'.";
}

std::string required(std::string_view prop, std::string_view type) {
  return "Missing required property '" + std::string(prop) + "' for type '" + std::string(type) +
         "'.";
}

const std::string kInvalid =
    "Invalid JSON-LD structured data found. Please check the syntax of your JSON-LD scripts.";
const std::string kNotObjectOrArray = "JSON-LD content is not a valid object or array";
const std::string kMissingType = "JSON-LD item missing @type property";

// One page with everything it should produce. Both lists are compared whole, so a surplus, missing
// or reordered entry fails the case, and an empty list states that nothing may appear.
struct JsonLdCase {
  // Becomes part of the gtest name, so it has to be unique in the table and made of letters and
  // digits.
  const char* name;
  // Complete markup, not just JSON, because one case needs a script of another type.
  std::string html;
  std::vector<std::string> messages;
  std::vector<std::string> types;  // of the recorded items
};

class JsonLdTest : public ::testing::TestWithParam<JsonLdCase> {};

// The run has to come first, since the second comparison reads the items which that run left in
// the analyzer.
TEST_P(JsonLdTest, ReportsAndRecords) {
  StructuredDataAnalyzer analyzer;
  EXPECT_EQ(messages_of(run(analyzer, GetParam().html)), GetParam().messages);
  EXPECT_EQ(types_of(analyzer), GetParam().types);
}

// A root with a "@graph" is not recorded itself: its type Thing is absent and only WebSite and
// Product appear. A null name counts as present, so that Product lacks just the six recommended
// properties. In the type array the number 1 is skipped and Person wins over Product. A type
// written as a full address is kept as it stands and brings no property issues. Text inside an
// array is an item without a type, while the same text at the top level is no object or array. The
// content {"@type": 5} is reported only under the ld+json script type.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonLdTest,
    ::testing::Values(
        JsonLdCase{"GraphOfWebSiteAndProduct",
                   json_ld(R"({"@context": "https://schema.org", "@type": "Thing", "@graph": [
                       {"@type": "WebSite", "name": "Shop"},
                       {"@type": "Product", "name": null}]})"),
                   {recommended("image", "Product"), recommended("description", "Product"),
                    recommended("offers", "Product"), recommended("brand", "Product"),
                    recommended("review", "Product"), recommended("aggregateRating", "Product")},
                   {"WebSite", "Product"}},
        JsonLdCase{"TypeArrayUsesTheFirstText",
                   json_ld(R"({"@type": [1, "Person", "Product"], "name": "A", "url": "u",
                               "image": "i", "jobTitle": "j"})"),
                   {},
                   {"Person"}},
        JsonLdCase{"NumberType", json_ld(R"({"@type": 5})"), {kMissingType}, {}},
        JsonLdCase{"NoType", json_ld(R"({"name": "x"})"), {kMissingType}, {}},
        JsonLdCase{"ArrayOfItemAndText",
                   json_ld(R"([{"@type": "WebSite"}, "text"])"),
                   {kMissingType},
                   {"WebSite"}},
        JsonLdCase{"TopLevelText", json_ld(R"("text")"), {kNotObjectOrArray}, {}},
        JsonLdCase{"GraphOfText", json_ld(R"({"@graph": 1})"), {kNotObjectOrArray}, {}},
        JsonLdCase{"FullVocabularyType",
                   json_ld(R"({"@type": "https://schema.org/Product"})"),
                   {},
                   {"https://schema.org/Product"}},
        JsonLdCase{"RequiredBeforeRecommended",
                   json_ld(R"({"@type": "Event", "name": "E", "endDate": 1, "performer": 2,
                               "offers": 3, "description": 4})"),
                   {required("startDate", "Event"), required("location", "Event")},
                   {"Event"}},
        JsonLdCase{"DeprecatedProperty",
                   json_ld(R"({"@type": "Place", "map": "m"})"),
                   {"Usage of deprecated Schema.org property: map"},
                   {"Place"}},
        JsonLdCase{"AmpersandInType", json_ld(R"({"@type": "A&B"})"), {}, {"A&amp;B"}},
        JsonLdCase{"EmptyBlock", json_ld(""), {kInvalid}, {}},
        JsonLdCase{"TrailingComma", json_ld(R"({"@type": "WebSite",})"), {kInvalid}, {}},
        JsonLdCase{"TrailingValue", json_ld(R"({"@type": "WebSite"} {})"), {kInvalid}, {}},
        JsonLdCase{"OtherScriptsAreNotRead",
                   R"(<script type="application/json">{"@type": 5}</script>)",
                   {},
                   {}}),
    [](const ::testing::TestParamInfo<JsonLdCase>& info) { return std::string(info.param.name); });

// An item whose "deep" member nests arrays so that the whole text has `levels` levels.
std::string nested_item(std::size_t levels) {
  // The object is the first level and the arrays supply the rest: with 3 levels the member is
  // [[]]. At least 2 levels are needed, because with 1 the member has no value, and with 0 the
  // unsigned subtraction wraps round.
  return R"({"@type": "WebSite", "deep": )" + repeat("[", levels - 1) + repeat("]", levels - 1) +
         "}";
}

// Pins both sides of the bound: 127 levels are read in full, and one more turns the whole block
// into invalid JSON rather than a shortened item.
TEST(StructuredDataAnalyzer, JsonLdNestsAtMost127Levels) {
  StructuredDataAnalyzer analyzer;
  EXPECT_THAT(run(analyzer, json_ld(nested_item(127))), IsEmpty());
  // Stops the test here if nothing was recorded, as the next line indexes the first item.
  ASSERT_EQ(types_of(analyzer), std::vector<std::string>{"WebSite"});
  const nlohmann::json& deep = analyzer.json_ld_items[0].properties.at("deep").get();
  // Of the 127 levels one is the object, which leaves 126 arrays. The dump has no spaces, so it
  // can be compared with the plain brackets.
  EXPECT_EQ(deep.dump(), repeat("[", 126) + repeat("]", 126));

  // A second analyzer, so that the item recorded above can't be mistaken for one from the refused
  // text.
  StructuredDataAnalyzer refused;
  EXPECT_THAT(messages_of(run(refused, json_ld(nested_item(128)))), ElementsAre(kInvalid));
  EXPECT_THAT(refused.json_ld_items, IsEmpty());
}

// Without the reader's depth limit these ten megabytes would nest past any stack.
TEST(StructuredDataAnalyzer, TenMegabytesOfOpenBracketsAreRefused) {
  StructuredDataAnalyzer analyzer;
  // The repeated piece is 6 characters long and opens two levels, an array and an object. That
  // makes 1747626 pieces and about 3.5 million levels, none of them closed, and the test needs the
  // reader to come back with an ordinary issue.
  EXPECT_THAT(messages_of(run(analyzer, json_ld(repeat("[{\"a\":", (10u << 20) / 6)))),
              ElementsAre(kInvalid));
}

// Shows that size alone is no reason to refuse a block: the text is as long as in the bracket test
// but only a few levels deep.
TEST(StructuredDataAnalyzer, TenMegabyteGraphIsRead) {
  const std::string item = R"({"@type": "Product", "name": "P", "image": "i", "offers": 1,
      "brand": "b", "review": 2, "aggregateRating": 3, "description": ")" +
                           repeat("d", 20000) + R"("},)";
  // An item takes a little over 20000 bytes, so about 520 of them fit. That stays below the limit
  // of 1000 items, which would otherwise cut the list and add an issue of its own.
  const std::size_t count = (10u << 20) / item.size();
  StructuredDataAnalyzer analyzer;
  // Each repeated item ends in a comma, so the bare Product after them is needed to close the
  // array as valid JSON.
  const auto issues =
      run(analyzer, json_ld(R"({"@graph": [)" + repeat(item, count) + R"({"@type": "Product"}]})"));
  EXPECT_EQ(analyzer.json_ld_items.size(), count + 1);
  // All seven come from the bare last Product: the required name and the six recommended
  // properties. The full items before it add none.
  EXPECT_EQ(issues.size(), 7u);
}

TEST(StructuredDataAnalyzer, JsonLdPropertiesKeepTheirParsedValues) {
  StructuredDataAnalyzer analyzer;
  run(analyzer, json_ld(R"({"@context": "c", "@type": "Organization", "name": "Tom & Jerry",
                             "logo": {"@type": "ImageObject"}, "url": null, "sameAs": []})"));
  // The logo has a type of its own but sits in a property, so it stays a value and is not recorded
  // as a second item.
  ASSERT_EQ(analyzer.json_ld_items.size(), 1u);
  const JsonLdItem& item = analyzer.json_ld_items[0];
  EXPECT_THAT(item.issues, IsEmpty());
  // Of the six members the two starting with "@" are left out. The null url and the empty sameAs
  // array still count as properties.
  ASSERT_EQ(item.properties.size(), 4u);
  // Text is recorded with its ampersand escaped, while the logo below keeps its JSON structure.
  EXPECT_EQ(item.properties.at("name").get(), "Tom &amp; Jerry");
  EXPECT_EQ(item.properties.at("logo").get(), nlohmann::json::parse(R"({"@type": "ImageObject"})"));
}

// The list given to the check does not merge equal issues: two bare Articles bring five each, ten
// in all, and both items carry the same five.
TEST(StructuredDataAnalyzer, EqualIssuesStayWithTheirItems) {
  StructuredDataAnalyzer analyzer;
  const auto issues = run(analyzer, json_ld(R"([{"@type": "Article"}, {"@type": "Article"}])"));
  EXPECT_EQ(issues.size(), 10u);
  ASSERT_EQ(analyzer.json_ld_items.size(), 2u);
  EXPECT_EQ(analyzer.json_ld_items[0].issues, analyzer.json_ld_items[1].issues);
  // Required properties are reported ahead of recommended ones, so the headline is first.
  EXPECT_EQ(messages_of(analyzer.json_ld_items[0].issues).front(), required("headline", "Article"));
}

// Here count is the number of items left out, not the number found. The 1000 is spelled out in the
// text, so a change of the item limit has to be made here as well.
std::string too_many(std::string_view syntax, std::size_t count) {
  return "Too many " + std::string(syntax) + " items: " + std::to_string(count) +
         " were left out unchecked (at most 1000 items of a page are checked)";
}

struct ItemLimitCase {
  const char* name;
  std::string html;  // one item more than the limit, three times
  std::string issue;
};

class ItemLimitTest : public ::testing::TestWithParam<ItemLimitCase> {};

TEST_P(ItemLimitTest, ItemsPastTheLimitAreLeftOutWithOneIssue) {
  StructuredDataAnalyzer analyzer;
  const std::vector<std::string> messages = messages_of(run(analyzer, GetParam().html));
  // Each case fills only one of the three lists, so their sum is the number of items kept for that
  // syntax.
  const StructuredDataAnalysis analysis = analyzer.analysis();
  EXPECT_EQ(
      analysis.json_ld_items.size() + analysis.microdata_items.size() + analysis.rdfa_items.size(),
      kMaxStructuredDataItems);
  // One issue covers the whole page even when several blocks run past the limit, and it comes
  // after the other messages.
  EXPECT_EQ(std::count(messages.begin(), messages.end(), GetParam().issue), 1);
  EXPECT_EQ(messages.back(), GetParam().issue);
}

// Each JSON-LD block holds 1000 Things and one X, so three blocks give 3003 items, of which 1000
// are kept and 2003 left out. The limit therefore runs across blocks and does not start again with
// each. The other two syntaxes have 1003 items and leave out 3.
INSTANTIATE_TEST_SUITE_P(
    Syntaxes, ItemLimitTest,
    ::testing::Values(
        ItemLimitCase{"JsonLdGraphs",
                      repeat(json_ld(R"({"@graph": [)" + repeat(R"({"@type": "Thing"},)", 1000) +
                                     "{\"@type\": \"X\"}]}"),
                             3),
                      too_many("JSON-LD", 2003)},
        ItemLimitCase{"Microdata",
                      repeat(R"(<div itemscope itemtype="https://schema.org/Thing"></div>)", 1003),
                      too_many("microdata", 3)},
        ItemLimitCase{"Rdfa", repeat(R"(<span typeof="Thing"></span>)", 1003),
                      too_many("RDFa", 3)}),
    [](const auto& info) { return std::string(info.param.name); });

// The 1000 typed items fill the limit exactly, and the 501 empty objects behind them are still
// reported as lacking a type without being counted as left out.
TEST(StructuredDataAnalyzer, ItemsWithoutATypeAreNoItemsToLeaveOut) {
  StructuredDataAnalyzer analyzer;
  const auto issues = run(
      analyzer, json_ld("[" + repeat(R"({"@type": "Thing"},)", 1000) + repeat("{},", 500) + "{}]"));
  EXPECT_EQ(analyzer.json_ld_items.size(), kMaxStructuredDataItems);
  EXPECT_EQ(analyzer.json_ld_items_left_out, 0u);
  EXPECT_THAT(messages_of(issues), Contains(kMissingType));
}

// Items of one type that lack the same properties carry those issues up to a limit; the page
// holds each text once anyway.
TEST(StructuredDataAnalyzer, EqualIssuesStopRepeatingPastTheirLimit) {
  StructuredDataAnalyzer analyzer;
  const auto issues =
      run(analyzer, json_ld("[" + repeat(R"({"@type": "Product", "name": "n"},)", 149) +
                            R"({"@type": "Product", "name": "n"}])"));
  ASSERT_EQ(analyzer.json_ld_items.size(), 150u);
  // Each Product has a name and lacks the six recommended properties. The item at the last index
  // within the limit still carries all six, and the next one carries none, though it is recorded
  // like the others.
  EXPECT_EQ(analyzer.json_ld_items[kMaxRepeatedItemIssues - 1].issues.size(), 6u);
  EXPECT_THAT(analyzer.json_ld_items[kMaxRepeatedItemIssues].issues, IsEmpty());
  EXPECT_THAT(analyzer.json_ld_items.back().issues, IsEmpty());
  // The limit applies to each text separately: six different texts appear up to the limit each.
  EXPECT_EQ(issues.size(), 6 * kMaxRepeatedItemIssues);
  // A missing type, reported per candidate, is held to the same limit.
  StructuredDataAnalyzer untyped;
  // These are 5001 numbers, none of which becomes an item, so it is not the item limit that holds
  // the issues down.
  EXPECT_EQ(run(untyped, json_ld("[" + repeat("1,", 5000) + "1]")).size(), kMaxRepeatedItemIssues);
}

TEST(StructuredDataAnalyzer, MicrodataItemsAreTestedForRequiredProperties) {
  StructuredDataAnalyzer analyzer;
  const auto issues = run(analyzer, R"(
    <div itemscope itemtype="https://schema.org/Product">
      <meta itemprop="sku">
      <a itemprop="url" href='\"/p\"'>link</a>
      <span itemprop="brand">Acme</span>
    </div>
    <div itemscope><span itemprop="name">untyped</span></div>
    <div itemscope itemtype="https://example.org/Product"><i itemprop="x">y</i></div>)");
  EXPECT_THAT(messages_of(issues), ElementsAre(required("name", "Product")));
  ASSERT_EQ(analyzer.microdata_items.size(), 2u);
  // The meta element has no content attribute and gives an empty value. The link gives its href,
  // not its text, and the escaped quotes around the address are stripped.
  EXPECT_EQ(analyzer.microdata_items[0].properties,
            (std::map<std::string, std::string>{{"sku", ""}, {"url", "/p"}, {"brand", "Acme"}}));
  EXPECT_THAT(analyzer.microdata_items[1].issues, IsEmpty());
}

TEST(StructuredDataAnalyzer, EachMarkupSyntaxIsReadOnlyWhenAskedFor) {
  const std::string html = R"(
    <div itemscope itemtype="https://schema.org/Thing"><span itemprop="a">1</span></div>
    <div typeof="https://schema.org/Thing"><span property="b">2</span></div>)";
  struct Row {
    bool microdata;
    bool rdfa;
  };
  // Covers all four settings of the two switches on one page that holds an item of each syntax. A
  // new analyzer for each row keeps records from carrying over.
  for (const Row row : {Row{true, true}, Row{true, false}, Row{false, true}, Row{false, false}}) {
    StructuredDataAnalyzer analyzer;
    analyzer.extract_microdata = row.microdata;
    analyzer.extract_rdfa = row.rdfa;
    EXPECT_THAT(run(analyzer, html), IsEmpty());
    EXPECT_EQ(analyzer.microdata_items.size(), row.microdata ? 1u : 0u);
    EXPECT_EQ(analyzer.rdfa_items.size(), row.rdfa ? 1u : 0u);
    if (row.rdfa) {
      EXPECT_EQ(analyzer.rdfa_items[0].properties,
                (std::map<std::string, std::string>{{"b", "2"}}));
    }
  }
}

TEST(StructuredDataAnalyzer, NestedMicrodataItems) {
  StructuredDataAnalyzer analyzer;
  const auto issues = run(analyzer, R"(
    <div itemscope itemtype="https://schema.org/Event">
      <span itemprop="name">Fair</span><time itemprop="startDate" datetime="2026-05-01">May</time>
      <div itemprop="location" itemscope itemtype="https://schema.org/Place">
        <span itemprop="name">Hall</span>
        <div itemprop="address" itemscope><span itemprop="street">Main</span></div>
      </div>
    </div>)");
  EXPECT_THAT(issues, IsEmpty());
  // The Event and the Place have types; the address has none and is recorded only nested.
  ASSERT_EQ(analyzer.microdata_items.size(), 2u);
  // Items are recorded outermost first, so the Event precedes the Place within it.
  const MicrodataItem& event = analyzer.microdata_items[0];
  // The datetime attribute wins over the visible text "May".
  EXPECT_EQ(event.properties.at("startDate"), "2026-05-01");
  // A nested item's properties are also its enclosing items' properties.
  EXPECT_EQ(event.properties.at("name"), "Hall");
  EXPECT_EQ(event.properties.at("street"), "Main");
  EXPECT_TRUE(event.properties.contains("location"));
  ASSERT_EQ(event.nested_items.size(), 1u);
  const MicrodataItem& place = event.nested_items[0];
  // A typed nested item is held twice, inside its parent and in the analyzer's own list, with
  // equal contents.
  EXPECT_EQ(place, analyzer.microdata_items[1]);
  ASSERT_EQ(place.nested_items.size(), 1u);
  EXPECT_EQ(place.nested_items[0].properties,
            (std::map<std::string, std::string>{{"street", "Main"}}));
}

// Counts the item itself plus its deepest branch: an item with nothing nested gives 1, and the
// Event above, with its Place and address, gives 3.
std::size_t nesting_depth(const MicrodataItem& item) {
  std::size_t depth = 0;
  for (const MicrodataItem& nested : item.nested_items) {
    depth = std::max(depth, nesting_depth(nested));
  }
  return depth + 1;
}

TEST(StructuredDataAnalyzer, MicrodataNestsAtMost32Levels) {
  const std::string open = R"(<div itemprop="part" itemscope itemtype="https://schema.org/Thing">)"
                           R"(<span itemprop="name">n</span>)";
  StructuredDataAnalyzer analyzer;
  run(analyzer, repeat(open, 40) + repeat("</div>", 40));
  // Of the 40 items nested in each other only the outer 32 are recorded. The last one kept has
  // depth 1, although the page goes on for 8 more levels below it.
  ASSERT_EQ(analyzer.microdata_items.size(), kMaxItemNesting);
  EXPECT_EQ(nesting_depth(analyzer.microdata_items[0]), kMaxItemNesting);
  EXPECT_EQ(nesting_depth(analyzer.microdata_items.back()), 1u);
  // Each item holds only the items directly within it.
  EXPECT_EQ(analyzer.microdata_items[0].nested_items.size(), 1u);
}

// Adds name and value lengths for the item and everything nested in it, so text that is held at
// several levels is counted at each. The properties sku with no value, url with "/p" and brand
// with "Acme" make 3 + 5 + 9 = 17 bytes.
std::uint64_t property_bytes(const MicrodataItem& item) {
  std::uint64_t bytes = 0;
  for (const auto& [name, value] : item.properties) bytes += name.size() + value.size();
  for (const MicrodataItem& nested : item.nested_items) bytes += property_bytes(nested);
  return bytes;
}

// Every enclosing item repeats the text of the items within it; the records stay bounded.
TEST(StructuredDataAnalyzer, MicrodataRecordsStayBoundedWhenItemsRepeatLongTexts) {
  const std::string open = R"(<div itemprop="part" itemscope itemtype="https://schema.org/Thing">)";
  StructuredDataAnalyzer analyzer;
  // Without a bound the innermost item would hold the megabyte once, the next one twice, in itself
  // and in its nested copy, and so on up to 32 times. Over all the records that is at least 32 *
  // 33 / 2 = 528 copies.
  run(analyzer, repeat(open, 32) + "<p itemprop=\"text\">" + repeat("x", 1u << 20) + "</p>" +
                    repeat("</div>", 32));
  std::uint64_t bytes = 0;
  for (const MicrodataItem& item : analyzer.microdata_items) bytes += property_bytes(item);
  EXPECT_LE(bytes, kMaxItemPropertyBytes);
  // The outer items do not fit; the inner ones are kept, the innermost with its text.
  ASSERT_FALSE(analyzer.microdata_items.empty());
  // The page has exactly as many levels as the nesting limit allows, so it is the byte limit that
  // keeps the number of items lower.
  EXPECT_LT(analyzer.microdata_items.size(), kMaxItemNesting);
  EXPECT_EQ(analyzer.microdata_items.back().properties.at("text").size(), 1u << 20);
}

TEST(StructuredDataAnalyzer, DeepRdfaIsBounded) {
  StructuredDataAnalyzer analyzer;
  // The elements are never closed, so each one lies inside the one before it and the page nests
  // 5000 items.
  run(analyzer, repeat(R"(<div typeof="Thing"><span property="p">v</span>)", 5000));
  EXPECT_EQ(analyzer.rdfa_items.size(), kMaxItemNesting);
}

TEST(StructuredDataAnalyzer, RdfaItems) {
  StructuredDataAnalyzer analyzer;
  const auto issues = run(analyzer, R"(
    <div vocab="https://schema.org/" typeof="Person"><span property="name">Ann</span></div>
    <div typeof="schema.org/Person">
      <span property="jobTitle" content="Chef">cook</span><span property="url">u</span>
    </div>)");
  // Both spellings lead to the type Person: a bare name with a vocab attribute, and an address
  // without its scheme. Only the second item lacks the required name.
  EXPECT_THAT(messages_of(issues), ElementsAre(required("name", "Person")));
  ASSERT_EQ(analyzer.rdfa_items.size(), 2u);
  EXPECT_EQ(analyzer.rdfa_items[0].properties,
            (std::map<std::string, std::string>{{"name", "Ann"}}));
  // The content attribute takes the place of the element's text, so the value is "Chef" and not
  // "cook".
  EXPECT_EQ(analyzer.rdfa_items[1].properties,
            (std::map<std::string, std::string>{{"jobTitle", "Chef"}, {"url", "u"}}));
}

// The page has RDFa first, then microdata, then JSON-LD, and the issues come out the other way
// round. Their order follows the syntax, not the position in the page.
TEST(StructuredDataAnalyzer, IssuesFollowTheSyntaxOrder) {
  StructuredDataAnalyzer analyzer;
  const auto issues =
      run(analyzer, R"(<div typeof="https://schema.org/Person"></div>)"
                    R"(<div itemscope itemtype="http://schema.org/Article"></div>)" +
                        json_ld("[1]"));
  EXPECT_THAT(messages_of(issues), ElementsAre(kMissingType, required("headline", "Article"),
                                               required("name", "Person")));
}

TEST(StructuredDataAnalyzer, PageWithoutStructuredData) {
  StructuredDataAnalyzer analyzer;
  EXPECT_THAT(run(analyzer, "<p>none</p>"), IsEmpty());
  // Comparing with a default-made analysis covers the three item lists in one step.
  EXPECT_EQ(analyzer.analysis(), StructuredDataAnalysis{});
}

}  // namespace
}  // namespace tarvelin
