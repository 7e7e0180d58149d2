// Every example the help texts show does what it says when typed as it stands, and a first
// word one slip away from a command is reported with the nearest command, not asked as a
// question.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>

#include "core/command_words.h"
#include "core/text_helpers.h"
#include "help_examples.h"
#include "processor_fixture.h"
#include "recording_library.h"

namespace tarvelin::gui::testing {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

class HelpExamplesTest : public ProcessorTest {
 protected:
  void SetUp() override {
    ProcessorTest::SetUp();
    g_recorder = &recorder_;
    InstallRecordingLibrary(library);
    reports.write("crawl.db", "");
    stored_ = AddStoredCrawl("https://shop.test/", 3);
    stored_list_ = recorder_.crawls;
  }
  void TearDown() override {
    ResetProcessor();
    g_recorder = nullptr;
  }

  std::vector<std::string> Calls() { return recorder_.recorded(); }

  tarvelin::testing::TempDir reports;
  Recorder recorder_;
  std::string stored_;
  std::vector<std::string> stored_list_;  // the crawl list each example starts with
};

TEST_F(HelpExamplesTest, EveryExampleDoesWhatItSays) {
  using Check = std::function<void()>;
  const auto called = [this](std::string call) {
    return [this, call] { EXPECT_THAT(Calls(), Contains(call)); };
  };
  const auto asked = [&](const std::string& question) {
    return called("query(" + stored_ + "," + question + ")");
  };
  const std::map<std::string, Check> does = {
      {"crawl https://example.com", called("crawl_config_new(https://example.com)")},
      {"export html-folder", called("export(" + stored_ + ",5)")},
      {"set output-dir /home/user/Reports",
       [this] { EXPECT_EQ(config().output_dir, "/home/user/Reports"); }},
      {"set concurrent-requests 10", [this] { EXPECT_EQ(config().concurrent_requests, 10u); }},
      {"set spa true", [this] { EXPECT_TRUE(config().spa); }},
      {"set disable-external-links true", [this] { EXPECT_TRUE(config().disable_external_links); }},
      {"set audit-profile quick", [this] { EXPECT_EQ(config().audit_profile, "quick"); }},
      {"set openai-model gpt-4o", [this] { EXPECT_EQ(config().openai_model, "gpt-4o"); }},
      {"ask how many pages did you find?", asked("how many pages did you find?")},
      {"ask top 5 slowest pages", asked("top 5 slowest pages")},
      {"ask pages with ttfb slower than 1200ms", asked("pages with ttfb slower than 1200ms")},
      {"ask show pages about cloud but not potato", asked("show pages about cloud but not potato")},
      {"ask compare cloud vs potato topic page counts",
       asked("compare cloud vs potato topic page counts")},
      {"ask how many broken links were found?", asked("how many broken links were found?")},
      {"ask show trend of page counts", asked("show trend of page counts")},
      {"enable context memory", asked("enable context memory")},
      {"disable context memory", asked("disable context memory")},
      {"reset context", asked("reset context")},
  };
  const std::vector<std::string> examples = HelpExamples();
  ASSERT_GE(examples.size(), does.size());
  for (const std::string& example : examples) {
    SCOPED_TRACE(example);
    const auto check = does.find(example);
    ASSERT_NE(check, does.end()) << "an example without its expected effect";
    ResetProcessor();
    RunText(("set output-dir " + reports.path().string()).c_str());
    {
      std::lock_guard lock(recorder_.mutex);
      recorder_.calls.clear();
      recorder_.crawls = stored_list_;
    }
    std::string printed;
    for (const Piece& piece : RunToTheEnd(example.c_str())) printed += piece.text;
    EXPECT_THAT(printed, Not(HasSubstr("Error")));
    EXPECT_THAT(printed, Not(HasSubstr("Unknown")));
    check->second();
  }
}

TEST(CommandWordsTest, OneSlipFromACommandWord) {
  struct Case {
    std::string word;
    std::optional<std::string_view> nearest;
  };
  for (const Case& c : std::vector<Case>{
           {"crwal", "crawl"},
           {"lsit", "list crawls"},
           {"hlep", "help"},
           {"expor", "export"},
           {"craw", "crawl"},
           {"exiit", "exit"},
           {"versoin", "version"},
           {"crawl", std::nullopt},
           {"shows", std::nullopt},
           {"lists", std::nullopt},
           {"slow", std::nullopt},
           {"have", std::nullopt},
           {"last", std::nullopt},
           {"how", std::nullopt},
           {"pages", std::nullopt},
           {"get", std::nullopt},
           {"top", std::nullopt},
           {"which", std::nullopt},
       }) {
    EXPECT_EQ(NearestCommand(c.word), c.nearest) << c.word;
  }
}

TEST_F(HelpExamplesTest, AMistypedCommandIsNamedAndNotAsked) {
  processor();
  recorder_.calls.clear();
  EXPECT_EQ(Run("crwal https://shop.test/"),
            (std::vector<Piece>{Colored("Error: ", kRed), Plain("Unknown command 'crwal'\n"),
                                Plain("Did you mean "), Colored("crawl", kGreen), Plain("?\n"),
                                Plain("Type "), Colored("help", kGreen),
                                Plain(" for a list of available commands\n\n")}));
  EXPECT_THAT(RunText("LSIT crawls"),
              HasSubstr("Unknown command 'LSIT'\nDid you mean list crawls?"));
  EXPECT_TRUE(Calls().empty());
  // Questions are still asked.
  EXPECT_THAT(RunText("slow pages?"), HasSubstr("Querying: slow pages?\n"));
}

}  // namespace
}  // namespace tarvelin::gui::testing
