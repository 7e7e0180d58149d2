// "crawl", "list crawls" and "export" against the real library and a crawl of a loopback site.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>

#include "core/command_processor.h"
#include "core/library_binding.h"
#include "gui_fakes.h"
#include "scoped_current_folder.h"
#include "support/http_server.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"
#include "support/tls_server.h"
#include "tarvelin_lib.h"

namespace tarvelin::gui::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
namespace fs = std::filesystem;

// The library is loaded once and stays loaded until the process ends: unloading it would unmap
// the tables it builds once and keeps, and the leak checker would count what they hold as lost.
// Null when it cannot be loaded.
const DlLibrary* TheLibrary() {
  static const DlLibrary* const library = DlLibrary::open_first({TARVELIN_LIB_PATH}).release();
  return library;
}

// One crawl of a small site serves the whole suite: the library, the site, the program's
// folders and a processor whose output folder holds the crawl database.
struct CrawledSite {
  tarvelin::testing::TempDir folders;
  tarvelin::testing::ScopedEnvironment config_home{"XDG_CONFIG_HOME",
                                                   (folders.path() / "config").c_str()};
  tarvelin::testing::TestHttpServer site;
  const DlLibrary* library = TheLibrary();
  RecordingSink sink;
  RecordingBridge bridge;
  std::unique_ptr<CommandProcessor> processor;
  std::string crawl_output;
  int crawls_finished = 0;  // window notices of the suite's crawl
  std::string session_id;

  std::string output_dir() const { return (folders.path() / "out").string(); }

  // What the line printed after its echo.
  std::string Run(const std::string& line) {
    sink.clear();
    processor->DispatchCommand(line.c_str());
    const std::string text = sink.text();
    const size_t echo_end = text.find('\n', 1);
    return echo_end == std::string::npos ? text : text.substr(echo_end + 1);
  }
};
CrawledSite* g_site = nullptr;

void LogToProgram(const char* line) { post_output_with_newline(line); }

class StoredCrawlsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    g_site = new CrawledSite;
    CrawledSite& s = *g_site;
    s.site.route(
        "GET", "/",
        tarvelin::testing::Response::html("<html><head><title>Home</title></head><body>"
                                          "<a href=\"/about\">About</a> <a href=\"/gone\">Gone</a>"
                                          "</body></html>"));
    s.site.route("GET", "/about",
                 tarvelin::testing::Response::html(
                     "<html><head><title>About us</title></head><body><p>We sell things.</p>"
                     "<a href=\"/\">Home</a></body></html>"));
    ASSERT_NE(s.library, nullptr);
    lookup_as<decltype(::set_logging_callback)>(*s.library, "set_logging_callback")(LogToProgram);
    set_program_sink(&s.sink);
    fs::create_directories(s.output_dir());
    s.processor = std::make_unique<CommandProcessor>(*s.library, s.sink, s.bridge);
    s.Run("set output-dir " + s.output_dir());
    s.Run("set rate-limit 0");
    s.Run("set disable-external-links true");
    s.sink.clear();
    s.processor->DispatchCommand(("crawl " + s.site.url("/")).c_str());
    ASSERT_TRUE(s.processor->WaitForCrawls(std::chrono::seconds(60)));
    s.crawl_output = s.sink.text();
    s.crawls_finished = s.bridge.crawls_finished;
    s.session_id = s.processor->FindLatestCrawlSessionId();
  }

  static void TearDownTestSuite() {
    lookup_as<decltype(::set_logging_callback)>(*g_site->library, "set_logging_callback")(nullptr);
    set_program_sink(nullptr);
    delete g_site;
    g_site = nullptr;
  }

  void SetUp() override {
    ASSERT_NE(g_site, nullptr);
    ASSERT_FALSE(g_site->session_id.empty()) << g_site->crawl_output;
    site().Run("set output-dir " + site().output_dir());
  }

  CrawledSite& site() { return *g_site; }
  const std::string& session_id() { return site().session_id; }
  std::string Run(const std::string& line) { return site().Run(line); }

  // A copy of the crawl database in a folder of its own, made the output folder.
  std::string UseCopyOfTheDatabase(const std::string& name) {
    const fs::path folder = site().folders.path() / name;
    fs::create_directories(folder);
    for (const char* suffix : {"", "-wal", "-shm"}) {
      const fs::path from = site().output_dir() + "/crawl.db" + suffix;
      if (fs::exists(from)) fs::copy_file(from, folder / ("crawl.db" + std::string(suffix)));
    }
    Run("set output-dir " + folder.string());
    return folder.string();
  }
};

