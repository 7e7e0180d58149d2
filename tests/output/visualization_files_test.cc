// The HTML folder's visualization data files: golden texts for a small session, and the rules
// for link weights, path trees and title words, each checked on the smallest session that
// shows them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "output/output_fixture.h"
#include "quarnel/output/generators/force_directed_json.h"
#include "quarnel/output/generators/site_tree.h"
#include "quarnel/output/generators/word_cloud.h"
#include "quarnel/output/report_outputs.h"

namespace tarvelin::output {
namespace {

// Builds the least a generator needs. Each page gets id 1, so pages differ here by URL, title and
// links only. The title goes into the HTML unescaped, which lets a test pass entities or markup,
// and the links are raw text, so they need not be valid JSON.
PageWithOutputs page(std::string url, std::string title = "",
                     std::optional<std::string> outgoing_links = std::nullopt) {
  PageWithOutputs entry;
  entry.page.id = 1;
  entry.page.url = std::move(url);
  // An empty title leaves html_content unassigned, while a title of blanks still yields a title
  // element.
  if (!title.empty()) entry.page.html_content = "<html><head><title>" + title + "</title></head>";
  entry.page.outgoing_links = std::move(outgoing_links);
  return entry;
}

using Builder = OutputStatus (*)(const SessionPages&, std::string&);

// Runs any of the three generators, which share one signature, and returns the text it filled in.
// It uses EXPECT because ASSERT needs a function that returns void; after a failed status the
// caller still gets whatever text was written.
std::string build(Builder builder, const std::vector<PageWithOutputs>& pages) {
  std::string text;
  const OutputStatus status = builder(SessionPages(pages), text);
  EXPECT_TRUE(status.ok()) << status.message();
  return text;
}

// A shop: a home page that names the tools page twice, itself, an outside page and a page it
// does not have; two blog posts that differ only in their query; a URL that does not parse.
std::vector<PageWithOutputs> shop_session() {
  // The pages also carry damaged input: links that are not JSON, a link array with a number in it,
  // and a title of blanks. Entities, a dash and Greek letters exercise the title words.
  return {
      page(
          "https://shop.example/", "Garden Tools &amp; Seeds | Shop",
          R"(["https://shop.example/tools/","https://shop.example/tools/","https://shop.example/",)"
          R"("https://other.example/","https://shop.example/blog/post?id=1"])"),
      page("https://shop.example/tools/", "Garden tools: Spades, Trowels & Hoes",
           R"(["https://shop.example/"])"),
      page("https://shop.example/blog/post?id=1", "Planting Guide — Spring", "not json"),
      page("https://shop.example/blog/post?id=2", "  ", R"(["https://shop.example/",7])"),
      page("no scheme at all", "Ωμέγα Guide"),
  };
}

TEST(VisualizationFilesTest, MatchGoldenFiles) {
  // One session feeds all three generators, so a change to shop_session can alter each golden
  // file.
  const auto pages = shop_session();
  expect_golden("force_directed.json", build(generate_force_directed_json, pages));
  expect_golden("tree_graph.json", build(build_site_tree, pages));
  expect_golden("word_cloud.json", build(generate_word_cloud, pages));
}

TEST(VisualizationFilesTest, EmptyListsAreWrittenAsEmptyArrays) {
  // Each word of this title has three letters, too short to be counted, so the cloud is empty
  // although the page has a title.
  const std::vector<PageWithOutputs> untitled = {page("https://a.example/", "The Top Ten")};
  EXPECT_EQ(build(generate_word_cloud, untitled), "[]");
  // The whole text is compared, which also fixes the two-space indent, the decimal in 5.0 and the
  // empty list on one line. A page without links has radius 5.
  EXPECT_EQ(build(generate_force_directed_json, untitled),
            "{\n  \"nodes\": [\n    {\n      \"id\": \"https://a.example/\",\n      \"group\": 3,\n"
            "      \"radius\": 5.0\n    }\n  ],\n  \"links\": []\n}");
}

// The radius grows from 5 by one for a single distinct target, however often it is named, while
// the link's value counts the mentions.
TEST(VisualizationFilesTest, LinkWeightsCountMentionsAndRadiusGrowsWithDistinctTargets) {
  // One other page three times and the page itself twice: one link of weight 3, radius 6.
  std::vector<PageWithOutputs> pages = {page("https://a.example/x", "",
                                             R"(["https://a.example/y","https://a.example/x",)"
                                             R"("https://a.example/y","https://a.example/x",)"
                                             R"("https://a.example/y"])"),
                                        page("https://a.example/y")};
  std::string text = build(generate_force_directed_json, pages);
  EXPECT_NE(text.find("\"value\": 3.0"), std::string::npos) << text;
  EXPECT_NE(text.find("\"radius\": 6.0"), std::string::npos) << text;
  // The page may appear as an id or a source, but not as a target, since links to itself are
  // dropped.
  EXPECT_EQ(text.find("\"target\": \"https://a.example/x\""), std::string::npos) << text;

  // A hub linking 30 distinct pages is capped at radius 25.
  std::string links = "[";
  pages = {page("https://a.example/")};
  for (int i = 0; i < 30; ++i) {
    const std::string url = "https://a.example/p" + std::to_string(i);
    links += (i ? ",\"" : "\"") + url + "\"";
    // Each target is also a page of the session, so the hub's links run between known pages.
    pages.push_back(page(url));
  }
  // The list is complete only after the loop. The hub is reached through front() because push_back
  // may have moved the elements.
  pages.front().page.outgoing_links = links + "]";
  text = build(generate_force_directed_json, pages);
  // Thirty targets at one each would give 35 without the cap. The other pages have no links, so
  // only the hub can show 25.
  EXPECT_NE(text.find("\"radius\": 25.0"), std::string::npos);
}

// The order of urls matters, as the later of two URLs on one node wins. The name becomes part of
// the test's name, so it must be unique and hold only letters, digits and underscores.
struct TreeCase {
  const char* name;
  std::vector<const char*> urls;
  const char* expected;  // the compact form of the tree
};

// Drops spaces and newlines outside strings so that expected texts fit on a few lines: {"a": "b
// c"} becomes {"a":"b c"}. Blanks inside a string stay, so a wrong name or URL still shows.
std::string compact(const std::string& pretty) {
  std::string out;
  bool in_string = false;
  for (std::size_t i = 0; i < pretty.size(); ++i) {
    const char c = pretty[i];
    // A quote after a backslash belongs to the string and does not end it. The test for i == 0
    // keeps the look back inside the text.
    if (c == '"' && (i == 0 || pretty[i - 1] != '\\')) in_string = !in_string;
    if (!in_string && (c == ' ' || c == '\n')) continue;
    out += c;
  }
  return out;
}

class SiteTreeTest : public ::testing::TestWithParam<TreeCase> {};

TEST_P(SiteTreeTest, PlacesPagesBySegments) {
  std::vector<PageWithOutputs> pages;
  for (const char* url : GetParam().urls) pages.push_back(page(url));
  EXPECT_EQ(compact(build(build_site_tree, pages)), GetParam().expected);
}

// A node's size counts the nodes with a url at or below it: with pages /a and /a/b, the leaf has
// 1, while /a and the root have 2. Two queries on /p share one node, so they count once. Children
// keep the order in which they were first seen, "blog" before the empty name. Empty segments are
// nodes too: /blog/ is "blog" with a nameless child. A URL without path segments, such as mailto,
// lands on the root, and one that does not parse adds nothing.
INSTANTIATE_TEST_SUITE_P(
    Edges, SiteTreeTest,
    ::testing::Values(
        TreeCase{"ParentAndChildPages",
                 {"https://a.example/a/b", "https://a.example/a"},
                 R"({"name":"root","path":"/","children":[{"name":"a","path":"/a","children":)"
                 R"([{"name":"b","path":"/a/b","url":"https://a.example/a/b","size":1}],)"
                 R"("url":"https://a.example/a","size":2}],"size":2})"},
        TreeCase{"FolderWithoutPage",
                 {"https://a.example/a/b"},
                 R"({"name":"root","path":"/","children":[{"name":"a","path":"/a","children":)"
                 R"([{"name":"b","path":"/a/b","url":"https://a.example/a/b","size":1}],)"
                 R"("size":1}],"size":1})"},
        TreeCase{"HomePageIsAnEmptySegment",
                 {"https://a.example/"},
                 R"({"name":"root","path":"/","children":[{"name":"","path":"/",)"
                 R"("url":"https://a.example/","size":1}],"size":1})"},
        TreeCase{"TrailingSlashAndDoubleSlashKeepEmptySegments",
                 {"https://a.example/blog/", "https://a.example//x"},
                 R"({"name":"root","path":"/","children":[{"name":"blog","path":"/blog",)"
                 R"("children":[{"name":"","path":"/blog/","url":"https://a.example/blog/",)"
                 R"("size":1}],"size":1},{"name":"","path":"/","children":[{"name":"x",)"
                 R"("path":"/x","url":"https://a.example//x","size":1}],"size":1}],"size":2})"},
        TreeCase{"QueriesShareANodeAndTheLaterUrlWins",
                 {"https://a.example/p?x=1", "https://a.example/p?x=2#f"},
                 R"({"name":"root","path":"/","children":[{"name":"p","path":"/p",)"
                 R"("url":"https://a.example/p?x=2#f","size":1}],"size":1})"},
        TreeCase{"OpaqueAndUnparsableUrls",
                 {"mailto:someone@a.example", "http://"},
                 R"({"name":"root","path":"/","url":"mailto:someone@a.example","size":1})"}),
    [](const auto& info) { return std::string(info.param.name); });

struct WordCase {
  const char* name;
  std::vector<const char*> titles;
  const char* expected;
};

class WordCloudTest : public ::testing::TestWithParam<WordCase> {};

TEST_P(WordCloudTest, CountsTitleWords) {
  std::vector<PageWithOutputs> pages;
  // The pages share one URL on purpose or not, yet each title is counted, as the total of 3 for
  // "tomato" needs.
  for (const char* title : GetParam().titles) pages.push_back(page("https://a.example/", title));
  EXPECT_EQ(compact(build(generate_word_cloud, pages)), GetParam().expected);
}

// Blanks split words, the non-breaking space included, while hyphens and marks are removed and
// join what they stood between. Length is measured in bytes: two letters of three bytes each make
// six and pass, but "cat" does not. Words are counted across titles without regard to case, so
// "tomato" has 1 + 1 + 1 = 3 and "seeds" 2. Equal counts keep the order of first appearance,
// "spring" before "planting".
INSTANTIATE_TEST_SUITE_P(
    Filters, WordCloudTest,
    ::testing::Values(WordCase{"TwoWordsLowerCased",
                               {"Spring Planting"},
                               R"([{"text":"spring","value":1},{"text":"planting","value":1}])"},
                      WordCase{"HyphenAndMarkJoinOneWord",
                               {"Spring-Planting!"},
                               R"([{"text":"springplanting","value":1}])"},
                      WordCase{"ShortWordsOnly", {"The cat sat on a mat", "", "<b></b>"}, "[]"},
                      WordCase{"TwoThreeByteLettersAreEnough",
                               {"\xE6\x97\xA5\xE6\x9C\xAC an"},
                               "[{\"text\":\"\xE6\x97\xA5\xE6\x9C\xAC\",\"value\":1}]"},
                      WordCase{"MostFrequentFirst",
                               {"Tomato seeds", "Tomato\u00a0SEEDS guide", "TOMATO"},
                               R"([{"text":"tomato","value":3},{"text":"seeds","value":2},)"
                               R"({"text":"guide","value":1}])"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WordCloudTest, KeepsTheHundredMostFrequentWords) {
  std::vector<PageWithOutputs> pages;
  std::string title;
  // Starting at 1000 gives each word four digits, so order of appearance and alphabetical order
  // agree among equal counts.
  for (int i = 0; i < 150; ++i) title += " word" + std::to_string(1000 + i);
  pages.push_back(page("https://a.example/", title));
  // Raises the last word from 1 to 3. It can lead the list only if all titles are counted before
  // the cut to a hundred; cutting first would lose it.
  pages.push_back(page("https://a.example/b", "word1149 word1149"));
  const std::string text = compact(build(generate_word_cloud, pages));
  EXPECT_TRUE(text.starts_with(R"([{"text":"word1149","value":3},{"text":"word1000","value":1})"))
      << text.substr(0, 80);
  // Counts the entries by their "text" key: 100 of the 150 distinct words remain, word1149 and 99
  // of those seen once.
  std::size_t items = 0;
  for (std::size_t at = text.find("\"text\""); at != std::string::npos;
       at = text.find("\"text\"", at + 1)) {
    ++items;
  }
  EXPECT_EQ(items, 100u);
}

// The configuration is stored as raw text, so it may be malformed. List files in sorted order,
// because they are compared with a sorted listing.
struct FlagCase {
  const char* name;
  const char* crawl_config;
  std::vector<const char*> files;
};

// OutputFixture already brings the test base class, so the parameter comes from
// WithParamInterface; TestWithParam would add a second base.
class VisualizationFlagsTest : public OutputFixture,
                               public ::testing::WithParamInterface<FlagCase> {};

TEST_P(VisualizationFlagsTest, WriteTheFilesTheStoredConfigurationAsksFor) {
  // The flags are read from the stored session, so they must be in the database before the report
  // is generated.
  run_sql(db_path_, "UPDATE crawl_metadata SET crawl_config = " + quote(GetParam().crawl_config) +
                        " WHERE crawl_session_id = 's1';");
  const std::filesystem::path folder = dir_.file("report");
  const auto status =
      generate_report_outputs(db_path_, "s1", OutputFormat::kHtmlFolder, folder.string(), {});
  ASSERT_TRUE(status.ok()) << status.message();
  std::vector<std::string> files;
  // A missing folder counts as no files, so cases that expect none do not depend on whether an
  // empty folder is made.
  if (std::filesystem::exists(folder / "visualizations")) {
    for (const auto& entry : std::filesystem::directory_iterator(folder / "visualizations")) {
      files.push_back(entry.path().filename().string());
    }
  }
  // Directory iteration has no fixed order.
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, std::vector<std::string>(GetParam().files.begin(), GetParam().files.end()));
  // The report itself must be written in each case, even when the configuration cannot be read.
  EXPECT_TRUE(std::filesystem::exists(folder / "index.html"));
}

// Only the JSON value true turns a file on; the text "true" and the number 1 leave it off. Text
// that is not JSON, or JSON that is not an object, turns everything off without failing the
// export. Other keys, such as max_pages, do not disturb the flags.
INSTANTIATE_TEST_SUITE_P(
    Flags, VisualizationFlagsTest,
    ::testing::Values(
        FlagCase{"WordCloudOnly", R"({"enable_word_cloud":true})", {"word_cloud.json"}},
        FlagCase{"AllThree",
                 R"({"enable_force_directed_graph":true,"enable_tree_graph":true,)"
                 R"("enable_word_cloud":true,"max_pages":3})",
                 {"force_directed.json", "tree_graph.json", "word_cloud.json"}},
        FlagCase{"TextTrueIsOff", R"({"enable_tree_graph":"true","enable_word_cloud":1})", {}},
        FlagCase{"NotJson", "enable_tree_graph=true", {}}, FlagCase{"NotAnObject", "[true]", {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvelin::output
