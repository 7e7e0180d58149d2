// The outputs of a stored session, end to end from a database file: bytes against golden
// files, the JSON Lines options and the dispatcher's error texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "base/csv.h"
#include "output/output_fixture.h"
#include "quarnel/output/output_format.h"
#include "quarnel/output/report_outputs.h"

namespace tarvelin::output {
namespace {

namespace fs = std::filesystem;

// Shared base for the tests below: it adds helpers that export through generate_report_outputs and
// read the result back from disk, so the assertions compare the bytes really written rather than
// values in memory.
class ReportOutputsTest : public OutputFixture {
 protected:
  // Exports to out.txt and returns its text as a copy. The same file name is used on each call, so
  // a test may hold several exports at once but must not go back to the file for an earlier one. A
  // failed export is recorded with EXPECT, which does not stop the calling test.
  std::string export_file(OutputFormat format, const OutputOptions& options = {},
                          const std::string& session = "s1") {
    const std::string path = dir_.file("out.txt").string();
    const auto status = generate_report_outputs(db_path_, session, format, path, options);
    EXPECT_TRUE(status.ok()) << status.message();
    return testing::TempDir::read(path);
  }

  // std::getline drops the newline and adds no empty entry for a final one, so "a\nb\n" gives two
  // lines and the size equals the number of JSON Lines records. Empty text gives an empty vector.
  static std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // The names of the entries of `folder`, sorted.
  static std::vector<std::string> files_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
      names.push_back(entry.path().filename().string());
    }
    // directory_iterator promises no order, so without the sort a comparison with a fixed list
    // could pass or fail by file system.
    std::sort(names.begin(), names.end());
    return names;
  }
};

struct GoldenCase {
  OutputFormat format;
  const char* golden;
};

// Takes the fixture from ReportOutputsTest and the parameter from WithParamInterface.
// TestWithParam would not do here, as it brings a second ::testing::Test base beside the fixture's
// own.
class GoldenOutputTest : public ReportOutputsTest,
                         public ::testing::WithParamInterface<GoldenCase> {};

TEST_P(GoldenOutputTest, MatchesGoldenFile) {
  expect_golden(GetParam().golden, export_file(GetParam().format));
}

// Pairs a format with the golden file its bytes must equal. Formats that write a folder do not fit
// here, because export_file reads back a single file.
INSTANTIATE_TEST_SUITE_P(
    EveryFileOutput, GoldenOutputTest,
    ::testing::Values(GoldenCase{OutputFormat::kJson, "session.json"},
                      GoldenCase{OutputFormat::kJsonl, "session.jsonl"},
                      GoldenCase{OutputFormat::kJsonlSummary, "session_summary.jsonl"},
                      GoldenCase{OutputFormat::kXml, "session.xml"},
                      GoldenCase{OutputFormat::kCsv, "session.csv"},
                      GoldenCase{OutputFormat::kCsvFlat, "session_flat.csv"},
                      GoldenCase{OutputFormat::kBrokenLinks, "session_broken_links.csv"}));

TEST_F(ReportOutputsTest, JsonlWithEveryOptionMatchesGoldenFile) {
  // The options are set by position: two switches, then the lowest severity to keep. Reordering
  // the members of OutputOptions would silently change what this and the braced options further
  // down ask for.
  const OutputOptions options{true, true, Severity::kHigh};
  expect_golden("session_options.jsonl", export_file(OutputFormat::kJsonl, options));
  expect_golden("session_options_summary.jsonl", export_file(OutputFormat::kJsonlSummary, options));
}

