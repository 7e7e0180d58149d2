// The sessions file, the operations on sessions, the import of stored crawls, damaged files
// and transcripts.
#include "core/session_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <fstream>

#include "core/program_folders.h"
#include "gui_fakes.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"
#include "text_run_printer.h"

namespace tarvelin::gui::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
namespace fs = std::filesystem;

const std::string kId1 = "00000000000000000000000000000001";
const std::string kId2 = "00000000000000000000000000000002";
const std::string kId3 = "00000000000000000000000000000003";

class SessionStoreTest : public ::testing::Test {
 protected:
  SessionStoreTest() {
    tzset();  // local time stamps are read in the zone set below
    clock.time = 1767225600 + 3600;
  }

  std::unique_ptr<SessionStore> Open() { return std::make_unique<SessionStore>(sink, clock, ids); }

  fs::path SessionsFile() const { return fs::path(GetSessionsFolder()) / "sessions.json"; }
  void WriteSessionsFile(const std::string& text) {
    fs::create_directories(GetSessionsFolder());
    std::ofstream(SessionsFile(), std::ios::binary) << text;
  }
  std::string ReadSessionsFile() const { return tarvelin::testing::TempDir::read(SessionsFile()); }

  tarvelin::testing::TempDir config_home;
  tarvelin::testing::ScopedEnvironment config_home_env{"XDG_CONFIG_HOME",
                                                       config_home.path().c_str()};
  tarvelin::testing::ScopedEnvironment zone{"TZ", "UTC"};
  RecordingSink sink;
  FakeClock clock;
  SequentialIds ids;
};

TEST_F(SessionStoreTest, WritesTheSessionsFileWithSortedKeys) {
  auto store = Open();
  EXPECT_EQ(store->folder(), config_home.path().string() + "/Tarvelin/sessions");
  EXPECT_EQ(store->CreateSession("Caf\xC3\xA9 audit"), kId1);
  EXPECT_EQ(ReadSessionsFile(),
            "{\n"
            "  \"activeSessionId\": \"" +
                kId1 +
                "\",\n"
                "  \"imported\": false,\n"
                "  \"knownCrawlIds\": [],\n"
                "  \"sessions\": [\n"
                "    {\n"
                "      \"crawlSessionId\": \"\",\n"
                "      \"createdAt\": \"2026-01-01T01:00:00\",\n"
                "      \"displayName\": \"Caf\xC3\xA9 audit\",\n"
                "      \"exportPath\": \"\",\n"
                "      \"exportType\": \"\",\n"
                "      \"id\": \"" +
                kId1 +
                "\",\n"
                "      \"overrideConfig\": \"\",\n"
                "      \"scrollY\": 0,\n"
                "      \"startUrl\": \"\",\n"
                "      \"updatedAt\": \"2026-01-01T01:00:00\"\n"
                "    }\n"
                "  ]\n"
                "}");
  EXPECT_EQ(sink.text(), "");
}

TEST_F(SessionStoreTest, CreateUpdateSwitchAndDelete) {
  auto store = Open();
  store->CreateSession("First");
  clock.time += 60;
  store->CreateSession("New Analysis");
  std::vector<SessionRecord> sessions = store->GetSessions();
  ASSERT_EQ(sessions.size(), 2u);
  EXPECT_EQ(sessions[0].id, kId2);  // new sessions go first and become active
  EXPECT_EQ(store->activeSessionId(), kId2);
  EXPECT_EQ(sessions[0].createdAt, sessions[0].updatedAt);

  SessionRecord changed = sessions[0];
  changed.displayName = "Renamed";
  changed.crawlSessionId = "not-taken";
  changed.createdAt = "not-taken";
  changed.scrollY = 12;
  clock.time += 60;
  store->UpdateSession(kId2, changed);
  const SessionRecord stored = *store->FindSession(kId2);
  EXPECT_EQ(stored.displayName, "Renamed");
  EXPECT_EQ(stored.scrollY, 12);
  EXPECT_EQ(stored.crawlSessionId, "");
  EXPECT_EQ(stored.createdAt, "2026-01-01T01:01:00");
  EXPECT_EQ(stored.updatedAt, "2026-01-01T01:02:00");
  store->UpdateSession("unknown", changed);  // nothing happens

  store->SetActiveSession(kId1);
  store->DeleteSession(kId2);  // not the active one, no transcript file: still removed
  EXPECT_EQ(store->activeSessionId(), kId1);
  store->DeleteSession(kId1);
  EXPECT_EQ(store->activeSessionId(), "");
  EXPECT_TRUE(store->GetSessions().empty());

  auto reopened = Open();
  EXPECT_TRUE(reopened->GetSessions().empty());
  EXPECT_EQ(reopened->activeSessionId(), "");
}

const char* const kThreeCrawls =
    R"([{"id":3,"crawl_session_id":"1767-c","start_url":"https://c.test/","start_time":"2026-01-03T10:00:00Z"},
        {"id":2,"crawl_session_id":"1767-b","start_url":"","start_time":"2026-01-02T10:00:00Z"},
        {"id":1,"crawl_session_id":"1767-a","start_url":"https://a.test/"}])";

// Each stored crawl becomes a session once: crawls already imported, crawls a session holds and
// crawls made in a session are never imported again, in this run or a later one; crawls stored
// later are imported when they appear. The active session stays as it is.
TEST_F(SessionStoreTest, ImportsEachStoredCrawlOnce) {
  auto store = Open();
  const std::string own = store->CreateSession("Mine");
  store->ImportCrawls("[]");
  EXPECT_FALSE(store->imported());  // tried again next time
  store->ImportCrawls(kThreeCrawls);
  EXPECT_TRUE(store->imported());
  std::vector<SessionRecord> sessions = store->GetSessions();
  ASSERT_EQ(sessions.size(), 4u);
  EXPECT_EQ(store->activeSessionId(), own);
  EXPECT_EQ(sessions[1].displayName, "https://c.test/");
  EXPECT_EQ(sessions[1].crawlSessionId, "1767-c");
  EXPECT_EQ(sessions[1].createdAt, "2026-01-03T10:00:00Z");
  EXPECT_EQ(sessions[2].displayName, "1767-b");             // no start URL: named by its crawl
  EXPECT_EQ(sessions[3].createdAt, "2026-01-01T01:00:00");  // no start time: now

  // A crawl made in the session: held by it when it stored a page, known either way.
  store->RecordCrawl(own, "made-here", true);
  store->RecordCrawl(own, "made-and-failed", false);
  EXPECT_EQ(store->FindSession(own)->crawlSessionId, "made-here");

  const std::string later =
      R"([{"crawl_session_id":"later"},{"crawl_session_id":"made-here"},)"
      R"({"crawl_session_id":"made-and-failed"},{"crawl_session_id":"1767-c"}])";
  store->ImportCrawls(later);
  sessions = store->GetSessions();
  ASSERT_EQ(sessions.size(), 5u);
  EXPECT_EQ(sessions[4].crawlSessionId, "later");

  // At the next start the same list imports nothing, even once an imported session is gone.
  store->DeleteSession(sessions[2].id);
  auto reopened = Open();
  reopened->ImportCrawls(later);
  reopened->ImportCrawls(kThreeCrawls);
  EXPECT_EQ(reopened->GetSessions().size(), 4u);
  EXPECT_EQ(reopened->activeSessionId(), own);
}

TEST_F(SessionStoreTest, AnImportThatFailsChangesNothingOnDisk) {
  auto store = Open();
  store->ImportCrawls(R"([{"crawl_session_id":"ok"}, 7])");
  EXPECT_FALSE(store->imported());
  EXPECT_FALSE(fs::exists(SessionsFile()));
  store->ImportCrawls(R"({"not":"a list"})");
  EXPECT_FALSE(store->imported());
}

struct DamagedCase {
  const char* name;
  std::string contents;
};

void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.name; }

class DamagedSessionsTest : public SessionStoreTest,
                            public ::testing::WithParamInterface<DamagedCase> {};

// The file is kept aside and said so; the store starts empty and the next save writes anew.
TEST_P(DamagedSessionsTest, IsKeptAsideAndReported) {
  WriteSessionsFile(GetParam().contents);
  auto store = Open();
  EXPECT_TRUE(store->GetSessions().empty());
  EXPECT_EQ(store->activeSessionId(), "");
  EXPECT_EQ(sink.pieces().front(), Colored("Warning: ", 0x00A5FF));
  EXPECT_THAT(sink.text(),
              HasSubstr("The sessions file " + SessionsFile().string() + " could not be read ("));
  const std::string aside = SessionsFile().string() + ".20260101-010000";
  EXPECT_THAT(sink.text(), HasSubstr("It was kept as " + aside +
                                     ", and the sessions start "
                                     "afresh.\n\n"));
  EXPECT_EQ(tarvelin::testing::TempDir::read(aside), GetParam().contents);
  EXPECT_FALSE(fs::exists(SessionsFile()));
  store->CreateSession("Fresh");
  EXPECT_THAT(ReadSessionsFile(), HasSubstr("Fresh"));
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedSessionsTest,
    ::testing::Values(DamagedCase{"NotJson", "{\"sessions\": [ {\"id\": "},
                      DamagedCase{
                          "ScrollYAsText",
                          R"({"activeSessionId":"x","sessions":[{"id":"a","scrollY":"5"}]})"},
                      DamagedCase{"RootNotAnObject", "[1, 2]"}));

