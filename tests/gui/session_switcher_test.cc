// The main window's session logic: what a new, switched, deleted or renamed session does to the
// store, the view and the processor's configurations.
#include "core/session_switcher.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "core/config_text.h"
#include "core/program_folders.h"
#include "processor_fixture.h"
#include "text_run_printer.h"

namespace tarvelin::gui::testing {
namespace {

using ::testing::ElementsAre;
namespace fs = std::filesystem;

// The output view as the session logic sees it: what is posted to it is appended to its text.
class FakeView : public SessionView, public OutputSink {
 public:
  using OutputSink::post;
  void post(OutputMessage message) override {
    for (OutputPiece& piece : message) {
      runs.push_back(TextRun{std::move(piece.text), piece.color.value_or(0xFFFFFF), false});
    }
  }
  std::string Text() const {
    std::string all;
    for (const TextRun& run : runs) all += run.text;
    return all;
  }

  std::vector<TextRun> TranscriptRuns() override { return runs; }
  void ShowTranscript(const std::vector<TextRun>& shown) override { runs = shown; }
  int FirstVisibleLine() override { return first_line; }
  void RestoreScroll(int line) override { restored.push_back(line); }
  void ShowSessionArea(bool active) override { area_shown = active; }
  void ShowSessions(const std::vector<SessionRecord>& sessions, const std::string&) override {
    listed = sessions.size();
  }
  void FocusInput() override { ++focused; }
  bool Confirm(const std::string& question) override {
    questions.push_back(question);
    return answer_yes;
  }

  std::vector<TextRun> runs;
  int first_line = 0;
  std::vector<int> restored;
  bool area_shown = false;
  size_t listed = 0;
  int focused = 0;
  std::vector<std::string> questions;
  bool answer_yes = true;
};

const char* g_crawl_list = "[]";
std::vector<std::string> g_deleted;

char* StubListCrawls(const char*) { return strdup(g_crawl_list); }
bool StubDeleteCrawl(const char*, const char* id) {
  g_deleted.emplace_back(id);
  return true;
}

const std::string kHint = "Type crawl <url> to begin a new crawl, or help for a list of commands\n";

class SessionSwitcherTest : public ProcessorTest {
 protected:
  void SetUp() override {
    ProcessorTest::SetUp();
    g_crawl_list = "[]";
    g_deleted.clear();
    library.add("list_all_crawls_ffi", StubListCrawls);
    library.add("delete_crawl_session_ffi", StubDeleteCrawl);
  }

  // The store and the switcher, as the window builds them at start.
  SessionSwitcher& Start() {
    store = std::make_unique<SessionStore>(view, clock, ids);
    switcher = std::make_unique<SessionSwitcher>(*store, view, view);
    switcher->AttachProcessor(&processor());
    return *switcher;
  }

  // Sessions stored by an earlier run: `count` sessions, the last one active, each with a
  // transcript naming it.
  void StoreEarlierSessions(int count, const std::string& active_override = {}) {
    SessionStore earlier(view, clock, ids);
    for (int i = 0; i < count; ++i) {
      const std::string id = earlier.CreateSession("Session " + std::to_string(i + 1));
      earlier.SaveTranscript(id, {{"transcript " + std::to_string(i + 1) + "\n", 0x00FF00, true}});
    }
    SessionRecord active = *earlier.FindSession(earlier.activeSessionId());
    active.overrideConfig = active_override;
    active.scrollY = 7;
    earlier.UpdateSession(active.id, active);
    view.runs.clear();
  }

  std::string ActiveName() const {
    return store->FindSession(store->activeSessionId())->displayName;
  }

  FakeView view;
  FakeClock clock;
  SequentialIds ids;
  std::unique_ptr<SessionStore> store;
  std::unique_ptr<SessionSwitcher> switcher;
};

TEST_F(SessionSwitcherTest, AFirstStartOpensANewAnalysisSoThePromptShows) {
  Start();
  ASSERT_EQ(store->GetSessions().size(), 1u);
  EXPECT_EQ(ActiveName(), "New Analysis");
  EXPECT_TRUE(view.area_shown);
  EXPECT_EQ(view.Text(), kHint);
  EXPECT_EQ(view.listed, 1u);
}

TEST_F(SessionSwitcherTest, AFirstStartImportsTheStoredCrawlsAndOpensTheFirst) {
  g_crawl_list = R"([{"id":2,"crawl_session_id":"b","start_url":"https://b.test/"},
                     {"id":1,"crawl_session_id":"a","start_url":"https://a.test/"}])";
  Start();
  ASSERT_EQ(store->GetSessions().size(), 2u);
  EXPECT_EQ(ActiveName(), "https://b.test/");
  EXPECT_TRUE(view.area_shown);
  EXPECT_EQ(view.Text(), "");
}

