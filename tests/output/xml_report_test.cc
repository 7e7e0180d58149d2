// The XML export read back by a strict XML 1.0 parser: whatever a session holds (characters
// XML forbids, bytes that are not UTF-8), the file is well-formed and each stored JSON output
// keeps its value.
#include <expat.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "output/output_fixture.h"
#include "quarnel/output/generators/xml_report.h"
#include "quarnel/output/output_format.h"
#include "quarnel/output/report_outputs.h"

namespace tarvelin::output {
namespace {

// What expat read: the text of every <url> and <analyzer> element and each analyzer's name,
// or the parser's error.
struct ParsedXml {
  std::string error;
  std::vector<std::string> urls;
  std::vector<std::string> timestamps;
  std::vector<std::string> names;
  std::vector<std::string> outputs;
};

ParsedXml parse_strictly(const std::string& text) {
  struct State {
    ParsedXml parsed;
    std::string element;
    std::string text;
  } state;
  XML_Parser parser = XML_ParserCreate("UTF-8");
  XML_SetUserData(parser, &state);
  XML_SetElementHandler(
      parser,
      [](void* user, const XML_Char* name, const XML_Char** attributes) {
        auto& s = *static_cast<State*>(user);
        s.element = name;
        s.text.clear();
        for (int i = 0; attributes[i] != nullptr; i += 2) {
          if (std::string(attributes[i]) == "name") s.parsed.names.emplace_back(attributes[i + 1]);
        }
      },
      [](void* user, const XML_Char* name) {
        auto& s = *static_cast<State*>(user);
        const std::string element = name;
        if (element == "url") s.parsed.urls.push_back(s.text);
        if (element == "crawl_timestamp") s.parsed.timestamps.push_back(s.text);
        if (element == "analyzer") s.parsed.outputs.push_back(s.text);
        s.text.clear();
      });
  XML_SetCharacterDataHandler(parser, [](void* user, const XML_Char* data, int length) {
    static_cast<State*>(user)->text.append(data, static_cast<std::size_t>(length));
  });
  if (XML_Parse(parser, text.data(), static_cast<int>(text.size()), XML_TRUE) != XML_STATUS_OK) {
    state.parsed.error = std::string(XML_ErrorString(XML_GetErrorCode(parser))) + " at line " +
                         std::to_string(XML_GetCurrentLineNumber(parser));
  }
  XML_ParserFree(parser);
  return state.parsed;
}

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \n");
  const auto last = text.find_last_not_of(" \n");
  return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

class XmlReportTest : public OutputFixture {
 protected:
  std::string export_xml(const std::string& session) {
    const std::string path = dir_.file("out.xml").string();
    const auto status = generate_report_outputs(db_path_, session, OutputFormat::kXml, path, {});
    EXPECT_TRUE(status.ok()) << status.message();
    return testing::TempDir::read(path);
  }
};

// A title holding U+FFFE and U+FFFF (a page wrote them as character references), a URL and a
// time stamp with control characters (a damaged file) and an output name with U+FFFF.
TEST_F(XmlReportTest, TheFileIsWellFormedWhateverTheSessionHolds) {
  run_sql(db_path_, R"sql(
INSERT INTO crawl_metadata (crawl_session_id, start_url, start_time, total_pages, app_version,
  crawl_config) VALUES ('odd', 'https://odd.example/', '2024-07-01T00:00:00+00:00', 1, '26.11.18',
  '{}');
INSERT INTO pages (id, url, html_content, request_headers, response_headers, status_code,
  crawl_timestamp, crawl_config, app_version, crawl_session_id) VALUES
 (30, 'https://odd.example/p/' || char(1) || 'x', '', '{}', '{}', 200,
  '2024-07-01T00:00:01' || char(27), '{}', '26.11.18', 'odd');
INSERT INTO analyzer_outputs (page_id, analyzer_name, output_data, created_at) VALUES
 (30, 'complete_analysis', '{"title":"A' || char(65534) || 'B' || char(65535) || ']]>C"}', 'x'),
 (30, 'name' || char(65535), 'not json ' || char(1), 'x');
)sql");
  const ParsedXml parsed = parse_strictly(export_xml("odd"));
  ASSERT_EQ(parsed.error, "");
  EXPECT_EQ(parsed.urls, std::vector<std::string>{"https://odd.example/p/\xEF\xBF\xBDx"});
  EXPECT_EQ(parsed.timestamps, std::vector<std::string>{"2024-07-01T00:00:01\xEF\xBF\xBD"});
  EXPECT_EQ(parsed.names, (std::vector<std::string>{"complete_analysis", "name\xEF\xBF\xBD"}));
  ASSERT_EQ(parsed.outputs.size(), 2u);
  // The JSON escapes stand for the same characters: the stored value comes back whole.
  EXPECT_EQ(nlohmann::json::parse(trimmed(parsed.outputs[0]))["title"],
            "A\xEF\xBF\xBE"
            "B\xEF\xBF\xBF]]>C");
  EXPECT_EQ(trimmed(parsed.outputs[1]), "not json \\u0001");
}

// Text handed to the writers directly may hold bytes that are not UTF-8: each ill-formed
// sequence is written as U+FFFD.
TEST(XmlTextTest, IllFormedUtf8BecomesTheReplacementCharacter) {
  EXPECT_EQ(xml_escape("a\xFF<\xC0"), "a\xEF\xBF\xBD&lt;\xEF\xBF\xBD");
  EXPECT_EQ(cdata_section("a\xFF\x01\xEF\xBF\xBD"), "<![CDATA[a\xEF\xBF\xBD\\u0001\xEF\xBF\xBD]]>");
}

TEST_F(XmlReportTest, AnOrdinarySessionReadsBackUnchanged) {
  const ParsedXml parsed = parse_strictly(export_xml("s1"));
  ASSERT_EQ(parsed.error, "");
  EXPECT_EQ(parsed.urls.front(), "https://example.com:8443/");
  EXPECT_EQ(trimmed(parsed.outputs.front()), kHomeAnalysis);
}

}  // namespace
}  // namespace tarvelin::output
