// One file per page: URLs that the sanitiser maps to one name still get files of their own in
// the HTML folder and the JSON files folder, and every index link opens its own page's report.
#include "quarnel/output/page_file_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/digest.h"
#include "base/unicode.h"
#include "output/html_report_fixture.h"
#include "quarnel/output/generators/html_folder.h"
#include "quarnel/output/generators/html_page_report.h"
#include "quarnel/output/generators/json_report.h"
#include "quarnel/output/safe_names.h"
#include "support/temp_dir.h"

namespace tarvelin::output {
namespace {

namespace fs = std::filesystem;

// Pairs of URLs of one site that sanitise to one file name, as a real documentation site has
// them (the first pair is the one met there).
const std::vector<std::pair<std::string, std::string>>& colliding_pairs() {
  static const std::vector<std::pair<std::string, std::string>> pairs = {
      {"https://docs.example/atomic/atomic/load.html",
       "https://docs.example/atomic/atomic_load.html"},
      {"https://docs.example/api/v1.2/index.html", "https://docs.example/api/v1_2/index_html"},
      {"https://docs.example/search?q=atomic", "https://docs.example/search/q/atomic"},
      {"https://docs.example/ref#load", "https://docs.example/ref/load"},
      {"https://docs.example/a+b", "https://docs.example/a=b"},
      {"https://docs.example/x;y", "https://docs.example/x,y"},
      {"https://docs.example/t~u", "https://docs.example/t!u"},
      {"https://docs.example:8080/port", "https://docs.example/8080/port"},
      {"https://docs.example/Guide.html", "https://docs.example/guide.html"},
      {"https://docs.example/%7Euser", "https://docs.example/_7Euser"},
      {"https://docs.example/" + std::string(190, 'p') + "/one",
       "https://docs.example/" + std::string(190, 'p') + "/two"},
      {"https://docs.example/std/vector/at", "https://docs.example/std/vector.at"},
  };
  return pairs;
}

// Every page of the pairs with its own title, in pair order.
std::vector<PageWithOutputs> colliding_session() {
  std::vector<PageWithOutputs> pages;
  int number = 0;
  for (const auto& [first, second] : colliding_pairs()) {
    for (const std::string& url : {first, second}) {
      ++number;
      pages.push_back(report_page(
          url, {{"complete_analysis", R"({"title":"Page )" + std::to_string(number) + R"("})"}}));
    }
  }
  return pages;
}

std::vector<std::string> file_names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

TEST(PageFileNamesTest, EachPairReallyCollidesWithoutTheSuffix) {
  for (const auto& [first, second] : colliding_pairs()) {
    PageFileNames names;
    const std::string plain = names.assign(first);
    EXPECT_EQ(plain, page_file_name(first, ""));
    const std::string other = names.assign(second);
    // The later URL keeps the readable name and adds a short stable suffix of its own.
    EXPECT_EQ(other, page_file_name(second, "") + "_" + base::sha256_hex(second).substr(0, 8))
        << second;
    EXPECT_NE(base::to_lower(plain), base::to_lower(other));
  }
}

TEST(PageFileNamesTest, ATakenSuffixedNameMovesOnAndNamesStayTheSameEveryTime) {
  const std::string a = "https://docs.example/a.b";
  const std::string b = "https://docs.example/a_b";
  const std::string suffixed = page_file_name(b, "") + "_" + base::sha256_hex(b).substr(0, 8);
  // A URL whose own name is the suffix another URL would get comes first.
  const std::string c = "https://docs.example/a_b_" + base::sha256_hex(b).substr(0, 8);
  const auto assign_all = [&] {
    PageFileNames names;
    return std::vector<std::string>{names.assign(c), names.assign(a), names.assign(b),
                                    names.assign(b), names.assign(b)};
  };
  const std::vector<std::string> first = assign_all();
  EXPECT_EQ(first[0], suffixed);
  EXPECT_EQ(first[1], page_file_name(a, ""));
  EXPECT_EQ(first[2], page_file_name(b, "") + "_" + base::sha256_hex(b).substr(0, 16));
  EXPECT_EQ(first[3], first[2] + "_2");
  EXPECT_EQ(first[4], first[2] + "_3");
  EXPECT_EQ(std::set<std::string>(first.begin(), first.end()).size(), first.size());
  EXPECT_EQ(assign_all(), first);
}

TEST(PageFileNamesTest, EveryIndexLinkOfTheHtmlFolderOpensItsOwnPage) {
  testing::TempDir dir;
  const std::vector<PageWithOutputs> pages = colliding_session();
  const fs::path folder = dir.path() / "report";
  ASSERT_TRUE(write_html_folder(pages, folder.string(), std::nullopt, std::nullopt).ok());
  EXPECT_EQ(file_names_in(folder / "pages").size(), pages.size());
  // The clean-up of a later export into the folder knows each file's name for a page's.
  for (const std::string& name : file_names_in(folder / "pages")) {
    EXPECT_TRUE(is_page_file_name(name, kPageReportExtension)) << name;
  }

  // The index lists every page by path depth: each link's text is its page's URL.
  const std::string index = testing::TempDir::read(folder / "index.html");
  const std::string list = index.substr(index.find("All Pages by Path Depth"));
  std::map<std::string, std::string> file_of;  // URL to linked file
  constexpr std::string_view kLink = "<a href=\"pages/";
  for (std::size_t at = list.find(kLink); at != std::string::npos; at = list.find(kLink, at + 1)) {
    const std::size_t name_end = list.find('"', at + kLink.size());
    const std::size_t text_end = list.find("</a>", name_end);
    const std::string file = list.substr(at + kLink.size(), name_end - at - kLink.size());
    const std::string url = list.substr(name_end + 2, text_end - name_end - 2);
    EXPECT_TRUE(file_of.emplace(url, file).second) << url;
  }
  ASSERT_EQ(file_of.size(), pages.size());
  std::set<std::string> files;
  int number = 0;
  for (const PageWithOutputs& page : pages) {
    ++number;
    const auto found = file_of.find(page.page.url);
    ASSERT_NE(found, file_of.end()) << page.page.url;
    EXPECT_TRUE(files.insert(found->second).second) << found->second;
    const std::string report = testing::TempDir::read(folder / "pages" / found->second);
    EXPECT_NE(report.find("<h1>SEO Analysis for Page " + std::to_string(number) + "</h1>"),
              std::string::npos)
        << page.page.url << " links to " << found->second;
  }
}

TEST(PageFileNamesTest, TheJsonFilesFolderHoldsOneFilePerPage) {
  testing::TempDir dir;
  const std::vector<PageWithOutputs> pages = colliding_session();
  const fs::path folder = dir.path() / "pages";
  ASSERT_TRUE(write_json_files(pages, folder.string()).ok());
  const std::vector<std::string> names = file_names_in(folder);
  ASSERT_EQ(names.size(), pages.size());
  std::set<std::string> urls;
  for (const std::string& name : names) {
    EXPECT_TRUE(is_page_file_name(name, kPageJsonExtension)) << name;
    const nlohmann::json page = nlohmann::json::parse(testing::TempDir::read(folder / name));
    urls.insert(page["url"].get<std::string>());
  }
  std::set<std::string> expected;
  for (const PageWithOutputs& page : pages) expected.insert(page.page.url);
  EXPECT_EQ(urls, expected);
}

// A page's file name is a non-empty name the sanitiser leaves as it is, then the extension; a
// name the sanitiser would change, or another extension, is no page's.
TEST(PageFileNamesTest, APageFileNameIsOneTheSanitiserLeavesAndTheExtension) {
  const struct {
    std::string_view name;
    bool page;
  } cases[] = {
      {"https___docs_example_café-1_0f3a9b2c.json", true},
      {"_2.json", true},
      {".json", false},
      {"json", false},
      {"thesis.odt.json", false},
      {"my notes.json", false},
      {"a/b.json", false},
      {"https___docs_example_.html", false},
      {"https___docs_example_.json.json", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_page_file_name(c.name, ".json"), c.page) << c.name;
}

}  // namespace
}  // namespace tarvelin::output
