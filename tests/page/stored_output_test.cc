// What a page stores: an ordinary page's result byte for byte as before the bound on stored
// results, and hostile pages within four times their size plus 1 MiB, with what they left out
// said in their issues.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "offline_page_analyzer.h"
#include "quarnel/analyzers/structured_data_analyzer.h"
#include "quarnel/issues/warning_json.h"
#include "quarnel/page/page_output_assembly.h"
#include "quarnel/page_result/page_output_json.h"
#include "quarnel/page_result/stored_size.h"
#include "support/repeat.h"
#include "support/warning_lists.h"

namespace tarvelin {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

constexpr std::uint64_t kMiB = 1u << 20;

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::filesystem::path golden(const char* name) {
  return std::filesystem::path(TARVELIN_TEST_DATA_DIR) / "golden" / name;
}

std::shared_ptr<const AnalyzerSettings> full_profile() {
  auto settings = std::make_shared<AnalyzerSettings>(AnalyzerSettings::defaults());
  settings->disable_external_links = true;  // nothing here may be requested
  return settings;
}

// The address of the help site this library was built with.
std::string help_site() {
  const std::string link = *make_simple_warning("structured_data.invalid_json_ld").link;
  return link.substr(0, link.find("/en/"));
}

// Everything the crawl stores of a page besides its HTML: the "complete_analysis" text, the
// "warnings" output and the outgoing links of its row.
struct Stored {
  std::string text;
  std::uint64_t bytes = 0;
  std::vector<WarningOutput> warnings;
};

Stored analyse(const std::string& html) {
  PageAnalyzer analyzer = offline_page_analyzer("https://example.com/page", full_profile());
  EXPECT_TRUE(analyze_page_content(analyzer, html, {}));
  const PageOutput output = build_page_output(analyzer);
  Stored stored;
  stored.text = page_output_stored_text(output);
  std::string warnings;
  write_warnings_compact(output.warnings, warnings);
  stored.bytes = stored.text.size() + warnings.size() + 2;
  for (const auto* links : {&output.internal_links, &output.external_links}) {
    for (const std::string& link : *links) stored.bytes += stored_string_size(link);
  }
  stored.warnings = output.warnings;
  return stored;
}

using testing::repeat;

// `times` pieces that differ by a counter: `before`, the counter from 0, `after`.
std::string numbered(std::size_t times, std::string_view before, std::string_view after) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) {
    text += before;
    text += std::to_string(i);
    text += after;
  }
  return text;
}

std::string graph_of(std::size_t items, std::string_view item) {
  std::string graph = R"(<script type="application/ld+json">{"@graph":[)";
  for (std::size_t i = 0; i < items; ++i) {
    if (i > 0) graph += ',';
    graph += item;
  }
  return graph + "]}</script>";
}

// 80 blocks of 2,000 products, each with a name and a price: some 9.3 MB.
std::string named_product_blocks() {
  std::string html;
  for (std::size_t block = 0; block < 80; ++block) {
    html += R"(<script type="application/ld+json">{"@graph":[)";
    html += numbered(2'000, R"({"@type":"Product","name":"Product )", R"(","price":"9.99"},)");
    html.pop_back();
    html += "]}</script>";
  }
  return html;
}

// A title, a description, an author and three social texts, each of `length` control characters.
std::string escaped_metadata_texts(std::size_t length) {
  const std::string text = repeat("\x01", length);
  std::string html = "<title>" + text + "</title>";
  for (const char* tag : {"name=description", "name=author", "property=og:title",
                          "property=og:description", "name=twitter:title"}) {
    html += std::string("<meta ") + tag + " content=\"" + text + "\">";
  }
  return html;
}

TEST(StoredOutput, OrdinaryPageIsStoredByteForByteAsBefore) {
  // A shop page with some of everything: links, images, a form, CSS, scripts, JSON-LD,
  // microdata and RDFa items. The golden text was written before stored results were bounded.
  std::string expected = read_file(golden("ordinary_page_stored.json"));
  const std::string placeholder = "@TARVELIN_HELP_SITE@";
  for (std::size_t at = expected.find(placeholder); at != std::string::npos;
       at = expected.find(placeholder, at)) {
    expected.replace(at, placeholder.size(), help_site());
  }
  PageAnalyzer analyzer =
      offline_page_analyzer("https://example.com/shop/garden-tools", full_profile());
  ASSERT_TRUE(analyze_page_content(analyzer, read_file(golden("ordinary_page.html")), {}));
  EXPECT_EQ(page_output_stored_json_text(analyzer), expected);
}

struct HostilePage {
  const char* name;
  std::string html;
  std::string left_out;  // a text of the issue that says what was left out
};

void PrintTo(const HostilePage& page, std::ostream* os) { *os << page.name; }

class HostileStoredOutput : public ::testing::TestWithParam<HostilePage> {};

TEST_P(HostileStoredOutput, StaysWithinFourTimesThePagePlusOneMebibyte) {
  const HostilePage& page = GetParam();
  const Stored stored = analyse(page.html);
  EXPECT_LE(stored.bytes, 4 * page.html.size() + kMiB) << page.html.size() << " bytes of page";
  EXPECT_TRUE(nlohmann::json::accept(stored.text));
  EXPECT_THAT(testing::messages_of(stored.warnings), Contains(HasSubstr(page.left_out)));
}

const std::string kProducts = "Too many JSON-LD items: ";

INSTANTIATE_TEST_SUITE_P(
    Pages, HostileStoredOutput,
    ::testing::Values(
        // The pages of a fuzzed crawl that stored some ninety times their size.
        HostilePage{"GraphOf10000Products", graph_of(10'000, R"({"@type":"Product"})"),
                    kProducts + "9000 were left out"},
        HostilePage{"GraphOf40000Products", graph_of(40'000, R"({"@type":"Product"})"),
                    kProducts + "39000 were left out"},
        HostilePage{"EightyGraphsOf2000NamedProducts", named_product_blocks(),
                    kProducts + "159000 were left out"},
        // Each element yields issues or records of its own in other sections.
        HostilePage{"TenThousandImages", numbered(10'000, "<img src=", ">"),
                    "Too many entries to store in warnings: "},
        HostilePage{"LinksAgainstALongBase",
                    "<base href=\"https://example.com/" + repeat("x", 2000) + "/\">" +
                        numbered(5'000, "<a href=", ">"),
                    "Too many entries to store in internal_links: "},
        HostilePage{"UnlabelledInputs", repeat("<input>", 30'000),
                    "Too many entries to store in accessibility_analysis: "},
        HostilePage{"ExternalScripts", numbered(5'000, "<script src=/", ".js></script>"),
                    "Too many entries to store in warnings: "},
        HostilePage{"StyledParagraphs", repeat("<p style=\"color:red\">x</p>", 10'000),
                    "Too many entries to store in css_analysis: "},
        HostilePage{"DistinctWords", "<p>" + numbered(30'000, "w", " ") + "</p>",
                    "Too many entries to store in ngrams_3: "},
        HostilePage{"RdfaItems", repeat(R"(<div typeof="https://schema.org/Event"></div>)", 2'000),
                    "Too many RDFa items: 1000 were left out"},
        // Each control character of a text is stored as a six-byte escape.
        HostilePage{"TitleOfEscapes", "<title>" + repeat("\x01", 1'000'000) + "</title>",
                    "Too many entries to store in title: 1 were left out"},
        HostilePage{"MetadataTextsOfEscapes", escaped_metadata_texts(200'000),
                    "Too many entries to store in og_description: 1 were left out"}),
    [](const ::testing::TestParamInfo<HostilePage>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvelin
