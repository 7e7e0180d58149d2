// An export names the path it wrote. The path is resolved once, so a second that passes while
// the export runs cannot make it name one folder and write another: the HTML folder takes a
// time suffix when its plain name is taken, and a name resolved apart, a second before, is
// not the one written.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "output/output_fixture.h"
#include "quarnel/output/output_format.h"
#include "quarnel/output/output_paths.h"
#include "quarnel/output/report_outputs.h"
#include "quarnel/semantic/vector_storage.h"
#include "quarnel/storage/database.h"

namespace tarvelin::output {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kStart = 1700000000;

// Reads the time it holds, and moves on a second after each read when it ticks, so any two
// reads fall in two seconds.
struct TestClock {
  bool ticks;
  std::int64_t now = kStart;
  std::int64_t read() { return ticks ? now++ : now; }
};

// A written output holds something: a file with bytes, or a folder with entries.
bool holds_output(const fs::path& path) {
  if (fs::is_regular_file(path)) return fs::file_size(path) > 0;
  return fs::is_directory(path) && !fs::is_empty(path);
}

struct PathCase {
  OutputFormat format;
  bool ticks;
};

std::string case_name(const ::testing::TestParamInfo<PathCase>& info) {
  return std::string(format_variant_name(info.param.format)) +
         (info.param.ticks ? "AcrossASecond" : "WithinASecond");
}

class ExportedPathTest : public OutputFixture, public ::testing::WithParamInterface<PathCase> {
 protected:
  // The topic page needs page vectors: two of the session's pages.
  void SetUp() override {
    OutputFixture::SetUp();
    auto store = semantic::VectorStorage::open(db_path_);
    ASSERT_TRUE(store) << store.error().message();
    ASSERT_TRUE(
        store->add_page("https://example.com:8443/", "Home", {1, 0}, {}, {}, 10, "s1").ok());
    ASSERT_TRUE(
        store->add_page("https://example.com:8443/moved", "Moved", {1, 1}, {}, {}, 10, "s1").ok());
  }

  std::string resolve_apart(const std::string& folder, const SecondsClock& clock) {
    auto database = storage::open_crawl_database(db_path_);
    EXPECT_TRUE(database);
    auto path = resolve_output_path(*database, "s1", GetParam().format, folder, clock);
    EXPECT_TRUE(path);
    return path ? *path : std::string();
  }
};

// Two exports of one kind into one folder: the second path is what the second export wrote,
// whether a second passed between resolving a name and writing or not.
TEST_P(ExportedPathTest, TheSecondExportNamesWhatItWrote) {
  const OutputFormat format = GetParam().format;
  TestClock clock{GetParam().ticks};
  const SecondsClock read = [&clock] { return clock.read(); };
  const fs::path folder = dir_.file("out");
  fs::create_directories(folder);
  const std::string plain = (folder / output_name_in_folder(format, "example_com_8443")).string();

  const WrittenOutput first =
      export_report_output(db_path_, "s1", format, folder.string(), {}, read);
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_EQ(*first, plain);
  EXPECT_TRUE(holds_output(*first));
  EXPECT_EQ(clock.now, kStart) << "a free name reads no clock";

  // What a caller asking before the export would be told.
  const std::string asked = resolve_apart(folder.string(), read);
  const WrittenOutput second =
      export_report_output(db_path_, "s1", format, folder.string(), {}, read);
  ASSERT_TRUE(second) << second.error().message();
  EXPECT_TRUE(holds_output(*second)) << *second;

  if (format != OutputFormat::kHtmlFolder) {
    EXPECT_EQ(*second, plain);
    EXPECT_EQ(asked, plain);
    return;
  }
  // The HTML folder's name is taken: the export read the clock once and wrote under the
  // second it read.
  const std::int64_t written_second = GetParam().ticks ? kStart + 1 : kStart;
  EXPECT_EQ(*second, plain + "_" + std::to_string(written_second));
  EXPECT_TRUE(fs::exists(fs::path(*second) / "index.html"));
  EXPECT_EQ(clock.now, GetParam().ticks ? kStart + 2 : kStart);
  if (GetParam().ticks) {
    // Asked a second before, the name was another one, and nothing was written there.
    EXPECT_EQ(asked, plain + "_" + std::to_string(kStart));
    EXPECT_FALSE(fs::exists(asked));
  } else {
    EXPECT_EQ(asked, *second);
  }
  std::size_t html_folders = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.is_directory()) ++html_folders;
  }
  EXPECT_EQ(html_folders, 2u);
}

INSTANTIATE_TEST_SUITE_P(
    EveryKind, ExportedPathTest,
    ::testing::Values(
        PathCase{OutputFormat::kJson, false}, PathCase{OutputFormat::kJson, true},
        PathCase{OutputFormat::kJsonl, false}, PathCase{OutputFormat::kJsonl, true},
        PathCase{OutputFormat::kJsonlSummary, false}, PathCase{OutputFormat::kJsonlSummary, true},
        PathCase{OutputFormat::kXml, false}, PathCase{OutputFormat::kXml, true},
        PathCase{OutputFormat::kCsv, false}, PathCase{OutputFormat::kCsv, true},
        PathCase{OutputFormat::kCsvFlat, false}, PathCase{OutputFormat::kCsvFlat, true},
        PathCase{OutputFormat::kHtmlFolder, false}, PathCase{OutputFormat::kHtmlFolder, true},
        PathCase{OutputFormat::kJsonFiles, false}, PathCase{OutputFormat::kJsonFiles, true},
        PathCase{OutputFormat::kSitemap, false}, PathCase{OutputFormat::kSitemap, true},
        PathCase{OutputFormat::kTopicCluster, false}, PathCase{OutputFormat::kTopicCluster, true},
        PathCase{OutputFormat::kBrokenLinks, false}, PathCase{OutputFormat::kBrokenLinks, true}),
    case_name);

// The search-snippet road names its report too, and a refused kind names nothing.
TEST_F(OutputFixture, TheSnippetReportNamesItsFile) {
  const std::string folder = dir_.path().string();
  const WrittenOutput json =
      export_report_output(db_path_, "serp1", OutputFormat::kJson, folder, {});
  ASSERT_TRUE(json);
  EXPECT_EQ(*json, folder + "/serp_report.json");
  EXPECT_TRUE(holds_output(*json));
  const WrittenOutput refused =
      export_report_output(db_path_, "serp1", OutputFormat::kHtmlFolder, folder, {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(),
            "Output type HtmlFolder not yet supported for SERP analysis results");
}

}  // namespace
}  // namespace tarvelin::output