TEST_F(ReportOutputsTest, JsonlOptionsShapeTheLines) {
  const auto plain = lines_of(export_file(OutputFormat::kJsonl));
  // One line per page of s1. This is an ASSERT because the next checks index plain[0], which would
  // be undefined on an empty vector.
  ASSERT_EQ(plain.size(), 5u);
  EXPECT_EQ(plain[0].find("_record_type"), std::string::npos);
  EXPECT_EQ(plain[0].find("ngrams_"), std::string::npos);

  // The same five pages plus one summary line in front give six, so the first page moves from
  // index 0 to index 1. That is why the n-grams are looked for in with_summary[1].
  const auto with_summary = lines_of(export_file(OutputFormat::kJsonl, {true, true, {}}));
  ASSERT_EQ(with_summary.size(), 6u);
  // starts_with also fixes the member order: _record_type has to be the first member of the
  // summary line, not merely present in it.
  EXPECT_TRUE(with_summary[0].starts_with(R"({"_record_type":"site_summary",)"));
  EXPECT_NE(with_summary[1].find(R"("ngrams_1":{"welcome":3})"), std::string::npos);

  // High and above: the analysis keeps two of its four issues, the separate array all four.
  const auto filtered =
      lines_of(export_file(OutputFormat::kJsonlSummary, {false, false, Severity::kHigh}));
  // The comma in the pattern closes the number; without it a count such as 24 would match too.
  EXPECT_NE(filtered[0].find(R"("warning_count":2,)"), std::string::npos) << filtered[0];
  const auto full = lines_of(export_file(OutputFormat::kJsonl, {false, false, Severity::kHigh}));
  EXPECT_NE(full[0].find(R"("warnings":[{"key":"js.console_error")"), std::string::npos);
}

TEST_F(ReportOutputsTest, JsonFilesWritesOnePageObjectPerSanitisedName) {
  ASSERT_TRUE(generate_report_outputs(db_path_, "s1", OutputFormat::kJsonFiles,
                                      dir_.path().string() + "/", {})
                  .ok());
  // The path handed over is the parent folder. The export makes its own folder below it, named
  // after host and port with the dot and colon turned into underscores: example.com:8443 becomes
  // example_com_8443.
  const fs::path folder = dir_.file("example_com_8443");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  // Comparing the whole list also catches a surplus file. "://" turns into three underscores, and
  // the root page keeps its last slash as the underscore before ".json". The order is by byte: '.'
  // sorts before '_', so moved.json stands before moved_a_1_b_2.json.
  EXPECT_EQ(names,
            (std::vector<std::string>{
                "https___example_com_8443_.json", "https___example_com_8443_gone.json",
                "https___example_com_8443_missing.json", "https___example_com_8443_moved.json",
                "https___example_com_8443_moved_a_1_b_2.json"}));
  expect_golden("page_missing.json",
                testing::TempDir::read(folder / "https___example_com_8443_missing.json"));
}

TEST_F(ReportOutputsTest, SearchSnippetSessionWritesOnlyTheSnippetReport) {
  const std::string folder = dir_.path().string();
  // For this session the path is taken as a folder, and the report picks its own file name inside
  // it, serp_report with the extension of the format.
  ASSERT_TRUE(generate_report_outputs(db_path_, "serp1", OutputFormat::kJson, folder, {}).ok());
  ASSERT_TRUE(generate_report_outputs(db_path_, "serp1", OutputFormat::kCsv, folder, {}).ok());
  expect_golden("serp_report.json", testing::TempDir::read(dir_.file("serp_report.json")));
  expect_golden("serp_report.csv", testing::TempDir::read(dir_.file("serp_report.csv")));

  const auto refused = generate_report_outputs(db_path_, "serp1", OutputFormat::kXml, folder, {});
  EXPECT_EQ(refused.message(), "Output type Xml not yet supported for SERP analysis results");
  // The refusal must leave nothing behind, so the file that the naming scheme would give for XML
  // is checked to be absent.
  EXPECT_FALSE(fs::exists(dir_.file("serp_report.xml")));
}

// A text cell written without its quotes would add cells to its record or split it in two, so
// every record of each CSV export is read back with as many cells as the header has columns.
TEST_F(ReportOutputsTest, CsvRecordsHaveOneCellPerHeaderColumn) {
  // Has to run before the table of cases is built, since the last case reads serp_report.csv while
  // it is initialised.
  ASSERT_TRUE(
      generate_report_outputs(db_path_, "serp1", OutputFormat::kCsv, dir_.path().string(), {})
          .ok());
  struct CsvCase {
    const char* name;
    std::string text;
    std::string_view first_column;
    // Records without the header line.
    std::size_t records;
  };
  // The initialisers run from top to bottom and copy their text, so the three exports can share
  // out.txt without disturbing one another.
  const CsvCase cases[] = {
      {"csv", export_file(OutputFormat::kCsv), "URL", 5},
      {"csv-flat", export_file(OutputFormat::kCsvFlat), "URL", 5},
      {"broken links", export_file(OutputFormat::kBrokenLinks), "Page URL", 2},
      {"search snippets", testing::TempDir::read(dir_.file("serp_report.csv")), "url", 1},
  };
  for (const CsvCase& c : cases) {
    const base::CsvTable table = base::CsvTable::parse(c.text);
    // An unquoted line break would show here as a surplus record, and the lookup in the loop below
    // reports a record that cannot be read under the header.
    EXPECT_EQ(table.row_count(), c.records) << c.name;
    for (std::size_t row = 0; row < table.row_count(); ++row) {
      EXPECT_EQ(table.field(row, c.first_column).error, "") << c.name << " record " << row;
    }
  }
}

