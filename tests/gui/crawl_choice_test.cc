// "ask" and "export" without a session id use the crawl of the active analysis session when it
// has one, else the latest crawl that stored a page; the lines printed name the crawl used.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "core/session_switcher.h"
#include "processor_fixture.h"
#include "recording_library.h"

namespace tarvelin::gui::testing {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

// The session view the switcher needs, doing nothing.
class QuietView : public SessionView {
 public:
  std::vector<TextRun> TranscriptRuns() override { return {}; }
  void ShowTranscript(const std::vector<TextRun>&) override {}
  int FirstVisibleLine() override { return 0; }
  void RestoreScroll(int) override {}
  void ShowSessionArea(bool) override {}
  void ShowSessions(const std::vector<SessionRecord>&, const std::string&) override {}
  void FocusInput() override {}
  bool Confirm(const std::string&) override { return true; }
};

class CrawlChoiceTest : public ProcessorTest {
 protected:
  void SetUp() override {
    ProcessorTest::SetUp();
    g_recorder = &recorder_;
    InstallRecordingLibrary(library);
    reports.write("crawl.db", "");
    RunText(("set output-dir " + reports.path().string()).c_str());
  }
  void TearDown() override {
    ProcessorTest::TearDown();
    g_recorder = nullptr;
  }

  std::vector<std::string> Calls() { return recorder_.recorded(); }
  void ClearCalls() { recorder_.forget_calls(); }

  tarvelin::testing::TempDir reports;
  Recorder recorder_;
};

struct ChoiceCase {
  const char* name;
  std::string active_crawl;  // the active session's crawl; empty: none
  std::string chosen;        // the crawl used; empty: none (see `error`)
  std::string error;         // printed instead, when the choice fails
};

// The stored crawls: an older one with pages, the one an imported session stands for, and a
// later crawl that stored nothing (an unreachable host).
TEST_F(CrawlChoiceTest, AskAndExportUseTheActiveSessionsCrawlElseTheLatestWithPages) {
  const std::string older = AddStoredCrawl("https://older.test/", 4387);
  const std::string latest = AddStoredCrawl("https://latest.test/", 601);
  AddStoredCrawl("https://unreachable.test/", 0);
  const std::vector<ChoiceCase> cases = {
      {"no session crawl: the latest that stored a page", "", latest, ""},
      {"the active session's crawl", older, older, ""},
      {"the session's crawl is gone", "crawl-gone", "",
       "This analysis session's crawl crawl-gone is not in the crawl database " +
           reports.path().string() + "/crawl.db.\n"},
  };
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(c.name);
    processor().SetActiveSession("00000000000000000000000000000001", c.active_crawl);
    ClearCalls();
    const std::string asked = RunText("ask how many pages?");
    const std::string exported = RunText("export json");
    if (c.chosen.empty()) {
      EXPECT_THAT(asked, HasSubstr("Error: Cannot choose the crawl to ask about.\n" + c.error));
      EXPECT_THAT(exported, HasSubstr("Error: Cannot choose the crawl to export.\n" + c.error));
      EXPECT_TRUE(Calls().empty());
      continue;
    }
    EXPECT_THAT(asked, HasSubstr("Querying: how many pages?\nSession: " + c.chosen + "\n"));
    EXPECT_THAT(exported, HasSubstr("Session ID: " + c.chosen + "\n"));
    EXPECT_THAT(exported,
                HasSubstr(c.active_crawl.empty() ? "Found most recent crawl session: " + c.chosen
                                                 : "Found this session's crawl: " + c.chosen));
    EXPECT_EQ(Calls(), (std::vector<std::string>{"query(" + c.chosen + ",how many pages?)",
                                                 "export(" + c.chosen + ",0)"}));
  }
}

// A crawl stores its crawl in the session it was started in; switching sessions switches the
// crawl that questions and exports are about.
TEST_F(CrawlChoiceTest, EachSessionAsksAboutTheCrawlItMade) {
  QuietView view;
  FakeClock clock;
  SequentialIds ids;
  SessionStore store(sink, clock, ids);
  SessionSwitcher switcher(store, view, sink);
  bridge.sink = nullptr;
  switcher.AttachProcessor(&processor());
  const std::string first = store.activeSessionId();
  RunToTheEnd("crawl https://first.test/");
  switcher.CrawlFinished(bridge.outcomes.back());
  switcher.NewAnalysis();
  const std::string second = store.activeSessionId();
  RunToTheEnd("crawl https://second.test/");
  switcher.CrawlFinished(bridge.outcomes.back());
  EXPECT_EQ(store.FindSession(first)->crawlSessionId, "crawl-1");
  EXPECT_EQ(store.FindSession(second)->crawlSessionId, "crawl-2");

  switcher.SwitchSession(first);
  EXPECT_THAT(RunText("ask how many pages?"), HasSubstr("Session: crawl-1\n"));
  switcher.SwitchSession(second);
  EXPECT_THAT(RunText("export json"), HasSubstr("Session ID: crawl-2\n"));

  // A crawl that stored nothing leaves the session its earlier crawl.
  recorder_.pages_per_crawl = 0;
  RunToTheEnd("crawl https://unreachable.test/");
  switcher.CrawlFinished(bridge.outcomes.back());
  EXPECT_EQ(bridge.outcomes.back().crawl_session_id, "crawl-3");
  EXPECT_EQ(bridge.outcomes.back().stored_pages, 0);
  EXPECT_EQ(store.FindSession(second)->crawlSessionId, "crawl-2");
  EXPECT_THAT(RunText("ask how many pages?"), HasSubstr("Session: crawl-2\n"));
  // Known to the store, so it never becomes a session of its own.
  EXPECT_THAT(store.known_crawls(), Contains("crawl-3"));
}

}  // namespace
}  // namespace tarvelin::gui::testing
