// A leading "~" in a path setting or a command's file is the home folder, wherever the program
// opens the path or hands it to the library; "~name" is refused and never becomes a folder.
#include "core/home_folder_path.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/program_folders.h"
#include "processor_fixture.h"
#include "recording_library.h"
#include "scoped_current_folder.h"

namespace tarvelin::gui::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::IsSupersetOf;
using ::testing::Not;
using ::testing::StartsWith;
namespace fs = std::filesystem;

std::string Refusal(const std::string& typed) {
  return "'" + typed +
         "' cannot be used: only ~ and ~/... at the start of a path are read as the home folder.";
}

TEST(HomeFolderPathTest, ALeadingTildeAloneOrBeforeASlashIsTheHomeFolder) {
  tarvelin::testing::TempDir home;
  const std::string h = home.path().string();
  tarvelin::testing::ScopedEnvironment home_env("HOME", h);
  struct Case {
    std::string typed;
    std::optional<std::string> path;  // none: refused
  };
  for (const Case& c : std::vector<Case>{
           {"~", h},
           {"~/", h + "/"},
           {"~/x", h + "/x"},
           {"~/Documents/tvln", h + "/Documents/tvln"},
           {"a/~/b", "a/~/b"},
           {"/abs", "/abs"},
           {"/abs/~", "/abs/~"},
           {"x~", "x~"},
           {"", ""},
           {"~user/x", std::nullopt},
           {"~user", std::nullopt},
           {"~~/x", std::nullopt},
       }) {
    SCOPED_TRACE(c.typed);
    const UsablePath usable = ExpandHomeFolder(c.typed);
    if (c.path) {
      EXPECT_TRUE(usable.usable()) << usable.refusal;
      EXPECT_EQ(usable.path, *c.path);
    } else {
      EXPECT_EQ(usable.refusal, Refusal(c.typed));
      EXPECT_EQ(usable.path, "");
    }
  }
}

// As a shell: an unset or empty HOME gives the account's home folder, and the root as home
// makes no double slash.
TEST(HomeFolderPathTest, WithoutHomeTheAccountNamesTheFolder) {
  const passwd* account = getpwuid(getuid());
  ASSERT_NE(account, nullptr);
  const std::string account_home = account->pw_dir;
  for (const std::optional<std::string>& value :
       {std::optional<std::string>(), std::optional<std::string>("")}) {
    tarvelin::testing::ScopedEnvironment home_env("HOME", value);
    EXPECT_EQ(ExpandHomeFolder("~").path, account_home);
  }
  tarvelin::testing::ScopedEnvironment root("HOME", "/");
  EXPECT_EQ(ExpandHomeFolder("~/x").path, "/x");
  EXPECT_EQ(ExpandHomeFolder("~").path, "/");
}

// The console over the recording library, with HOME and the current folder each a temporary
// folder of its own: a path made relative to the current folder shows there.
class HomeFolderConsoleTest : public ProcessorTest {
 protected:
  void SetUp() override {
    ProcessorTest::SetUp();
    g_recorder = &recorder_;
    InstallRecordingLibrary(library);
    // The export checks that a database file is there; the stub library reads none.
    home.write("reports/crawl.db", "");
  }
  void TearDown() override {
    ProcessorTest::TearDown();
    g_recorder = nullptr;
  }

  std::string InHome(const std::string& path) const { return home.path().string() + "/" + path; }

  std::vector<std::string> Calls() { return recorder_.recorded(); }

  tarvelin::testing::TempDir home;
  tarvelin::testing::ScopedEnvironment home_env{"HOME", home.path().string()};
  tarvelin::testing::TempDir current;
  ScopedCurrentFolder in_current{current.path()};
  Recorder recorder_;
};

TEST_F(HomeFolderConsoleTest, EveryPathSettingReachesTheLibraryInTheHomeFolder) {
  home.write("settings.json", R"({"output_dir": "~/reports", "use_openai_analyzer": true,
    "openai_api_key": "k-o", "openai_prompt_file": "~/prompts/o.txt"})");
  struct Case {
    std::string setting;
    std::string line;                // typed after "set output-dir ~/reports"; may be empty
    std::vector<std::string> calls;  // what the library must have been called with
    bool export_html = false;        // reached by an HTML export rather than a crawl
  };
  for (const Case& c : std::vector<Case>{
           {"output-dir", "", {"set_db_path(" + InHome("reports/crawl.db") + ")"}},
           {"log-file", "set log-file ~/tvln.log", {"set_log_file(" + InHome("tvln.log") + ")"}},
           {"html-templates-dir",
            "set html-templates-dir ~/templates",
            {"set_html_templates_dir(" + InHome("templates") + ")"},
            true},
           {"prompt file, from a file loaded by a ~ path",
            "load ~/settings.json",
            {"openai_prompt_file(" + InHome("prompts/o.txt") + ")",
             "set_db_path(" + InHome("reports/crawl.db") + ")"}},
       }) {
    SCOPED_TRACE(c.setting);
    ResetProcessor();
    EXPECT_EQ(RunText("set output-dir ~/reports"), "Set output-dir to ~/reports\n\n");
    recorder_.forget_calls();
    if (!c.line.empty()) {
      EXPECT_THAT(RunText(c.line.c_str()), Not(HasSubstr("Error: ")));
    }
    if (c.export_html) {
      const std::string stored = AddStoredCrawl("https://shop.test/", 3);
      EXPECT_THAT(RunText(("export " + stored + " html-folder").c_str()),
                  HasSubstr("Success: Crawl exported successfully to " + InHome("reports/report")));
    } else {
      RunToTheEnd("crawl https://shop.test/");
    }
    EXPECT_THAT(Calls(), IsSupersetOf(c.calls));
  }
  // The setting keeps the text as typed.
  EXPECT_EQ(config().output_dir, "~/reports");
  EXPECT_THAT(RunText("show config"), HasSubstr("\n  output-dir: ~/reports\n"));
  EXPECT_TRUE(fs::is_empty(current.path()));
}