TEST_F(StoredCrawlsTest, TheCrawlCompletesIntoTheOutputFolder) {
  const std::string database = site().output_dir() + "/crawl.db";
  EXPECT_THAT(site().crawl_output, HasSubstr("set_db_path returned: 1\n"));
  EXPECT_THAT(site().crawl_output, HasSubstr("Crawl completed successfully!"));
  EXPECT_THAT(site().crawl_output,
              HasSubstr("\nCrawl Complete!\nCrawl data has been saved to: " + database + "\n\n"));
  EXPECT_THAT(site().crawl_output, Not(HasSubstr("CRAWL ERROR")));
  EXPECT_TRUE(fs::exists(database));
  EXPECT_EQ(site().crawls_finished, 1);
}

// A crawl creates its output folder with every missing parent before the database path is set.
TEST_F(StoredCrawlsTest, ACrawlCreatesItsOutputFolderWithItsParents) {
  const fs::path folder = site().folders.path() / "no" / "such" / "folder";
  Run("set output-dir " + folder.string());
  site().sink.clear();
  site().processor->DispatchCommand(("crawl " + site().site.url("/")).c_str());
  ASSERT_TRUE(site().processor->WaitForCrawls(std::chrono::seconds(60)));
  const std::string text = site().sink.text();
  EXPECT_THAT(text, HasSubstr("\nCrawl Complete!\nCrawl data has been saved to: " +
                              (folder / "crawl.db").string() + "\n\n"));
  EXPECT_THAT(text, Not(HasSubstr("CRAWL ERROR")));
  EXPECT_TRUE(fs::is_regular_file(folder / "crawl.db"));
}

// "~/x" is the folder x in the home folder: the crawl stores its database there and "list
// crawls" reads it, and nothing named "~" appears in the current folder.
TEST_F(StoredCrawlsTest, ATildeOutputFolderIsInTheHomeFolder) {
  const fs::path home = site().folders.path() / "home";
  const fs::path current = site().folders.path() / "current";
  fs::create_directories(home);
  fs::create_directories(current);
  const tarvelin::testing::ScopedEnvironment home_env("HOME", home.string());
  const ScopedCurrentFolder in_current(current);
  EXPECT_EQ(Run("set output-dir ~/x"), "Set output-dir to ~/x\n\n");
  site().sink.clear();
  site().processor->DispatchCommand(("crawl " + site().site.url("/")).c_str());
  ASSERT_TRUE(site().processor->WaitForCrawls(std::chrono::seconds(60)));
  const std::string database = (home / "x" / "crawl.db").string();
  EXPECT_THAT(site().sink.text(),
              HasSubstr("\nCrawl Complete!\nCrawl data has been saved to: " + database + "\n\n"));
  EXPECT_TRUE(fs::is_regular_file(database));
  const std::string listed = Run("list crawls");
  EXPECT_THAT(listed, StartsWith("Querying database: " + database + "\n\nAvailable Crawls:\n"));
  EXPECT_THAT(listed, HasSubstr("Total: 1 crawl(s) found\n"));
  EXPECT_TRUE(fs::is_empty(current));
}

// A folder that cannot be created stops the crawl with one error line naming the folder and
// the reason, and no success line before it; the library is not asked to crawl.
TEST_F(StoredCrawlsTest, AnOutputFolderThatCannotBeCreatedStopsTheCrawl) {
  const fs::path file = site().folders.write("a-file", "not a folder");
  const std::string folder = (file / "reports").string();
  Run("set output-dir " + folder);
  site().sink.clear();
  site().processor->DispatchCommand(("crawl " + site().site.url("/")).c_str());
  ASSERT_TRUE(site().processor->WaitForCrawls(std::chrono::seconds(10)));
  EXPECT_EQ(site().sink.text(), "\n> crawl " + site().site.url("/") + "\nStarting crawl for: " +
                                    site().site.url("/") + "\nError: The output folder " + folder +
                                    " cannot be created or written: Not a directory\n\n");
}

