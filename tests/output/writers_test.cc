// The writers' own rules that the session fixture does not reach: escaping, CDATA splitting,
// severity ranks, the CSV row sources and the broken-link lookup.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quarnel/output/generators/broken_links_csv.h"
#include "quarnel/output/generators/csv_report.h"
#include "quarnel/output/generators/jsonl_records.h"
#include "quarnel/output/generators/xml_report.h"
#include "support/temp_dir.h"

namespace tarvelin::output {
namespace {

PageWithOutputs page(const std::string& url, int status,
                     std::vector<std::pair<std::string, std::string>> outputs = {}) {
  PageWithOutputs entry;
  entry.page.id = 1;
  entry.page.url = url;
  entry.page.status_code = status;
  entry.page.crawl_timestamp = "t";
  for (auto& [name, data] : outputs) {
    storage::AnalyzerOutputRecord record;
    record.analyzer_name = name;
    record.output_data = data;
    entry.outputs.push_back(std::move(record));
  }
  return entry;
}

TEST(EscapeTest, CsvQuotesOnlyWhenNeeded) {
  EXPECT_EQ(csv_escape("plain"), "plain");
  EXPECT_EQ(csv_escape(""), "");
  EXPECT_EQ(csv_escape("a,b"), "\"a,b\"");
  EXPECT_EQ(csv_escape("say \"hi\""), "\"say \"\"hi\"\"\"");
  EXPECT_EQ(csv_escape("two\nlines"), "\"two\nlines\"");
  EXPECT_EQ(csv_escape("cr\ronly"), "cr\ronly");
}

TEST(EscapeTest, XmlEscapesFiveCharactersAmpersandFirst) {
  EXPECT_EQ(xml_escape(R"(a&b<c>d"e'f&amp;)"), "a&amp;b&lt;c&gt;d&quot;e&apos;f&amp;amp;");
}

TEST(EscapeTest, CdataSplitsEveryEndMarker) {
  EXPECT_EQ(cdata_section("plain"), "<![CDATA[plain]]>");
  EXPECT_EQ(cdata_section("a]]>b]]>"), "<![CDATA[a]]]]><![CDATA[>b]]]]><![CDATA[>]]>");
}

TEST(SeverityRankTest, TextThenKeyThenDefault) {
  const std::vector<std::pair<const char*, int>> cases = {
      {R"({"severity":"low"})", 0},
      {R"({"severity":"high"})", 2},
      {R"({"severity":"critical"})", 3},
      {R"({"severity":"Medium","key":"security.x"})", 1},
      {R"({"severity":"unheard"})", 1},
      {R"({"key":"security.mixed_content"})", 3},
      {R"({"key":"js.console","severity":7})", 0},
      {R"({})", 1},
      {R"(7)", 1},
  };
  for (const auto& [text, rank] : cases) {
    EXPECT_EQ(warning_severity_rank(text, 0), rank) << text;
  }
}

TEST(JsonlRecordTest, SiteSummaryCountsByKeyWithDistinctUrls) {
  const std::string issues = R"({"warnings":[{"key":"a"},{"key":"a"},{"nokey":1},"x"]})";
  const std::vector<PageWithOutputs> pages = {
      page("u1", 200, {{"complete_analysis", issues}}),
      page("u2", 200, {{"complete_analysis", R"({"warnings":[{"key":"a"}]})"}}),
  };
  const auto summary = build_jsonl_header_record(pages, {});
  ASSERT_TRUE(summary);
  EXPECT_EQ(
      summary->dump(),
      R"({"_record_type":"site_summary","aggregated_warnings":[{"affected_urls":["u1","u2"],"count":3,"key":"a","severity":"medium"},{"affected_urls":["u1"],"count":2,"key":"unknown","severity":"medium"}],"total_pages":2,"total_warnings":5})");
}

TEST(JsonlRecordTest, SummaryOfAPageWithoutAnalysis) {
  const PageWithOutputs entry = page("u", 404, {{"warnings", R"([{"key":"a"}])"}});
  std::string summary;
  StringSink sink(summary);
  write_jsonl_summary_record(PageObject(entry), entry, {}, sink);
  EXPECT_EQ(
      summary,
      R"({"redirected_to":null,"status_code":404,"ttfb_millis":null,"url":"u","warning_count":0,"warnings":[],"web_vitals_score":null})");
}

TEST(CsvRowTest, LaterOutputsFillOnlyWhatIsEmptyButWarningsReplace) {
  const PageWithOutputs entry = page(
      "u", 200,
      {{"complete_analysis",
        R"({"title":"T","total_word_count":-1,"web_vitals_score":87,"headings":{"h1":"no"},"warnings":[1,2,3,4,5]})"},
       {"content", R"({"word_count":9})"},
       {"metadata", R"({"title":"M","description":"D"})"},
       {"warnings", "[1,2,3,4,5,6,7]"}});
  const CsvRowData row = build_csv_row(entry.outputs);
  EXPECT_EQ(row.title, "T");
  EXPECT_EQ(row.description, "D");
  EXPECT_EQ(row.word_count, 9u);
  EXPECT_EQ(row.h1_count, 0u);
  EXPECT_EQ(row.warnings, 7u);
  EXPECT_EQ(row.web_vitals_score, 87.0);
  EXPECT_EQ(count_warnings(entry.outputs, 0), 7u);
  EXPECT_EQ(count_warnings(page("u", 200, {{"warnings", "{}"}}).outputs, 3), 3u);
}

TEST(BrokenLinksTest, SlashVariantsAndStatusZero) {
  const std::string links =
      R"({"link_analysis":[)"
      R"({"url":"https://a/x","anchor_text":"x","is_internal":true,"is_file":false},)"
      R"({"url":"https://a/y//","anchor_text":"y","is_internal":true,"is_file":false},)"
      R"({"url":"https://a/z","anchor_text":"z","is_internal":true,"is_file":false},)"
      R"({"url":"https://a/r","anchor_text":"r","is_internal":true,"is_file":false}]})";
  const std::vector<PageWithOutputs> pages = {
      page("https://a/", 200, {{"complete_analysis", links}}),
      page("https://a/x/", 404),
      page("https://a/y", 500),
      page("https://a/z", 0),
      page("https://a/z/", 400),
      page("https://a/r", 404),
      page("https://a/r", 399),
  };
  testing::TempDir dir;
  const std::string path = dir.file("b.csv").string();
  ASSERT_TRUE(write_broken_links_csv(pages, path).ok());
  EXPECT_EQ(testing::TempDir::read(path),
            "Page URL,Broken Link URL,Anchor Text,Status Code,Issue\n"
            "https://a/,https://a/x,x,404,HTTP Error 404\n"
            "https://a/,https://a/y//,y,500,HTTP Error 500\n"
            "https://a/,https://a/z,z,400,HTTP Error 400\n");
}

}  // namespace
}  // namespace tarvelin::output