// A restart keeps the sessions and the one active at exit; a crawl a session holds is not
// imported again, and a crawl stored meanwhile by another program is imported once.
TEST_F(SessionSwitcherTest, ARestartKeepsTheSessionsAndTheActiveOne) {
  g_crawl_list = R"([{"id":1,"crawl_session_id":"made-in-a","start_url":"https://a.test/"}])";
  Start();
  const std::string a = store->activeSessionId();
  store->RecordCrawl(a, "made-in-a", true);
  switcher->NewAnalysis();
  const std::string b = store->activeSessionId();
  switcher->SwitchSession(a);
  ASSERT_EQ(store->GetSessions().size(), 2u);

  for (int start = 0; start < 2; ++start) {
    g_crawl_list = R"([{"id":2,"crawl_session_id":"elsewhere","start_url":"https://e.test/"},)"
                   R"({"id":1,"crawl_session_id":"made-in-a","start_url":"https://a.test/"}])";
    switcher.reset();
    store.reset();
    Start();
    EXPECT_EQ(store->activeSessionId(), a) << start;
    const std::vector<SessionRecord> sessions = store->GetSessions();
    ASSERT_EQ(sessions.size(), 3u) << start;
    EXPECT_EQ(sessions[0].id, b);
    EXPECT_EQ(sessions[1].id, a);
    EXPECT_EQ(sessions[2].crawlSessionId, "elsewhere");
  }
}

TEST_F(SessionSwitcherTest, AStartShowsTheActiveSessionWithItsOverrideAndScrollLine) {
  AppConfig session = AppConfig().Clone();
  session.url = "https://override.test/";
  StoreEarlierSessions(2, WriteConfigJson(session));
  Start();
  EXPECT_EQ(ActiveName(), "Session 2");
  EXPECT_EQ(view.runs, (std::vector<TextRun>{{"transcript 2\n", 0x00FF00, true}}));
  EXPECT_THAT(view.restored, ElementsAre(7));
  EXPECT_EQ(config().url, "https://override.test/");
  EXPECT_EQ(processor().base_config().url, "");
}

TEST_F(SessionSwitcherTest, ANewAnalysisSavesTheOldTranscriptAndStartsFromTheBase) {
  AppConfig session = AppConfig().Clone();
  session.url = "https://override.test/";
  StoreEarlierSessions(1, WriteConfigJson(session));
  Start();
  const std::string old_id = store->activeSessionId();
  view.post("more output\n", std::nullopt);
  view.first_line = 3;
  switcher->NewAnalysis();
  EXPECT_EQ(store->LoadTranscript(old_id).back().text, "more output\n");
  EXPECT_EQ(store->FindSession(old_id)->scrollY, 3);
  EXPECT_EQ(store->GetSessions().front().id, store->activeSessionId());
  EXPECT_EQ(ActiveName(), "New Analysis");
  EXPECT_EQ(view.Text(), kHint);
  EXPECT_EQ(config().url, "");
  EXPECT_EQ(view.focused, 1);
}

TEST_F(SessionSwitcherTest, SwitchingSavesLoadsAndAppliesTheOverride) {
  StoreEarlierSessions(2);
  Start();
  const std::string second = store->activeSessionId();
  const std::string first = store->GetSessions()[1].id;
  AppConfig session = AppConfig().Clone();
  session.concurrent_requests = 3;
  SessionRecord record = *store->FindSession(first);
  record.overrideConfig = WriteConfigJson(session);
  store->UpdateSession(first, record);

  view.post("typed in two\n", std::nullopt);
  switcher->SwitchSession(first);
  EXPECT_EQ(store->LoadTranscript(second).back().text, "typed in two\n");
  EXPECT_EQ(view.runs, (std::vector<TextRun>{{"transcript 1\n", 0x00FF00, true}}));
  EXPECT_EQ(config().concurrent_requests, 3u);

  // Switching to the active session does nothing: no save, no reload.
  view.post("unsaved\n", std::nullopt);
  switcher->SwitchSession(first);
  EXPECT_EQ(store->LoadTranscript(first).size(), 1u);
  EXPECT_EQ(view.runs.size(), 2u);
}