TEST_F(HomeFolderConsoleTest, ListCrawlsReadsTheDatabaseInTheHomeFolder) {
  RunText("set output-dir ~/reports");
  EXPECT_THAT(RunText("list crawls"),
              StartsWith("Querying database: " + InHome("reports/crawl.db") + "\n\n"));
  EXPECT_TRUE(fs::is_empty(current.path()));
}

// Typed, "~name" is refused before anything is stored, saved or opened.
TEST_F(HomeFolderConsoleTest, AnotherAccountsHomeIsRefusedWhenTyped) {
  RunText("set output-dir ~/reports");
  const AppConfig before = config();
  recorder_.forget_calls();
  struct Case {
    std::string command;
    std::string typed;
  };
  for (const Case& c : std::vector<Case>{
           {"set output-dir ", "~bob/reports"},
           {"set log-file ", "~bob/tvln.log"},
           {"set html-templates-dir ", "~bob/templates"},
           {"save ", "~bob/s.json"},
           {"load ", "~bob/l.json"},
       }) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(RunText((c.command + c.typed).c_str()), "Error: " + Refusal(c.typed) + "\n\n");
  }
  EXPECT_EQ(config().output_dir, before.output_dir);
  EXPECT_EQ(config().log_file, before.log_file);
  EXPECT_EQ(config().html_templates_dir, before.html_templates_dir);
  EXPECT_EQ(tarvelin::testing::TempDir::read(ConfigFilePath()).find("~bob"), std::string::npos);
  EXPECT_THAT(Calls(), Not(::testing::Contains(HasSubstr("~bob"))));
  EXPECT_TRUE(fs::is_empty(current.path()));
}

// From a file, "~name" reaches the settings, and every use refuses it: no crawl, list, export or
// question runs, and no log file, templates folder or prompt file is handed to the library.
TEST_F(HomeFolderConsoleTest, AnotherAccountsHomeFromAFileIsRefusedWhereItIsUsed) {
  const fs::path settings = current.write("settings.json", R"({"output_dir": "~bob/reports",
    "log_file": "~bob/tvln.log", "html_templates_dir": "~bob/templates", "url": "https://a.test/",
    "use_openai_analyzer": true, "openai_api_key": "k-o", "openai_prompt_file": "~bob/o.txt"})");
  RunText(("set log-file " + InHome("first.log")).c_str());
  recorder_.forget_calls();
  EXPECT_EQ(RunText(("load " + settings.string()).c_str()),
            "Success: Configuration loaded from " + settings.string() + "\n\n" +
                "Warning: could not open log file: " + Refusal("~bob/tvln.log") + "\n");
  // The log file of the earlier setting is closed.
  EXPECT_EQ(Calls(), std::vector<std::string>{"set_log_file()"});
  fs::remove(settings);

  const std::string folder_refusal = "Error: " + Refusal("~bob/reports");
  EXPECT_THAT(RunText("crawl"), HasSubstr(folder_refusal + " The crawl was not started.\n\n"));
  EXPECT_EQ(RunText("list crawls"), folder_refusal + "\n\n");
  EXPECT_EQ(RunText("export crawl-1 json"), folder_refusal + "\n\n");
  EXPECT_THAT(RunText("export json"), HasSubstr(Refusal("~bob/reports")));
  EXPECT_EQ(RunText("ask how many pages did you find?"),
            "Error: Cannot query crawl data.\n" + Refusal("~bob/reports") + "\n\n");

  RunText("set output-dir ~/reports");
  const std::string stored = AddStoredCrawl("https://shop.test/", 3);
  EXPECT_THAT(RunText(("export " + stored + " html-folder").c_str()),
              HasSubstr("Error: The HTML templates folder " + Refusal("~bob/templates") +
                        " Nothing was exported.\n\n"));
  EXPECT_THAT(RunText("crawl"),
              HasSubstr("Error: " + Refusal("~bob/o.txt") + " The crawl was not started.\n\n"));
  EXPECT_TRUE(processor().WaitForCrawls(std::chrono::seconds(10)));
  EXPECT_THAT(Calls(), Not(::testing::Contains(HasSubstr("~bob"))));
  EXPECT_THAT(Calls(), Not(::testing::Contains("crawl")));
  EXPECT_TRUE(fs::is_empty(current.path()));
}

}  // namespace
}  // namespace tarvelin::gui::testing