// The message is compared in full, so a change of wording in the dispatcher has to be made here as
// well.
struct ErrorCase {
  const char* session;
  OutputFormat format;
  const char* message;
};

class DispatcherErrorTest : public ReportOutputsTest,
                            public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(DispatcherErrorTest, EndsWithTheError) {
  const auto status = generate_report_outputs(db_path_, GetParam().session, GetParam().format,
                                              dir_.path().string(), {});
  EXPECT_FALSE(status.ok());
  EXPECT_EQ(status.message(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Texts, DispatcherErrorTest,
                         ::testing::Values(ErrorCase{"unknown", OutputFormat::kJson,
                                                     "No pages found for this session"},
                                           ErrorCase{"unknown", OutputFormat::kSitemap,
                                                     "No pages found for this session"}));

// A crawl that reached no page can still have stored findings on the whole site (the origin's
// field data, the AI-readiness findings) as rows of its session. They are not pages: every
// kind refuses the session as one without pages and writes nothing.
TEST_F(ReportOutputsTest, ASessionOfSiteFindingsAloneHasNoPagesToExport) {
  // Both rows have status 0 and a crawl_config that names the finding. The ids are written out
  // because the analyzer_outputs row refers to page 31.
  run_sql(db_path_, R"sql(
INSERT INTO crawl_metadata (crawl_session_id, start_url, start_time, end_time, total_pages,
  app_version, crawl_config) VALUES ('failed', 'https://down.example/',
  '2024-05-02T10:00:00+00:00', '2024-05-02T10:00:01+00:00', 0, '26.11.18', '{}');
INSERT INTO pages (id, url, html_content, request_headers, response_headers, status_code,
  crawl_timestamp, crawl_config, app_version, crawl_session_id) VALUES
 (30, 'https://down.example/llms.txt', '', '{}', '{}', 0, '2024-05-02T10:00:01+00:00',
  '{"ai_readiness":true}', '26.11.18', 'failed'),
 (31, 'https://down.example/', '', '{}', '{}', 0, '2024-05-02T10:00:01+00:00',
  '{"field_vitals":true}', '26.11.18', 'failed');
INSERT INTO analyzer_outputs (page_id, analyzer_name, output_data, created_at) VALUES
 (31, 'field_vitals', '{"key":"https://down.example","scope":"origin","lcp_ms":2100.0}', 'x');
)sql");
  for (const OutputFormat format :
       {OutputFormat::kJson, OutputFormat::kJsonl, OutputFormat::kJsonlSummary, OutputFormat::kXml,
        OutputFormat::kCsv, OutputFormat::kCsvFlat, OutputFormat::kHtmlFolder,
        OutputFormat::kJsonFiles, OutputFormat::kSitemap, OutputFormat::kTopicCluster,
        OutputFormat::kBrokenLinks}) {
    // All formats share this folder. create_directories accepts one that exists already, and the
    // emptiness check stays meaningful because no earlier format may have written into it.
    const fs::path folder = dir_.file("failed-out");
    fs::create_directories(folder);
    const auto status = generate_report_outputs(db_path_, "failed", format, folder.string(), {});
    EXPECT_EQ(status.message(), "No pages found for this session") << format_variant_name(format);
    EXPECT_TRUE(fs::is_empty(folder)) << format_variant_name(format);
  }
  // A page among the findings is a report's subject again.
  run_sql(db_path_,
          "INSERT INTO pages (id, url, html_content, request_headers, response_headers, "
          "status_code, crawl_timestamp, crawl_config, app_version, crawl_session_id) VALUES (32, "
          "'https://down.example/', '', '{}', '{}', 200, '2024-05-02T10:00:02+00:00', '{}', "
          "'26.11.18', 'failed')");
  // Row 32 has the same URL as finding 31 but status 200 and an empty crawl_config, which is
  // enough for the session to export although both findings are still stored.
  EXPECT_TRUE(generate_report_outputs(db_path_, "failed", OutputFormat::kJson,
                                      dir_.file("failed.json").string(), {})
                  .ok());
}

TEST_F(ReportOutputsTest, FromLatestTakesTheNewestSession) {
  const std::string path = dir_.file("latest.csv").string();
  ASSERT_TRUE(generate_from_latest(db_path_, OutputFormat::kCsvFlat, path, {}).ok());
  // export_file defaults to s1, so equal bytes show that s1 was chosen as the newest, although the
  // database also holds serp1.
  EXPECT_EQ(testing::TempDir::read(path), export_file(OutputFormat::kCsvFlat));
}

TEST_F(ReportOutputsTest, EmptyDatabaseHasNoSessions) {
  const std::string fresh = dir_.file("fresh.db").string();
  EXPECT_EQ(generate_from_latest(fresh, OutputFormat::kJson, dir_.path().string(), {}).message(),
            "No crawl sessions found in database");
  // Opening a missing database creates it, so the second call below meets an existing database
  // without sessions and gets the message for missing pages instead.
  EXPECT_TRUE(fs::exists(fresh));
  EXPECT_EQ(
      generate_report_outputs(fresh, "s1", OutputFormat::kJson, dir_.path().string(), {}).message(),
      "No pages found for this session");
}

TEST_F(ReportOutputsTest, UnwritablePathGivesTheSystemError) {
  // The parent folders do not exist and the export does not create them, so the text of the system
  // error comes through unchanged.
  const auto status = generate_report_outputs(db_path_, "s1", OutputFormat::kCsv,
                                              dir_.file("no/such/folder.csv").string(), {});
  EXPECT_EQ(status.message(), "No such file or directory");
  EXPECT_EQ(generate_report_outputs(db_path_, "s1", OutputFormat::kJson, "", {}).message(),
            "No such file or directory");
}

TEST_F(ReportOutputsTest, DatabaseThatCannotOpenGivesTheDatabaseError) {
  // Unlike fresh.db above, this file cannot be created, because its parent folder is missing. The
  // wording is left open and just has to be non-empty.
  const auto status = generate_report_outputs(dir_.file("no/such/crawl.db").string(), "s1",
                                              OutputFormat::kJson, dir_.path().string(), {});
  EXPECT_FALSE(status.ok());
  EXPECT_FALSE(status.message().empty());
}

// Pages are read one at a time while the file is written, so a row that cannot be read in the
// middle of the session ends every writer with the database's error after the rows before it.
TEST_F(ReportOutputsTest, DamagedRowMidSessionEndsTheExportWithItsError) {
  // The byte FF never occurs in valid UTF-8, and SQLite's CAST stores it as text without checking.
  // The fault therefore appears when the row is read, not when it is updated.
  run_sql(db_path_, "UPDATE pages SET url = CAST(X'FF' AS TEXT) WHERE id = 12");
  for (const auto format : {OutputFormat::kJson, OutputFormat::kJsonl, OutputFormat::kXml,
                            OutputFormat::kCsv, OutputFormat::kBrokenLinks}) {
    const std::string path = dir_.file("damaged.txt").string();
    const auto status = generate_report_outputs(db_path_, "s1", format, path, {});
    EXPECT_FALSE(status.ok()) << format_variant_name(format);
    // Looking for "UTF-8" ties the failure to the damaged row; an unrelated error, such as one
    // about the path, would not pass.
    EXPECT_NE(status.message().find("UTF-8"), std::string::npos) << status.message();
    // An export stopped part-way leaves no file that looks complete, and no temporary one.
    EXPECT_FALSE(std::filesystem::exists(path)) << format_variant_name(format);
    // The exact list catches a leftover under whatever name a temporary file may have. It relies
    // on this test putting no other file into dir_.
    EXPECT_EQ(files_in(dir_.path()), std::vector<std::string>{"crawl.db"});
  }
}

}  // namespace
}  // namespace tarvelin::output