TEST_F(SessionSwitcherTest, DeletingGoesToTheFirstRemainingSessionThenToThePlaceholder) {
  g_crawl_list = R"([{"id":1,"crawl_session_id":"1767-a","start_url":"https://a.test/"}])";
  Start();
  switcher->NewAnalysis();
  const std::vector<SessionRecord> sessions = store->GetSessions();
  ASSERT_EQ(sessions.size(), 2u);
  RunText("set url https://typed.test/");

  switcher->DeleteSession(sessions[0].id);  // the active one, without a stored crawl
  EXPECT_TRUE(g_deleted.empty());
  EXPECT_EQ(ActiveName(), "https://a.test/");
  EXPECT_EQ(config().url, "");

  // Refused, nothing goes; the question says that the stored crawl goes too.
  view.answer_yes = false;
  switcher->DeleteSession(sessions[1].id);
  EXPECT_TRUE(g_deleted.empty());
  EXPECT_EQ(store->GetSessions().size(), 1u);
  EXPECT_THAT(
      view.questions,
      ElementsAre("Delete \"New Analysis\"?",
                  "Delete \"https://a.test/\"?\n\nIts stored crawl (1767-a) will be deleted "
                  "from the crawl database too."));
  view.answer_yes = true;
  switcher->DeleteSession(sessions[1].id);  // the imported one takes its crawl with it
  EXPECT_THAT(g_deleted, ElementsAre("1767-a"));
  EXPECT_EQ(store->activeSessionId(), "");
  EXPECT_FALSE(view.area_shown);
  EXPECT_EQ(view.Text(), "");
}

TEST_F(SessionSwitcherTest, ACrawlNamesANewAnalysisAfterItsUrl) {
  Start();
  const std::string id = store->activeSessionId();
  RunText("set url https://shop.test/");
  switcher->CommandFinished("version");
  EXPECT_EQ(ActiveName(), "New Analysis");

  switcher->CommandFinished("CRAWL https://shop.test/");
  EXPECT_EQ(ActiveName(), "https://shop.test/");
  EXPECT_EQ(store->FindSession(id)->startUrl, "https://shop.test/");

  // A name the user gave stays; only the start URL follows the next crawl.
  switcher->RenameSession(id, "My shop");
  RunText("set url https://shop.test/en/");
  switcher->CommandFinished("crawler");
  EXPECT_EQ(ActiveName(), "My shop");
  EXPECT_EQ(store->FindSession(id)->startUrl, "https://shop.test/en/");
  // Every finished command saves the transcript.
  EXPECT_FALSE(store->LoadTranscript(id).empty());
}

// Settings in layers: the base (config.json), then a session's own settings, which hold only
// the keys changed for that session. Each sequence runs on a first start with two sessions, A
// (active) and B, and ends with what A (active again) and B have in force.
enum class Step {
  kCommand,                  // a line typed in the active session
  kSwitchToB,                // the sidebar: B becomes active
  kGlobalSettings,           // the gear dialog: "Disable external links" set to `on`
  kGlobalSettingsUnchanged,  // the gear dialog accepted as it opened
  kSettingsOfAUnchanged,     // A's "Settings..." accepted as it opened
  kSettingsOfB,              // B's "Settings...": "Disable external links" set to `on`
};

struct StepOf {
  Step step;
  std::string line = {};
  bool on = false;
};

struct LayerSequence {
  const char* name;
  std::vector<StepOf> steps;
  bool a_external;  // disable_external_links in force in A at the end
  bool b_external;  // ... and in B
  std::uint32_t a_threads;
  bool base_file_written;  // config.json was written
};

void PrintTo(const LayerSequence& sequence, std::ostream* os) { *os << sequence.name; }

class SettingsLayersTest : public SessionSwitcherTest,
                           public ::testing::WithParamInterface<LayerSequence> {};

