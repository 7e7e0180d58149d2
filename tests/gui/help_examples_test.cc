// Every example the help texts show does what it says when typed as it stands, every command
// does what its plain line does however its blanks are typed and whatever invisible characters
// it holds, and a first word one slip away from a command is reported with the nearest command,
// not asked as a question.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <sstream>

#include "core/command_words.h"
#include "core/config_text.h"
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
    ProcessorTest::TearDown();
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

// What a line did: all it printed (its echo too), the library calls it made, the settings it
// left and what it asked of the window.
struct LineOutcome {
  std::vector<Piece> printed;
  std::vector<std::string> calls;
  AppConfig config;
  int clears = 0;
  int closes = 0;
  std::vector<std::string> pickers;
};

// A line typed otherwise than it stands, and the line of ASCII blanks the screen shows for it.
struct Retyping {
  std::string typed;
  std::string shown;
};

// The ways a line of words parted by single blanks may be typed: each blank as a blank of another
// script (with one more at each end of the line, and doubled), and an invisible character at the
// ends of every word, after its first character and before its last.
std::vector<Retyping> TypingsOf(const std::string& plain) {
  std::vector<std::string> words;
  for (size_t at = 0; at <= plain.size();) {
    const size_t blank = std::min(plain.find(' ', at), plain.size());
    words.push_back(plain.substr(at, blank - at));
    at = blank + 1;
  }
  const auto joined = [&words](const std::function<std::string(const std::string&)>& word,
                               const std::string& between) {
    std::string line;
    for (const std::string& each : words) {
      if (!line.empty()) line += between;
      line += word(each);
    }
    return line;
  };
  const auto same = [](const std::string& word) { return word; };
  std::vector<Retyping> typings;
  for (const std::string blank : {"\u00A0", "\u3000", "\u2009"}) {
    typings.push_back({blank + joined(same, blank) + blank, plain});
    if (words.size() > 1) typings.push_back({joined(same, blank + blank), joined(same, "  ")});
  }
  for (const std::string invisible : {"\u200B", "\u2060", "\uFEFF"}) {
    typings.push_back(
        {joined([&](const std::string& word) { return invisible + word + invisible; }, " "),
         plain});
    for (const bool after_first : {true, false}) {
      const auto inside = [&](const std::string& word) {
        if (word.size() < 2) return word;
        const size_t at = after_first ? 1 : word.size() - 1;
        return word.substr(0, at) + invisible + word.substr(at);
      };
      typings.push_back({joined(inside, " "), plain});
    }
  }
  return typings;
}

// Each command of the help, with the issue's own ways of typing it among the typings: a crawl
// address with a blank before it or an invisible character after it, an export type after a
// no-break or ideographic space, a setting's value after one, a question after "ask" and one,
// and command words with an invisible character inside or around them. A line is typed on the
// same start each time: a stored crawl, an output folder and a configured address.
TEST_F(HelpExamplesTest, EveryCommandDoesWhatItsPlainLineDoesHoweverItIsTyped) {
  const std::string folder = reports.path().string();
  const tarvelin::testing::TempDir files;
  files.write("tvln settings.json", R"({"rate_limit": 250})");
  const std::vector<std::string> lines = {
      "crawl http://127.0.0.1:9/",
      "crawl",
      "show config",
      "set concurrent-requests 8",
      "set rate-limit 500",
      "set url http://127.0.0.1:9/",
      "set output-dir " + folder + "/My Reports",
      "set openai-api-key sk-live-1",
      "set openai-prompt Rate each page",
      "save " + files.path().string() + "/my settings.json",
      "load " + files.path().string() + "/tvln settings.json",
      "list crawls",
      "list-crawls",
      "export json",
      "export csv",
      "export jsonl",
      "export xml",
      "export " + stored_ + " html-folder",
      "help",
      "more help",
      "advanced help",
      "version",
      "clear",
      "exit",
      "quit",
      "ask how many pages did you find?",
      "ask --explain top 5 slowest pages",
      "query show broken links",
      "enable context memory",
      "disable context memory",
      "reset context",
  };
  const auto type = [&](const std::string& line) {
    ResetProcessor();
    for (const auto& entry : std::filesystem::directory_iterator(config_home.path())) {
      std::filesystem::remove_all(entry.path());
    }
    RunText(("set output-dir " + folder).c_str());
    RunText("set url http://127.0.0.1:7/");
    {
      std::lock_guard lock(recorder_.mutex);
      recorder_.calls.clear();
      recorder_.crawls = stored_list_;
      recorder_.next_id = 2;
    }
    LineOutcome outcome;
    const int clears = bridge.clears;
    const int closes = bridge.closes;
    const size_t pickers = bridge.picker_titles.size();
    RunToTheEnd(line.c_str());
    outcome.printed = sink.pieces();
    outcome.calls = Calls();
    outcome.config = config();
    outcome.clears = bridge.clears - clears;
    outcome.closes = bridge.closes - closes;
    outcome.pickers.assign(bridge.picker_titles.begin() + pickers, bridge.picker_titles.end());
    return outcome;
  };
  std::map<std::string, LineOutcome> shown_outcomes;
  for (const std::string& line : lines) {
    for (const Retyping& typing : TypingsOf(line)) {
      SCOPED_TRACE(typing.typed);
      if (!shown_outcomes.contains(typing.shown)) {
        shown_outcomes[typing.shown] = type(typing.shown);
      }
      const LineOutcome& plain = shown_outcomes[typing.shown];
      const LineOutcome outcome = type(typing.typed);
      EXPECT_EQ(outcome.printed, plain.printed);
      EXPECT_EQ(outcome.calls, plain.calls);
      EXPECT_THAT(DifferingConfigKeys(outcome.config, plain.config), ::testing::IsEmpty());
      EXPECT_EQ(outcome.clears, plain.clears);
      EXPECT_EQ(outcome.closes, plain.closes);
      EXPECT_EQ(outcome.pickers, plain.pickers);
    }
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
