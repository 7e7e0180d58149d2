// Pages built to hurt the pipeline: each must be analysed to a valid record without a crash,
// with the parse bounded.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "quarnel/page/page_analyzer.h"
#include "quarnel/page/page_output_assembly.h"
#include "support/offline_certificate.h"
#include "support/repeat.h"

namespace tarvelin {
namespace {

using testing::repeat;

// The name becomes the last part of the gtest name, so it must be unique in the suite and made of
// letters and digits only.
struct HostileCase {
  const char* name;
  std::string html;
};

class HostilePageTest : public ::testing::TestWithParam<HostileCase> {};

// The record is checked by syntax alone, since what each page reports is not the point here. The
// JSON parser also rejects strings that are not valid UTF-8, so the page with broken bytes passes
// only if these were replaced or escaped on the way to the output.
TEST_P(HostilePageTest, AnalysesToAValidRecord) {
  auto settings = std::make_shared<AnalyzerSettings>(AnalyzerSettings::defaults());
  // The pages link off the site; nothing here may be requested.
  settings->disable_external_links = true;
  auto analyzer = PageAnalyzer::create("https://example.com/hostile", "https://example.com", true,
                                       true, "utf-8", settings);
  ASSERT_TRUE(analyzer.ok());
  // Set before the analysis, so that no case opens a connection for its certificate.
  analyzer->check_certificate = offline_certificate_check;
  ASSERT_TRUE(analyze_page_content(*analyzer, GetParam().html, {}));
  const std::string text = page_output_json(*analyzer);
  EXPECT_TRUE(nlohmann::json::accept(text));
}

// The counts are chosen by shape. Deep nesting would exhaust the stack of any step that recurses
// once per level: the JSON-LD case repeats six characters 1,500,000 times, about nine megabytes,
// and each repeat opens an object and an array, so three million levels. Long rows of siblings
// would make a step that scans the whole parent for each child quadratic. The text case is 27
// characters times 400,000, nearly eleven megabytes. A new case needs only another entry with its
// own name.
INSTANTIATE_TEST_SUITE_P(
    Pages, HostilePageTest,
    ::testing::Values(
        HostileCase{"DeeplyNested", repeat("<div>", 100'000) + "deep" + repeat("</div>", 100'000)},
        HostileCase{"DeeplyNestedLinks", repeat("<a href=\"/x\"><span>", 20'000)},
        HostileCase{"TenMegabytesOfText", "<p>" + repeat("lorem ipsum dolor sit amet ", 400'000)},
        HostileCase{"InvalidUtf8",
                    "<title>\xff\xfe\xc3</title><p>caf\xe9 \xed\xa0\x80</p>"
                    "<a href=\"/\xff\">\x80</a><h1>\xc0\xaf</h1>"},
        HostileCase{"UnclosedEverything",
                    repeat("<table><tr><td><ul><li><p><b><i><a href='/a'><form><select>", 2'000) +
                        "<!-- <script>"},
        HostileCase{"ManyLabelledInputs",
                    repeat("<label for=\"f\">F</label><input id=\"f\"><input id=\"g'\">", 20'000)},
        HostileCase{"ManyLinks", repeat("<a href=\"http://example.com/p\">click here</a>", 20'000)},
        // Checks that look at what else sits in an element's parent must not do so once per
        // sibling.
        HostileCase{"ManySiblingResources",
                    repeat("<script src=\"/jquery.js\"></script><link rel=\"preload\" as=\"font\" "
                           "href=\"/f.ttf\"><link rel=\"preconnect\" href=\"/p\"><button></button>",
                           5'000) +
                        "<style>p {}</style><link rel=\"preload\" href=\"/other.js\">"},
        HostileCase{"NestedResources",
                    repeat("<div><script src=\"/jquery.js\"></script><link rel=\"preload\" "
                           "as=\"font\" href=\"/f.ttf\"><link rel=\"preload\" href=\"/x\">",
                           2'000)},
        HostileCase{"FortyNestedMicrodataItems",
                    repeat("<div itemprop=\"p\" itemscope itemtype=\"https://schema.org/Thing\">"
                           "<span itemprop=\"name\">n</span>",
                           40) +
                        repeat("</div>", 40)},
        HostileCase{
            "ThousandsOfNestedMicrodataItems",
            repeat("<div itemprop=\"p\" itemscope itemtype=\"https://schema.org/Thing\">", 20'000)},
        HostileCase{"TenMegabytesOfNestedJsonLd", "<script type=\"application/ld+json\">" +
                                                      repeat("{\"a\":[", 1'500'000) + "</script>"},
        HostileCase{"Empty", ""}),
    [](const ::testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvelin
