/*
 * Checks that analysing a page logs its kind, HTML or XML, to the log file and sends nothing to
 * the host. Two pages with the same body are analysed in turn, and the file is read back
 * afterwards.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "quarnel/page/page_analyzer.h"
#include "support/log_lines.h"
#include "support/offline_certificate.h"

namespace tarvelin {
namespace {

TEST_F(LogTest, PageKindGoesToTheLogFileOnly) {
  // The file must be open before the analyses, or their lines would be missing from it.
  const std::string path = open_file("page.log");
  auto settings = std::make_shared<AnalyzerSettings>(AnalyzerSettings::defaults());
  settings->disable_external_links = true;
  for (const char* url : {"https://example.com/a", "https://example.com/feed.xml"}) {
    auto analyzer = PageAnalyzer::create(url, "https://example.com", true, true, "utf-8", settings);
    ASSERT_TRUE(analyzer.ok());
    analyzer->check_certificate = offline_certificate_check;
    ASSERT_TRUE(analyze_page_content(*analyzer, "<p>x</p>", {}));
  }
  EXPECT_TRUE(received_lines().empty());
  const auto lines = split_lines(testing::TempDir::read(path));
  // Exactly one line per page, in the order analysed.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(file_line_rest(lines[0]),
            "[INFO] tarvelin_lib::quarnel::page::analyzer: Detected HTML content for URL: "
            "https://example.com/a. Keyword analysis enabled.");
  // The body is the same paragraph, so the .xml address alone decides the kind.
  EXPECT_EQ(file_line_rest(lines[1]),
            "[INFO] tarvelin_lib::quarnel::page::analyzer: Detected XML content for URL: "
            "https://example.com/feed.xml. Keyword analysis will still be performed.");
}

}  // namespace
}  // namespace tarvelin
