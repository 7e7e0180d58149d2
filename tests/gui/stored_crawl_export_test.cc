// "export" names the path the library's export wrote, not one asked for apart; a crawl that
// stored no page is neither offered by "list crawls" as its example nor exported.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "processor_fixture.h"
#include "recording_library.h"

namespace tarvelin::gui::testing {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

// An export that wrote a folder a second after its name would have been resolved apart.
inline std::string g_written;
char* ExportIntoTheNextSecond(const char*, const char* session, uint32_t code, const char*) {
  RecordCall(std::string("export(") + session + "," + std::to_string(code) + ")");
  return g_written.empty() ? nullptr : recording::Text(g_written);
}
char* ResolveInThisSecond(const char*, const char*, uint32_t, const char* folder) {
  RecordCall("resolve");
  return recording::Text(std::string(folder) + "/site_1700000000");
}

class StoredCrawlExportTest : public ProcessorTest {
 protected:
  void SetUp() override {
    ProcessorTest::SetUp();
    g_recorder = &recorder_;
    InstallRecordingLibrary(library);
    reports.write("crawl.db", "");
    RunText(("set output-dir " + folder()).c_str());
    ClearCalls();
  }
  void TearDown() override {
    ProcessorTest::TearDown();
    g_recorder = nullptr;
    g_written.clear();
  }

  std::string folder() const { return reports.path().string(); }

  // A stored crawl as the library lists it; `end_time` null for a crawl that never ended.
  void AddListed(int id, const std::string& session, int pages, bool finished = true) {
    recorder_.crawls.push_back(
        R"({"id":)" + std::to_string(id) + R"(,"crawl_session_id":")" + session +
        R"(","start_url":"https://)" + session + R"(.test/","start_time":"2026-01-0)" +
        std::to_string(id) + R"(T00:00:00+00:00","end_time":)" +
        (finished ? R"("2026-01-01T00:01:00+00:00")" : "null") + R"(,"total_pages":)" +
        std::to_string(pages) + R"(,"app_version":"26.11.18"})");
  }

  std::vector<std::string> Calls() { return recorder_.recorded(); }
  void ClearCalls() { recorder_.forget_calls(); }

  tarvelin::testing::TempDir reports;
  Recorder recorder_;
};

// The export is one call that writes and names what it wrote: a second that passes meanwhile
// cannot make the line name another folder.
TEST_F(StoredCrawlExportTest, TheSuccessLineNamesWhatTheExportWrote) {
  AddListed(1, "good", 3);
  library.add("export_crawl_by_id_path_ffi", ExportIntoTheNextSecond);
  library.add("resolve_export_path_ffi", ResolveInThisSecond);
  g_written = folder() + "/site_1700000001";
  const std::string text = RunText("export good html-folder");
  EXPECT_THAT(text,
              EndsWith("Destination: " + folder() + "\n\nSuccess: Crawl exported successfully to " +
                       folder() + "/site_1700000001\n\n"));
  EXPECT_EQ(Calls(), (std::vector<std::string>{"set_html_templates_dir()", "export(good,5)"}));

  g_written.clear();
  EXPECT_THAT(RunText("export good json"),
              HasSubstr("Error: Export operation failed\nThe library function returned a failure "
                        "code, but all pre-checks passed.\n"));
}

TEST_F(StoredCrawlExportTest, ALibraryWithoutTheExportSaysSo) {
  AddListed(1, "good", 3);
  library.add<decltype(::export_crawl_by_id_path_ffi)>("export_crawl_by_id_path_ffi", nullptr);
  EXPECT_THAT(RunText("export good json"),
              EndsWith("Error: export_crawl_by_id_path function not available in the library\n"
                       "Please update libtarvelin_lib.so to get this functionality\n\n"));
  EXPECT_TRUE(Calls().empty());
}

struct ExampleCase {
  const char* name;
  std::vector<std::tuple<int, std::string, int, bool>> crawls;  // id, session, pages, finished
  std::string last_line;
};

// The list comes newest first, so a failed crawl after a good one leads it.
TEST_F(StoredCrawlExportTest, TheListsExampleIsACrawlThatStoredPages) {
  const std::vector<ExampleCase> cases = {
      {"a failed crawl after a good one",
       {{2, "failed", 0, true}, {1, "good", 3, true}},
       "Example: export good html-folder\n\n"},
      {"the latest of two that stored pages",
       {{3, "failed", 0, true}, {2, "newer", 5, true}, {1, "older", 3, true}},
       "Example: export newer html-folder\n\n"},
      {"a crawl still running has not counted its pages",
       {{2, "running", 0, false}, {1, "good", 3, true}},
       "Example: export good html-folder\n\n"},
      {"no crawl stored a page",
       {{2, "failed", 0, true}, {1, "unreachable", 0, true}},
       "None of these crawls stored a page, so none can be exported yet.\n\n"},
  };
  for (const ExampleCase& c : cases) {
    SCOPED_TRACE(c.name);
    recorder_.crawls.clear();
    for (const auto& [id, session, pages, finished] : c.crawls) {
      AddListed(id, session, pages, finished);
    }
    const std::string text = RunText("list crawls");
    EXPECT_THAT(text, EndsWith("Tip: Use export [session_id] [output_type] to export a specific "
                               "crawl\n" +
                               c.last_line));
  }
}

// A crawl that ended without a page stops the export at the check of its session, with the
// reason; the library is not asked to write an empty report. One that has not ended yet may
// have stored pages since the list was made, so the library decides.
TEST_F(StoredCrawlExportTest, ACrawlThatStoredNoPageIsNotExported) {
  AddListed(2, "failed", 0);
  AddListed(1, "good", 3);
  const std::string text = RunText("export failed json");
  EXPECT_THAT(text, EndsWith("Diagnostic: Verifying session ID exists in database...\n"
                             "  \u2713 Session ID found in database\n"
                             "  Start URL: https://failed.test/\n  Total Pages: 0\n\n"
                             "Error: Crawl 'failed' stored no page, so there is nothing to export\n"
                             "The crawl ended before any page was stored; its log gives the "
                             "reason.\nUse list crawls to see the crawls that stored pages\n\n"));
  EXPECT_THAT(text, Not(HasSubstr("Success")));
  EXPECT_TRUE(Calls().empty());
  const std::vector<Piece> pieces = Run("export failed json");
  EXPECT_NE(std::find(pieces.begin(), pieces.end(), Colored("list crawls", kGreen)), pieces.end());

  // Without a session id the latest crawl that stored pages is exported.
  EXPECT_THAT(RunText("export json"), HasSubstr("Found most recent crawl session: good\n"));
  EXPECT_EQ(Calls(), std::vector<std::string>{"export(good,0)"});

  ClearCalls();
  AddListed(3, "running", 0, /*finished=*/false);
  EXPECT_THAT(RunText("export running json"), HasSubstr("Success: Crawl exported successfully"));
  EXPECT_EQ(Calls(), std::vector<std::string>{"export(running,0)"});
}

}  // namespace
}  // namespace tarvelin::gui::testing