// A FIFO in place of the sessions file or of the active session's transcript would hold the
// start-up until something wrote to it: it is never read, but set aside, and said so.
TEST_F(SessionStoreTest, AFifoInPlaceOfAFileIsSetAsideWithoutWaiting) {
  {
    auto earlier = Open();
    earlier->CreateSession("Audit");
  }
  const fs::path transcript = fs::path(GetSessionsFolder()) / (kId1 + ".rtf");
  ASSERT_EQ(mkfifo(transcript.c_str(), 0600), 0);
  auto store = Open();
  EXPECT_TRUE(store->LoadTranscript(kId1).empty());
  EXPECT_THAT(sink.text(), HasSubstr("The transcript " + transcript.string() +
                                     " could not be read (not a regular file). It was kept as "));
  EXPECT_FALSE(fs::exists(transcript));

  fs::remove(SessionsFile());
  ASSERT_EQ(mkfifo(SessionsFile().c_str(), 0600), 0);
  sink.clear();
  auto after = Open();
  EXPECT_TRUE(after->GetSessions().empty());
  EXPECT_THAT(sink.text(), HasSubstr("The sessions file " + SessionsFile().string() +
                                     " could not be read (it cannot be read: not a regular "
                                     "file). It was kept as "));
  EXPECT_FALSE(fs::is_fifo(SessionsFile()));
}

// The damaged file is kept aside and the sessions start afresh: the stored crawls come back as
// sessions, none twice.
TEST_F(SessionStoreTest, AFailedLoadStartsAfreshWithTheStoredCrawls) {
  WriteSessionsFile(R"({"imported": true, "sessions": [{"id": 5}]})");
  auto store = Open();
  EXPECT_TRUE(store->GetSessions().empty());
  store->ImportCrawls(kThreeCrawls);
  store->ImportCrawls(kThreeCrawls);
  EXPECT_EQ(store->GetSessions().size(), 3u);
}

TEST_F(SessionStoreTest, RecordsWithoutIdsAreDroppedAndBadIdsNameNoFile) {
  tarvelin::testing::TempDir outside;
  const std::string escape = "../../../" + outside.path().filename().string() + "/victim";
  const fs::path victim = outside.write("victim.rtf", "keep me");
  // The id walks out of the sessions folder; the dot-dots reach the temporary folder's parent.
  WriteSessionsFile(R"({"activeSessionId": ")" + escape + R"(", "imported": true, "sessions": [
      {"displayName": "no id"},
      {"id": ")" + escape +
                    R"(", "displayName": "hand-edited"}]})");
  auto store = Open();
  ASSERT_EQ(store->GetSessions().size(), 1u);
  EXPECT_EQ(store->GetSessions()[0].displayName, "hand-edited");
  EXPECT_EQ(store->TranscriptPath(escape), std::nullopt);
  EXPECT_TRUE(store->LoadTranscript(escape).empty());
  store->SaveTranscript(escape, {{"text", 0xFFFFFF, false}});
  store->DeleteSession(escape);
  EXPECT_EQ(tarvelin::testing::TempDir::read(victim), "keep me");
  EXPECT_THAT(ReadSessionsFile(), ::testing::Not(HasSubstr("no id")));
}

TEST_F(SessionStoreTest, TranscriptsRoundTripAndStampTheSession) {
  auto store = Open();
  const std::string id = store->CreateSession("New Analysis");
  EXPECT_TRUE(store->LoadTranscript(id).empty());  // none yet
  const std::vector<TextRun> runs = {
      {"> ", 0xC8C8C8, false},
      {"crawl https://bücher.test/\n", 0x00FFFF, false},
      {"Error: ", 0x5555FF, true},
      {"Seite nicht gefunden — 页面\n", 0xFFFFFF, false},
  };
  clock.time += 30;
  store->SaveTranscript(id, runs);
  EXPECT_EQ(store->FindSession(id)->updatedAt, "2026-01-01T01:00:30");
  EXPECT_EQ(*store->TranscriptPath(id), store->folder() + "/" + id + ".rtf");
  EXPECT_THAT(tarvelin::testing::TempDir::read(*store->TranscriptPath(id)), StartsWith("{\\rtf1"));
  EXPECT_EQ(Open()->LoadTranscript(id), runs);

  store->DeleteSession(id);
  EXPECT_FALSE(fs::exists(store->folder() + "/" + id + ".rtf"));
}

TEST(DeleteSessionQuestionTest, SaysWhenTheStoredCrawlGoesToo) {
  SessionRecord record;
  record.displayName = "https://shop.test/";
  EXPECT_EQ(DeleteSessionQuestion(record), "Delete \"https://shop.test/\"?");
  record.crawlSessionId = "1767225600-3f9a2c";
  EXPECT_EQ(DeleteSessionQuestion(record),
            "Delete \"https://shop.test/\"?\n\nIts stored crawl (1767225600-3f9a2c) will be "
            "deleted from the crawl database too.");
}

}  // namespace
}  // namespace tarvelin::gui::testing
