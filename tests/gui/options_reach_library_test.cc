// Every option "set" accepts reaches the library call that uses it: a crawl's setters, the log
// file, and the HTML templates folder of an export. The settings only the Settings dialog or a
// loaded file holds (the prompt files) reach it too.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "core/option_table.h"
#include "processor_fixture.h"
#include "recording_library.h"

namespace tarvelin::gui::testing {
namespace {

using ::testing::Contains;
using ::testing::IsSupersetOf;
using ::testing::Not;

struct OptionCase {
  std::string option;
  std::vector<std::string> lines;  // typed before the crawl (or the export)
  std::vector<std::string> calls;  // what the library must have been called with
  bool export_html = false;        // reached by an HTML export rather than a crawl
};

class OptionsReachLibraryTest : public ProcessorTest {
 protected:
  void SetUp() override {
    ProcessorTest::SetUp();
    g_recorder = &recorder_;
    InstallRecordingLibrary(library);
    // The export checks that a database file is there; the stub library reads none.
    reports.write("crawl.db", "");
    RunText(("set output-dir " + reports.path().string()).c_str());
  }
  void TearDown() override {
    ProcessorTest::TearDown();
    g_recorder = nullptr;
  }

  std::vector<std::string> Calls() { return recorder_.recorded(); }

  tarvelin::testing::TempDir reports;
  tarvelin::testing::TempDir elsewhere;
  Recorder recorder_;
};

TEST_F(OptionsReachLibraryTest, EveryOptionReachesTheLibrary) {
  const std::string folder = elsewhere.path().string();
  const std::vector<OptionCase> cases = {
      {"concurrent-requests", {"set concurrent-requests 7"}, {"concurrent_requests(7)"}},
      {"rate-limit", {"set rate-limit 9"}, {"rate_limit(9)"}},
      {"url", {"set url https://set.test/"}, {"crawl_config_new(https://set.test/)"}},
      {"output-dir", {"set output-dir " + folder}, {"set_db_path(" + folder + "/crawl.db)"}},
      {"log-file", {"set log-file /tmp/tvln.log"}, {"set_log_file(/tmp/tvln.log)"}},
      {"spa", {"set spa true"}, {"spa(1)"}},
      {"locale", {"set locale fr"}, {"locale(fr)"}},
      {"user-agent", {"set user-agent Bot/9"}, {"user_agent(Bot/9)"}},
      {"max-pages", {"set max-pages 5"}, {"max_pages(5)"}},
      {"anthropic-api-key",
       {"set anthropic-api-key k-a"},
       {"use_anthropic(1)", "anthropic_api_key(k-a)"}},
      {"anthropic-model",
       {"set anthropic-api-key k-a", "set anthropic-model m-a"},
       {"anthropic_model(m-a)"}},
      {"anthropic-prompt",
       {"set anthropic-api-key k-a", "set anthropic-prompt p-a"},
       {"anthropic_prompt(p-a)"}},
      {"deepseek-api-key",
       {"set deepseek-api-key k-d"},
       {"use_deepseek(1)", "deepseek_api_key(k-d)"}},
      {"deepseek-model",
       {"set deepseek-api-key k-d", "set deepseek-model m-d"},
       {"deepseek_model(m-d)"}},
      {"deepseek-prompt",
       {"set deepseek-api-key k-d", "set deepseek-prompt p-d"},
       {"deepseek_prompt(p-d)"}},
      {"openai-api-key", {"set openai-api-key k-o"}, {"use_openai(1)", "openai_api_key(k-o)"}},
      {"openai-model", {"set openai-api-key k-o", "set openai-model m-o"}, {"openai_model(m-o)"}},
      {"openai-prompt",
       {"set openai-api-key k-o", "set openai-prompt p-o"},
       {"openai_prompt(p-o)"}},
      {"gemini-api-key", {"set gemini-api-key k-g"}, {"use_gemini(1)", "gemini_api_key(k-g)"}},
      {"gemini-model", {"set gemini-api-key k-g", "set gemini-model m-g"}, {"gemini_model(m-g)"}},
      {"gemini-prompt",
       {"set gemini-api-key k-g", "set gemini-prompt p-g"},
       {"gemini_prompt(p-g)"}},
      {"device", {"set device cpu"}, {"device(cpu)"}},
      {"audit-profile", {"set audit-profile quick"}, {"audit_profile(quick)"}},
      {"is-sitemap", {"set is-sitemap true"}, {"is_sitemap(1)"}},
      {"disable-external-links",
       {"set disable-external-links true"},
       {"disable_external_links(1)"}},
      {"enable-semantic-analysis",
       {"set enable-semantic-analysis true"},
       {"enable_semantic_analysis(1)"}},
      {"semantic-query", {"set semantic-query cloud"}, {"semantic_query(cloud)"}},
      {"query-limit", {"set query-limit 4"}, {"query_limit(4)"}},
      {"html-templates-dir",
       {"set html-templates-dir " + folder},
       {"set_html_templates_dir(" + folder + ")"},
       true},
  };
  std::set<std::string> covered;
  for (const OptionCase& c : cases) {
    SCOPED_TRACE(c.option);
    ResetProcessor();
    RunText(("set output-dir " + reports.path().string()).c_str());
    {
      std::lock_guard lock(recorder_.mutex);
      recorder_.calls.clear();
    }
    for (const std::string& line : c.lines) {
      EXPECT_THAT(RunText(line.c_str()), ::testing::StartsWith("Set ")) << line;
    }
    if (c.export_html) {
      const std::string stored = AddStoredCrawl("https://shop.test/", 3);
      EXPECT_THAT(RunText(("export " + stored + " html-folder").c_str()),
                  ::testing::HasSubstr("Success: "));
    } else {
      RunToTheEnd(c.option == "url" ? "crawl" : "crawl https://shop.test/");
    }
    EXPECT_THAT(Calls(), IsSupersetOf(c.calls));
    covered.insert(c.option);
  }
  const std::vector<std::string_view> names = SetOptionNames();
  EXPECT_EQ(covered, std::set<std::string>(names.begin(), names.end()));
}

// The prompt files and an empty prompt: a provider's prompt file reaches its crawl, and a
// provider without a prompt of its own has an earlier crawl's prompt cleared.
TEST_F(OptionsReachLibraryTest, PromptFilesReachTheCrawlAndOldPromptsAreCleared) {
  const std::filesystem::path file =
      elsewhere.write("dialog.json", R"({"output_dir": ")" + reports.path().string() + R"(",
        "use_openai_analyzer": true, "openai_api_key": "k-o", "openai_prompt_file": "/p/o.txt",
        "use_gemini_analyzer": true, "gemini_api_key": "k-g", "gemini_prompt": "Be brief"})");
  RunText(("load " + file.string()).c_str());
  RunToTheEnd("crawl https://shop.test/");
  EXPECT_THAT(Calls(), IsSupersetOf({"openai_prompt_file(/p/o.txt)", "clear_openai_prompt",
                                     "gemini_prompt(Be brief)"}));
  EXPECT_THAT(Calls(), Not(Contains("clear_gemini_prompt")));
}

// An HTML export with no templates folder set restores the built-in templates, so a folder
// set in another session does not stay in force.
TEST_F(OptionsReachLibraryTest, AnExportWithoutATemplatesFolderUsesTheBuiltInOnes) {
  const std::string stored = AddStoredCrawl("https://shop.test/", 3);
  RunText(("export " + stored + " html-folder").c_str());
  RunText(("export " + stored + " json").c_str());
  const std::vector<std::string> calls = Calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "set_html_templates_dir()"), 1);
  EXPECT_THAT(calls, IsSupersetOf({"export(" + stored + ",5)", "export(" + stored + ",0)"}));
}

}  // namespace
}  // namespace tarvelin::gui::testing