TEST_P(SettingsLayersTest, EndsWithTheSettingsInForce) {
  Start();
  switcher->NewAnalysis();
  const std::string a = store->activeSessionId();
  const std::string b = store->GetSessions()[1].id;
  const auto external = [](bool on) {
    return [on](AppConfig& config) {
      config.disable_external_links = on;
      return true;
    };
  };
  const auto unchanged = [](AppConfig&) { return true; };
  for (const StepOf& step : GetParam().steps) {
    switch (step.step) {
      case Step::kCommand:
        processor().DispatchCommand(step.line.c_str());
        switcher->CommandFinished(step.line);
        break;
      case Step::kSwitchToB:
        switcher->SwitchSession(b);
        break;
      case Step::kGlobalSettings:
        switcher->OpenSettings(external(step.on));
        break;
      case Step::kGlobalSettingsUnchanged:
        switcher->OpenSettings(unchanged);
        break;
      case Step::kSettingsOfAUnchanged: {
        const std::string before = store->FindSession(a)->overrideConfig;
        switcher->EditSessionSettings(a, unchanged);
        EXPECT_EQ(store->FindSession(a)->overrideConfig, before);
        break;
      }
      case Step::kSettingsOfB:
        switcher->EditSessionSettings(b, external(step.on));
        break;
    }
  }

  switcher->SwitchSession(b);
  EXPECT_EQ(config().disable_external_links, GetParam().b_external);
  switcher->SwitchSession(a);
  EXPECT_EQ(config().disable_external_links, GetParam().a_external);
  EXPECT_EQ(config().concurrent_requests, GetParam().a_threads);
  EXPECT_EQ(fs::exists(ConfigFilePath()), GetParam().base_file_written);
  // "show config" shows what is in force.
  EXPECT_THAT(RunText("show config"),
              ::testing::HasSubstr(std::string("  disable-external-links: ") +
                                   (GetParam().a_external ? "true" : "false") + "\n"));

  // A restart keeps both layers: the base in config.json, A's own settings in sessions.json.
  switcher.reset();
  store.reset();
  ResetProcessor();
  Start();
  EXPECT_EQ(store->activeSessionId(), a);
  EXPECT_EQ(config().disable_external_links, GetParam().a_external);
  EXPECT_EQ(config().concurrent_requests, GetParam().a_threads);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, SettingsLayersTest,
    ::testing::Values(
        // A value given with "set" holds across a switch to another session and back.
        LayerSequence{"SetThenSwitchAway",
                      {{Step::kCommand, "set disable-external-links true"},
                       {Step::kCommand, "set concurrent-requests 4"},
                       {Step::kSwitchToB}},
                      true,
                      false,
                      4,
                      false},
        // The session's own "Settings..." accepted unchanged changes nothing.
        LayerSequence{
            "SetThenSessionSettingsUnchanged",
            {{Step::kCommand, "set concurrent-requests 4"}, {Step::kSettingsOfAUnchanged}},
            false,
            false,
            4,
            false},
        // The gear dialog accepted unchanged writes nothing.
        LayerSequence{
            "GlobalSettingsUnchanged", {{Step::kGlobalSettingsUnchanged}}, false, false, 20, false},
        // A session with settings of its own still takes a base change of another key.
        LayerSequence{
            "BaseChangeReachesASessionWithOwnSettings",
            {{Step::kCommand, "set concurrent-requests 4"}, {Step::kGlobalSettings, "", true}},
            true,
            true,
            4,
            true},
        // A session that set the key keeps its own value against a base change made in another
        // session, even a value equal to the base's.
        LayerSequence{"OwnValueHoldsAgainstTheBase",
                      {{Step::kCommand, "set disable-external-links false"},
                       {Step::kSwitchToB},
                       {Step::kGlobalSettings, "", true}},
                      false,
                      true,
                      20,
                      true},
        // A base change made in the session is in force there.
        LayerSequence{"BaseChangeInTheSessionIsInForceThere",
                      {{Step::kCommand, "set disable-external-links false"},
                       {Step::kGlobalSettings, "", true}},
                      true,
                      true,
                      20,
                      true},
        // A session's own "Settings..." change only that session.
        LayerSequence{"SessionSettingsChangeOnlyTheSession",
                      {{Step::kSettingsOfB, "", true}},
                      false,
                      true,
                      20,
                      false}),
    [](const ::testing::TestParamInfo<LayerSequence>& info) { return info.param.name; });

// Sessions once stored the whole configuration as their settings: only the values that differ
// from the base are theirs, so a later base change reaches the rest.
TEST_F(SessionSwitcherTest, AWholeConfigurationStoredEarlierCountsOnlyItsDifferences) {
  AppConfig session = AppConfig().Clone();
  session.user_agent = processor().base_config().user_agent;
  session.concurrent_requests = 3;
  StoreEarlierSessions(1, WriteConfigJson(session));
  Start();
  EXPECT_EQ(config().concurrent_requests, 3u);
  switcher->OpenSettings([](AppConfig& config) {
    config.locale = "es";
    return true;
  });
  EXPECT_EQ(config().locale, "es");
  EXPECT_EQ(config().concurrent_requests, 3u);
  EXPECT_EQ(ConfigKeysIn(store->FindSession(store->activeSessionId())->overrideConfig),
            (ConfigKeySet{"concurrent_requests"}));
}

}  // namespace
}  // namespace tarvelin::gui::testing