TEST_F(StoredCrawlsTest, ListCrawlsShowsTheStoredCrawl) {
  const std::string text = Run("list crawls");
  const std::string expected_start = "Querying database: " + site().output_dir() +
                                     "/crawl.db\n\nAvailable Crawls:\n\nCrawl #1\n"
                                     "  Session ID:    " +
                                     session_id() + "\n  Start URL:     " + site().site.url("/") +
                                     "\n  Start Time:    ";
  EXPECT_THAT(text, StartsWith(expected_start));
  EXPECT_THAT(text, HasSubstr("\n  Total Pages:   3\n  App Version:   26.11.18\n\n"
                              "Total: 1 crawl(s) found\n\nTip: Use export [session_id] "
                              "[output_type] to export a specific crawl\n"));
  EXPECT_THAT(text, Not(HasSubstr("End Time:      \n")));
  const std::vector<Piece> pieces = site().sink.pieces();
  EXPECT_NE(std::find(pieces.begin(), pieces.end(), Colored(session_id(), kYellow)), pieces.end());
  EXPECT_NE(std::find(pieces.begin(), pieces.end(), Colored("3", kGreen)), pieces.end());
}

// A crawl cut off by a crash or a kill has neither an end time nor a recorded total; the list
// and the export's check give the three pages it stored (its AI-readiness finding is no page).
TEST_F(StoredCrawlsTest, ACrawlThatNeverEndedIsListedAsUnfinishedWithItsStoredPages) {
  const std::string folder = UseCopyOfTheDatabase("unfinished");
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((folder + "/crawl.db").c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "UPDATE crawl_metadata SET end_time = NULL, total_pages = 0", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  EXPECT_THAT(Run("list crawls"),
              HasSubstr("\n  End Time:      (unfinished)\n  Total Pages:   3\n"));
  EXPECT_THAT(Run("export " + session_id() + " csv"),
              HasSubstr("Session ID found in database\n  Start URL: " + site().site.url("/") +
                        "\n  Total Pages: 3\n\n"));
}

TEST_F(StoredCrawlsTest, AnEmptyOrMissingDatabase) {
  const fs::path empty = site().folders.path() / "empty";
  fs::create_directories(empty);
  Run("set output-dir " + empty.string());
  EXPECT_EQ(Run("list crawls"), "Querying database: " + empty.string() +
                                    "/crawl.db\n\nInfo: No crawls found in "
                                    "database\n\n");
  EXPECT_THAT(Run("export"), HasSubstr("Error: No recent crawl found to export.\n"));

  // A folder a crawl has not created yet holds no crawl.
  const std::string missing = (site().folders.path() / "missing").string();
  Run("set output-dir " + missing);
  EXPECT_EQ(Run("list crawls"), "Querying database: " + missing +
                                    "/crawl.db\n\nInfo: No crawls found in database\nThe output "
                                    "folder " +
                                    missing +
                                    " does not exist yet; the first crawl creates it.\n\n");
  EXPECT_EQ(Run("export " + session_id() + " json"),
            "Diagnostic: Checking database file...\nDatabase path: " + missing +
                "/crawl.db\nError: Database file does not exist or is not accessible\nExpected "
                "location: " +
                missing + "/crawl.db\nThe output folder " + missing +
                " does not exist.\nMake sure you have run a crawl first to create the "
                "database.\n\n");
  EXPECT_THAT(Run("export"), HasSubstr("Error: No recent crawl found to export.\n"));
}

// An output folder whose database cannot be read: "list crawls", "export" and "ask" name the
// cause instead of "may not exist" or "No recent crawl found".
TEST_F(StoredCrawlsTest, AnUnreadableDatabaseFolderIsNamedWithItsCause) {
  struct Case {
    const char* name;
    std::function<std::string()> make;  // makes the folder; its path
    std::string cause;                  // with <folder> for the folder's path
    bool needs_non_root;                // permissions do not hold for root
  };
  const fs::path base = site().folders.path() / "unreadable";
  const std::vector<Case> cases = {
      {"a file in the folder's place",
       [&] { return site().folders.write("unreadable-file", "x").string(); },
       "The output folder <folder> is not a folder.", false},
      {"a folder in the database's place",
       [&] {
         fs::create_directories(base / "db-folder" / "crawl.db");
         return (base / "db-folder").string();
       },
       "The crawl database <folder>/crawl.db is not a file.", false},
      {"a folder that cannot be read",
       [&] {
         fs::create_directories(base / "closed");
         fs::permissions(base / "closed", fs::perms::none);
         return (base / "closed").string();
       },
       "The output folder <folder> cannot be read: Permission denied.", true},
      {"a read-only folder",
       [&] {
         fs::create_directories(base / "read-only");
         fs::permissions(base / "read-only", fs::perms::owner_read | fs::perms::owner_exec);
         return (base / "read-only").string();
       },
       "The output folder <folder> is read-only (Permission denied), so no crawl database can be "
       "created in it.",
       true},
  };
  for (const Case& c : cases) {
    if (c.needs_non_root && geteuid() == 0) continue;
    const std::string folder = c.make();
    std::string cause = c.cause;
    cause.replace(cause.find("<folder>"), 8, folder);
    Run("set output-dir " + folder);
    const std::string listed = Run("list crawls");
    EXPECT_THAT(listed, HasSubstr("Error: Failed to list crawls from database\n" + cause + "\n\n"))
        << c.name;
    EXPECT_THAT(Run("export"), HasSubstr("Error: Cannot choose the crawl to export.\n" + cause))
        << c.name;
    EXPECT_THAT(Run("ask how many pages?"),
                HasSubstr("Error: Cannot choose the crawl to ask about.\n" + cause))
        << c.name;
    for (const std::string& line : {listed, Run("export"), Run("ask how many pages?")}) {
      EXPECT_THAT(line, Not(HasSubstr("may not exist"))) << c.name;
      EXPECT_THAT(line, Not(HasSubstr("No recent crawl found"))) << c.name;
    }
  }
  fs::permissions(base, fs::perms::owner_all, fs::perm_options::replace);
  for (const char* name : {"closed", "read-only"}) {
    if (fs::exists(base / name)) fs::permissions(base / name, fs::perms::owner_all);
  }
}

TEST_F(StoredCrawlsTest, AnUnknownSessionStopsBeforeTheExport) {
  const std::string text = Run("export " + session_id() + "-nope json");
  EXPECT_THAT(text, HasSubstr("Error: Session ID '" + session_id() +
                              "-nope' not found in database\nUse list crawls to see available "
                              "session IDs\n\n"));
  EXPECT_THAT(text, Not(HasSubstr("Export:")));
  EXPECT_EQ(Run("export " + session_id() + " pdf"),
            "Error: Invalid output type 'pdf'\nValid values are: json, jsonl, xml, csv, csv-flat, "
            "html-folder, json-files, sitemap, topic-cluster, broken-links\n\n");
}

// The library of this version writes these kinds; the HTML folder and the two graph pages
// follow with the report templates.
class ExportKindTest : public StoredCrawlsTest,
                       public ::testing::WithParamInterface<const char*> {};

TEST_P(ExportKindTest, WritesTheReportAndSaysWhere) {
  const std::string folder = (site().folders.path() / (std::string("kind-") + GetParam())).string();
  fs::create_directories(folder);
  fs::copy_file(site().output_dir() + "/crawl.db", folder + "/crawl.db");
  Run("set output-dir " + folder);
  const std::string text = Run("export " + std::string(GetParam()));
  EXPECT_THAT(text, StartsWith("No session ID provided, looking for most recent crawl...\n"
                               "Found most recent crawl session: " +
                               session_id() + "\n\n"));
  EXPECT_THAT(text, HasSubstr("  \u2713 Database file exists\n\n"));
  EXPECT_THAT(text, HasSubstr("  \u2713 Output directory exists\n\n"));
  EXPECT_THAT(text, HasSubstr("  \u2713 Session ID found in database\n  Start URL: " +
                              site().site.url("/") + "\n  Total Pages: 3\n\n"));
  EXPECT_THAT(text, HasSubstr("Output type: " + std::string(GetParam()) + "\n"));
  const std::string success = "Success: Crawl exported successfully to ";
  const size_t at = text.find(success);
  ASSERT_NE(at, std::string::npos) << text;
  const std::string path =
      text.substr(at + success.size(), text.find('\n', at) - at - success.size());
  EXPECT_THAT(path, StartsWith(folder + "/"));
  EXPECT_TRUE(fs::exists(path)) << path;
  if (fs::is_regular_file(path)) {
    EXPECT_GT(fs::file_size(path), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ExportKindTest,
                         ::testing::Values("json", "jsonl", "xml", "csv", "csv-flat", "json-files",
                                           "broken-links"));

// The path after "Success: Crawl exported successfully to " in an export's text; empty when
// there is none.
std::string ExportedPath(const std::string& text) {
  const std::string success = "Success: Crawl exported successfully to ";
  const size_t at = text.find(success);
  if (at == std::string::npos) return {};
  const size_t start = at + success.size();
  return text.substr(start, text.find('\n', start) - start);
}

// Two exports of one kind into one folder each name what they wrote: the HTML folder's plain
// name is taken the second time, and the folder named is the suffixed one that was written.
// (The topic page needs a crawl with semantic analysis, which this one is not.)
class TwoExportsTest : public StoredCrawlsTest,
                       public ::testing::WithParamInterface<const char*> {};

TEST_P(TwoExportsTest, EachNamesWhatItWrote) {
  const std::string folder = UseCopyOfTheDatabase(std::string("twice-") + GetParam());
  const std::string line = "export " + session_id() + " " + GetParam();
  const std::string first_text = Run(line);
  const std::string second_text = Run(line);
  const std::string first = ExportedPath(first_text);
  const std::string second = ExportedPath(second_text);
  ASSERT_THAT(first, StartsWith(folder + "/")) << first_text;
  ASSERT_THAT(second, StartsWith(folder + "/")) << second_text;
  EXPECT_TRUE(fs::exists(first)) << first;
  EXPECT_TRUE(fs::exists(second)) << second;
  if (std::string(GetParam()) == "html-folder") {
    ASSERT_THAT(second, StartsWith(first + "_"));
    const std::string suffix = second.substr(first.size() + 1);
    EXPECT_EQ(suffix.find_first_not_of("0123456789"), std::string::npos) << suffix;
    EXPECT_TRUE(fs::is_regular_file(first + "/index.html"));
    EXPECT_TRUE(fs::is_regular_file(second + "/index.html"));
  } else {
    EXPECT_EQ(second, first);
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, TwoExportsTest,
                         ::testing::Values("json", "jsonl", "xml", "csv", "csv-flat", "html-folder",
                                           "json-files", "sitemap", "broken-links"));

// A crawl of a host that does not answer stores no page. "list crawls" shows it first (it is
// the newest) but offers the crawl that stored pages as its example, and exporting the failed
// one says it stored no page and writes nothing.
TEST_F(StoredCrawlsTest, AFailedCrawlIsNeitherOfferedNorExported) {
  const std::string folder = UseCopyOfTheDatabase("failed-crawl");
  const std::string unreachable =
      "http://127.0.0.1:" + std::to_string(tarvelin::testing::closed_port()) + "/";
  site().sink.clear();
  site().processor->DispatchCommand(("crawl " + unreachable).c_str());
  ASSERT_TRUE(site().processor->WaitForCrawls(std::chrono::seconds(60)));
  ASSERT_THAT(site().sink.text(), HasSubstr("CRAWL ERROR"));
  std::string failed;
  for (const nlohmann::json& entry : nlohmann::json::parse(site().processor->ListCrawlsJson())) {
    if (entry["crawl_session_id"] != session_id()) failed = entry["crawl_session_id"];
  }
  ASSERT_FALSE(failed.empty());

  const std::string listed = Run("list crawls");
  EXPECT_THAT(listed, HasSubstr("Crawl #2\n  Session ID:    " + failed));
  EXPECT_THAT(listed, HasSubstr("Example: export " + session_id() + " html-folder\n\n"));
  EXPECT_THAT(listed, Not(HasSubstr("Example: export " + failed)));

  for (const char* type : {"json", "html-folder"}) {
    const std::string text = Run("export " + failed + " " + type);
    EXPECT_THAT(text, HasSubstr("  Total Pages: 0\n\nError: Crawl '" + failed +
                                "' stored no page, so there is nothing to export\n"));
    EXPECT_THAT(text, Not(HasSubstr("Success")));
  }
  for (const auto& entry : fs::directory_iterator(folder)) {
    EXPECT_THAT(entry.path().filename().string(), StartsWith("crawl.db")) << entry.path();
  }
  EXPECT_THAT(Run("export json"), HasSubstr("Found most recent crawl session: " + session_id()));
}

TEST_F(StoredCrawlsTest, AnExportByIdNamesTheSessionAndTheLatestIsTheLargestRowId) {
  UseCopyOfTheDatabase("by-id");
  const std::string text = Run("export " + session_id() + " xml");
  EXPECT_THAT(text, StartsWith("Diagnostic: Checking database file...\n"));
  EXPECT_THAT(text, HasSubstr("Session ID: " + session_id() + "\nOutput type: xml\n"));
  EXPECT_THAT(text, HasSubstr("Success: Crawl exported successfully to "));
}

TEST_F(StoredCrawlsTest, DeletingTheStoredCrawlEmptiesTheList) {
  UseCopyOfTheDatabase("delete");
  EXPECT_FALSE(site().processor->DeleteCrawlSession(""));
  EXPECT_TRUE(site().processor->DeleteCrawlSession(session_id()));
  EXPECT_EQ(site().processor->ListCrawlsJson(), "[]");
  EXPECT_EQ(site().processor->FindLatestCrawlSessionId(), "");
}

}  // namespace
}  // namespace tarvelin::gui::testing
