/*
 * Runs the start and the end of a crawl session's storage against real SQLite files and reads the
 * rows back over separate connections. Starting opens the database, writes the session row and
 * then the segment rows, and fills the slots only once all of that has worked; finalizing takes
 * the session from those slots and writes its end time and page count. Failures are forced by
 * triggers that abort a statement, or by a shortage of descriptors. The shortage cases run in a
 * child process, whose file the parent opens afterwards.
 */
#include "quarnel/crawler/session_storage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <chrono>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "base/regex.h"
#include "quarnel/i18n/translate.h"
#include "quarnel/storage/statements_sessions.h"
#include "support/descriptor_grab.h"
#include "support/log_lines.h"
#include "support/refused_sqlite_create.h"
#include "support/test_in_child.h"

namespace tarvelin::crawler {
namespace {

using ::testing::ElementsAre;

struct SegmentRow {
  std::string name;
  std::string rule;
  std::string session;
  bool operator==(const SegmentRow&) const = default;
};

// Defaults of a crawl configured without changes.
SessionSettings default_settings() {
  // Only these two values are set. The other members keep the defaults of the type, which the
  // "Defaults" case below shows as no page limit and external links left on.
  SessionSettings settings;
  settings.concurrent_requests = 20;
  settings.rate_limit_ms = 50;
  return settings;
}

class SessionStorageTest : public LogTest {
 protected:
  // dir_ comes from the base class, which is constructed first, so it is ready when the path is
  // made from it.
  SessionStorageTest() : path_(dir_.file("crawl.db").string()) {}

  // A failure is reported without ending the test, and the id returned is then whatever the slot
  // held before, or empty. Calling this twice adds a second session to the same file.
  std::string start(const SessionSettings& settings = default_settings()) {
    auto started = start_session_storage(slots_, settings, "https://a.test/", path_);
    EXPECT_TRUE(started) << started.error().message();
    return slots_.session_id->get().value_or("");
  }

  // Reads over a connection of its own and not the one in the slots, so it sees what has really
  // been committed. A missing row is reported and gives a default record, which lets the caller's
  // own checks run on.
  storage::CrawlMetadataRecord session_row(const std::string& session_id) {
    auto database = storage::open_crawl_database(path_);
    EXPECT_TRUE(database);
    auto row = storage::get_crawl_metadata(*database, session_id);
    EXPECT_TRUE(row && row->has_value()) << "no session " << session_id;
    return row && row->has_value() ? **row : storage::CrawlMetadataRecord{};
  }

  // Runs SQL on a connection of its own, for triggers and reads the statements do not offer.
  std::vector<std::vector<std::string>> query(const std::string& sql) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
    std::vector<std::vector<std::string>> rows;
    char* error = nullptr;
    // sqlite3_exec takes a plain function pointer, so the lambda can capture nothing and the rows
    // reach it through the void pointer. Returning 0 asks for the next row; anything else would
    // stop the query. A null column arrives as a null pointer and is stored as the text "NULL".
    const int code = sqlite3_exec(
        db, sql.c_str(),
        [](void* out, int columns, char** values, char**) {
          auto& rows = *static_cast<std::vector<std::vector<std::string>>*>(out);
          rows.emplace_back();
          for (int i = 0; i < columns; ++i) rows.back().push_back(values[i] ? values[i] : "NULL");
          return 0;
        },
        &rows, &error);
    EXPECT_EQ(code, SQLITE_OK) << (error ? error : "");
    // The message was allocated by SQLite and must be freed by it; a null pointer is allowed.
    sqlite3_free(error);
    sqlite3_close(db);
    return rows;
  }

  std::vector<SegmentRow> segment_rows() {
    std::vector<SegmentRow> rows;
    // SQLite promises no order without ORDER BY, and the tests compare the rows as a sequence.
    for (const auto& row : query("SELECT name, rule, crawl_session_id FROM segments ORDER BY id")) {
      rows.push_back({row[0], row[1], row[2]});
    }
    return rows;
  }

  // Creates the schema, then a trigger that refuses the given statement kind.
  void refuse(const std::string& when) {
    // The trigger needs its table to exist, so the schema comes first. A failed assertion here
    // leaves only this helper, not the test that called it.
    ASSERT_TRUE(storage::open_crawl_database(path_));
    // ABORT undoes the statement that set off the trigger, and SQLite hands back 'refused' as the
    // error message, which the tests look for. `when` goes into the SQL as it stands: timing,
    // event, table and, if wanted, a WHEN condition.
    query("CREATE TRIGGER refuse " + when + " BEGIN SELECT RAISE(ABORT, 'refused'); END");
  }

  SessionSlots slots_;
  std::string path_;
};

// The name becomes part of the test's name, so it must be unique and made of letters and digits.
struct ConfigCase {
  const char* name;
  SessionSettings settings;
  const char* expected;
};

class SessionConfigTextTest : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(SessionConfigTextTest, IsCompactJsonInNameOrder) {
  EXPECT_EQ(session_config_text(GetParam().settings), GetParam().expected);
}

SessionSettings with(std::optional<std::uint64_t> max_pages, std::uint64_t concurrent,
                     std::uint64_t rate_ms, bool no_external) {
  SessionSettings settings;
  settings.max_pages = max_pages;
  settings.concurrent_requests = concurrent;
  settings.rate_limit_ms = rate_ms;
  settings.disable_external_links = no_external;
  return settings;
}

// A page limit of 0 is written as 0 and is not the same as null, which stands for no limit.
// 18446744073709551615 is 2^64 - 1: a signed type would turn it into -1 and a double would round
// it.
INSTANTIATE_TEST_SUITE_P(
    Cases, SessionConfigTextTest,
    ::testing::Values(ConfigCase{"Defaults", default_settings(),
                                 R"({"concurrent_requests":20,"disable_external_links":false,)"
                                 R"("max_pages":null,"rate_limit_ms":50})"},
                      ConfigCase{"PageLimit", with(10, 20, 50, false),
                                 R"({"concurrent_requests":20,"disable_external_links":false,)"
                                 R"("max_pages":10,"rate_limit_ms":50})"},
                      ConfigCase{
                          "Extremes", with(0, std::numeric_limits<std::uint64_t>::max(), 0, true),
                          R"({"concurrent_requests":18446744073709551615,)"
                          R"("disable_external_links":true,"max_pages":0,"rate_limit_ms":0})"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SessionStorageTest, StartWritesTheSessionRowFillsTheSlotsAndLogs) {
  const std::string session_id = start();

  // \z matches only at the very end of the text, so an id followed by a newline would not pass.
  static const base::Regex& session_id_form = base::Regex::builtin(R"(^[0-9]+-[0-9a-f]{6}\z)");
  EXPECT_TRUE(session_id_form.is_match(session_id)) << session_id;
  const storage::CrawlMetadataRecord row = session_row(session_id);
  EXPECT_EQ(row.start_url, "https://a.test/");
  EXPECT_EQ(row.app_version, "26.11.18");
  EXPECT_EQ(row.crawl_config, R"({"concurrent_requests":20,"disable_external_links":false,)"
                              R"("max_pages":null,"rate_limit_ms":50})");
  EXPECT_FALSE(row.end_time.has_value());
  EXPECT_EQ(row.total_pages, 0);
  EXPECT_TRUE(slots_.database->get().has_value());
  EXPECT_TRUE(segment_rows().empty());
  // ElementsAre asks for this one line and no other.
  EXPECT_THAT(received_lines(), ElementsAre("Database initialized (session: " + session_id +
                                            ", path: " + path_ + ")"));
}

TEST_F(SessionStorageTest, SegmentsAreWrittenInConfigurationOrder) {
  const std::vector<Segment> segments{{"blog", "^https://a\\.test/blog/"}, {"docs", "/docs/"}};
  SessionSettings settings = default_settings();
  // The expected rows have the rule texts unchanged, backslashes included, and both carry the id
  // of the session just started.
  settings.segments = segments;
  const std::string session_id = start(settings);
  EXPECT_EQ(segment_rows(),
            (std::vector<SegmentRow>{{"blog", "^https://a\\.test/blog/", session_id},
                                     {"docs", "/docs/", session_id}}));
}

TEST_F(SessionStorageTest, AnUnopenableDatabaseFailsAndLeavesTheSlotsEmpty) {
  // SQLite creates a missing file but not a missing folder, so this open cannot succeed.
  auto started = start_session_storage(slots_, default_settings(), "https://a.test/",
                                       dir_.file("no-such-folder/crawl.db").string());
  EXPECT_FALSE(started);
  EXPECT_FALSE(slots_.database->get().has_value());
  EXPECT_FALSE(slots_.session_id->get().has_value());
  EXPECT_TRUE(received_lines().empty());
}

TEST_F(SessionStorageTest, AFailedSessionInsertKeepsThePreviousSlots) {
  const std::string first = start();
  // Set up after the first start, so that one goes through and only the second meets the trigger.
  query(
      "CREATE TRIGGER refuse BEFORE INSERT ON crawl_metadata BEGIN "
      "SELECT RAISE(ABORT, 'refused'); END");

  auto started = start_session_storage(slots_, default_settings(), "https://b.test/", path_);
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().message(), "refused");
  // The slots still belong to the first session, so the failed start has not overwritten them with
  // a half-made one.
  EXPECT_EQ(slots_.session_id->get(), first);
  EXPECT_EQ(query("SELECT COUNT(*) FROM crawl_metadata"),
            (std::vector<std::vector<std::string>>{{"1"}}));
}

TEST_F(SessionStorageTest, AFailedSegmentInsertKeepsTheRowsWrittenAndTheSlotsEmpty) {
  // The condition lets "good" through and stops at "bad"; "later" is then never written.
  refuse("BEFORE INSERT ON segments WHEN NEW.name = 'bad'");
  const std::vector<Segment> segments{{"good", "a"}, {"bad", "b"}, {"later", "c"}};
  SessionSettings settings = default_settings();
  settings.segments = segments;

  auto started = start_session_storage(slots_, settings, "https://a.test/", path_);
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().message(), "refused");
  EXPECT_FALSE(slots_.database->get().has_value());
  EXPECT_FALSE(slots_.session_id->get().has_value());
  const auto sessions = query("SELECT crawl_session_id, end_time FROM crawl_metadata");
  ASSERT_EQ(sessions.size(), 1u);
  // The session row and the first segment outlive the failure, so the inserts are not undone as a
  // group. Such a session stays without an end time.
  EXPECT_EQ(sessions[0][1], "NULL");
  EXPECT_EQ(segment_rows(), (std::vector<SegmentRow>{{"good", "a", sessions[0][0]}}));
  EXPECT_TRUE(received_lines().empty());
}

TEST_F(SessionStorageTest, FinalizeWritesTheEndTimeAndPageCount) {
  const std::string session_id = start();
  // The page count is passed as a function, which lets it be left uncalled when there is no
  // session to finish.
  auto finalized = finalize_session_storage(slots_, [] { return std::size_t{37}; });
  ASSERT_TRUE(finalized) << finalized.error().message();

  const storage::CrawlMetadataRecord row = session_row(session_id);
  EXPECT_EQ(row.total_pages, 37);
  ASSERT_TRUE(row.end_time.has_value());
  static const base::Regex& rfc3339_form = base::Regex::builtin(
      R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00\z)");
  EXPECT_TRUE(rfc3339_form.is_match(*row.end_time)) << *row.end_time;
  // Comparing the texts compares the times as long as both have this UTC form: the fields have
  // fixed widths, and '+' sorts before '.' and before the digits, so a stamp with a shorter
  // fraction comes first when the rest is equal.
  EXPECT_GE(*row.end_time, row.start_time);
  EXPECT_EQ(received_lines().back(), "Database finalized (session: " + session_id + ", pages: 37)");
}

TEST_F(SessionStorageTest, APageCountBeyondTheColumnIsRecordedAsTheLargestCount) {
  const std::string session_id = start();
  // 2^40 is 1099511627776, far above the 2147483647 expected below. Its low 32 bits are all zero,
  // so merely cutting it down would record 0 pages.
  ASSERT_TRUE(finalize_session_storage(slots_, [] { return std::size_t{1} << 40; }));
  EXPECT_EQ(session_row(session_id).total_pages, std::numeric_limits<std::int32_t>::max());
}

TEST_F(SessionStorageTest, FinalizeWithoutASessionLogsThatTheDatabaseWasNotUsed) {
  bool counted = false;
  auto finalized = finalize_session_storage(slots_, [&] {
    counted = true;
    return std::size_t{0};
  });
  EXPECT_TRUE(finalized);
  // With no session in the slots the count is never asked for, and finalizing still succeeds.
  EXPECT_FALSE(counted);
  EXPECT_THAT(received_lines(), ElementsAre("Database was not used for this crawl"));
}

TEST_F(SessionStorageTest, FinalizeAfterAFailedStartChangesNoRow) {
  // Without a condition the trigger refuses the first segment, after the session row has already
  // been written.
  refuse("BEFORE INSERT ON segments");
  const std::vector<Segment> segments{{"s", "p"}};
  SessionSettings settings = default_settings();
  settings.segments = segments;
  ASSERT_FALSE(start_session_storage(slots_, settings, "https://a.test/", path_));

  EXPECT_TRUE(finalize_session_storage(slots_, [] { return std::size_t{5}; }));
  // The row left by the failed start is not touched, because finalizing looks for its session in
  // the slots and not in the table.
  EXPECT_EQ(query("SELECT end_time, total_pages FROM crawl_metadata"),
            (std::vector<std::vector<std::string>>{{"NULL", "0"}}));
  EXPECT_THAT(received_lines(), ElementsAre("Database was not used for this crawl"));
}

TEST_F(SessionStorageTest, AFailedUpdateIsReturnedWithoutALogLine) {
  start();
  query(
      "CREATE TRIGGER refuse BEFORE UPDATE ON crawl_metadata BEGIN "
      "SELECT RAISE(ABORT, 'refused'); END");
  // Starting has logged a line of its own, so the count is taken after it and compared at the end.
  const std::size_t lines_before = received_lines().size();

  auto finalized = finalize_session_storage(slots_, [] { return std::size_t{3}; });
  ASSERT_FALSE(finalized);
  EXPECT_EQ(finalized.error().message(), "refused");
  EXPECT_EQ(received_lines().size(), lines_before);
}

// A host program holds every descriptor as the session starts. The database waits for room in
// the line that requests wait in: a shortage that passes within the wait loses nothing, and
// one that outlasts it fails with SQLite's error, which names it. Either way the wait is said
// once. Each case runs in a process of its own, whose descriptors it takes.
struct ShortageAtStart {
  const char* name;
  std::optional<std::chrono::milliseconds> held_for;  // none: past the wait
  std::chrono::milliseconds descriptor_wait;
  bool opens;
  const char* said;
};

// GoogleTest finds this by argument type, so it has to stay in the namespace of the struct.
// Without it a failure would print the bytes of the struct.
void PrintTo(const ShortageAtStart& shortage, std::ostream* out) { *out << shortage.name; }

class SessionStorageShortageTest : public ::testing::TestWithParam<ShortageAtStart> {};

TEST_P(SessionStorageShortageTest, TheDatabaseWaitsForADescriptorAsARequestDoes) {
  using namespace std::chrono_literals;
  const ShortageAtStart& shortage = GetParam();
  // The test body is used by two processes. In the parent there is no plan, so it skips this block
  // and starts the child further down; the child gets the database path as its plan.
  if (const auto plan = testing::child_plan()) {
    // The low limit makes the descriptors quick to use up and gives the 64 in the expected
    // message. Both the soft and the hard limit are lowered, which an ordinary process cannot take
    // back, so this belongs in the child.
    const rlimit limit{64, 64};
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    const LogLines log;
    SessionSlots slots;
    // The sanitizers check a virtual call with a descriptor of their own the first time they
    // meet its type: the log's catalogue, which says the wait, is built while descriptors are
    // free.
    static_cast<void>(translate("log.descriptor_shortage_wait"));
    testing::DescriptorGrab host(testing::GrabOnce{.hold_for = shortage.held_for});
    const auto started = start_session_storage(slots, default_settings(), "https://a.test/", *plan,
                                               shortage.descriptor_wait);
    // In the lasting case the descriptors are held up to this point, past the end of the wait.
    host.stop();
    if (shortage.opens) {
      ASSERT_TRUE(started) << started.error().message();
      EXPECT_TRUE(slots.database->get().has_value());
      // Exactly two lines, in this order: the wait is announced once, however many attempts were
      // made during it.
      EXPECT_THAT(log.lines(),
                  ElementsAre(shortage.said, ::testing::StartsWith("Database initialized")));
    } else {
      ASSERT_FALSE(started);
      EXPECT_THAT(started.error().message(), ::testing::StartsWith("unable to open database file"));
      EXPECT_THAT(
          started.error().message(),
          ::testing::HasSubstr(
              "(too many open files: all 64 descriptors this process may hold are in use)"));
      EXPECT_FALSE(slots.database->get().has_value());
      EXPECT_THAT(log.lines(), ElementsAre(shortage.said));
    }
    // The child must leave here, or it would run on into the parent's half of the test.
    testing::exit_child();
  }
  testing::TempDir dir;
  const std::string path = dir.file("crawl.db").string();
  ASSERT_EQ(testing::run_in_child(path, dir.file("output")), 0)
      << testing::TempDir::read(dir.file("output"));
  // The parent looks at the file itself: one row shows that the session was saved and that waiting
  // did not write it twice.
  if (shortage.opens) {
    auto database = storage::open_crawl_database(path);
    ASSERT_TRUE(database);
    const auto sessions = storage::list_crawl_sessions(*database);
    ASSERT_TRUE(sessions);
    ASSERT_EQ(sessions->size(), 1u);
    EXPECT_EQ(sessions->front().start_url, "https://a.test/");
  }
}

// The wait is announced in whole seconds, rounded up: 30000 ms is given as 30 s and 300 ms as 1 s.
// The passing shortage of 500 ms ends long before its wait of 30 s does.
INSTANTIATE_TEST_SUITE_P(
    Shortages, SessionStorageShortageTest,
    ::testing::Values(
        ShortageAtStart{"PassingIsWaitedOut", std::chrono::milliseconds(500),
                        std::chrono::milliseconds(30000), true,
                        "Too many open files: waiting up to 30 s for one to come free"},
        ShortageAtStart{"LastingFailsNamingIt", std::nullopt, std::chrono::milliseconds(300), false,
                        "Too many open files: waiting up to 1 s for one to come free"}),
    [](const auto& info) { return std::string(info.param.name); });

// SQLite, refused the creation of a file for want of a descriptor, tries the file again
// read-only, which for a file not there yet fails for want of the file, and says that. A
// shortage of a moment as a file of the new database is created is waited out all the same;
// a database that cannot be created for another reason fails at once, with SQLite's message.
// Each case runs in a process of its own, whose first create of the file is refused.
struct RefusedCreate {
  const char* name;
  const char* folder;       // where the database is made, below the test's folder
  const char* refused_end;  // the end of the name whose first create is refused, none when null
  bool made_before;         // a crawl database is there already, from an earlier crawl
  bool opens;
};

void PrintTo(const RefusedCreate& refused, std::ostream* out) { *out << refused.name; }

class SessionStorageRefusedCreateTest : public ::testing::TestWithParam<RefusedCreate> {};

TEST_P(SessionStorageRefusedCreateTest, AShortageOfAMomentIsWaitedOutAndNothingElseIs) {
  const RefusedCreate& refused = GetParam();
  if (const auto plan = testing::child_plan()) {
    const LogLines log;
    // Has to be set before the start, whose opens it is meant to hit. It goes by the end of the
    // file name, and "/crawl.db" is not the end of "/crawl.db-wal", so each case picks out a
    // single file.
    if (refused.refused_end != nullptr) testing::refuse_next_sqlite_create(refused.refused_end);
    SessionSlots slots;
    const auto started = start_session_storage(slots, default_settings(), "https://a.test/", *plan,
                                               std::chrono::milliseconds(30000));
    // Shows that the refusal really took place; without this a case could pass though its file was
    // never refused.
    EXPECT_EQ(testing::refused_sqlite_creates(), refused.refused_end != nullptr ? 1 : 0);
    if (refused.opens) {
      ASSERT_TRUE(started) << started.error().message();
      const auto database = slots.database->get();
      ASSERT_TRUE(database.has_value());
      EXPECT_THAT(log.lines(), ::testing::Contains(::testing::StartsWith("Database initialized")));
      // Set up as any crawl database: in WAL mode.
      auto mode = storage::SqliteStatement::prepare(database->lock().get(), "PRAGMA journal_mode");
      ASSERT_TRUE(mode);
      const auto stepped = mode->step();
      ASSERT_TRUE(stepped && *stepped);
      const auto journal = mode->row().text(0);
      ASSERT_TRUE(journal);
      EXPECT_EQ(*journal, "wal");
    } else {
      ASSERT_FALSE(started);
      EXPECT_EQ(started.error().message(), "unable to open database file: " + *plan);
      // This is 0 even when a create was refused first in a missing folder: the error gives the
      // lasting reason, not the shortage that passed.
      EXPECT_EQ(started.error().descriptor_shortage(), 0);
      EXPECT_FALSE(slots.database->get().has_value());
    }
    testing::exit_child();
  }
  testing::TempDir dir;
  // An empty folder name adds nothing but a separator, so the path is then crawl.db directly in
  // the test's folder.
  const std::string path = (dir.path() / refused.folder / "crawl.db").string();
  // Done in the parent, before any refusal is set, so that the child finds a finished database.
  if (refused.made_before) {
    ASSERT_TRUE(storage::open_crawl_database(path));
  }
  ASSERT_EQ(testing::run_in_child(path, dir.file("output")), 0)
      << testing::TempDir::read(dir.file("output"));
  if (refused.opens) {
    auto database = storage::open_crawl_database(path);
    ASSERT_TRUE(database);
    const auto sessions = storage::list_crawl_sessions(*database);
    ASSERT_TRUE(sessions);
    // One session in the "DatabaseThere" case too: opening the database beforehand made the schema
    // but no session row.
    ASSERT_EQ(sessions->size(), 1u);
    EXPECT_EQ(sessions->front().start_url, "https://a.test/");
  }
}

// SQLite names its side files after the database with -journal, -wal and -shm added, so the first
// four cases place the shortage at different files of the setup. The two cases with a missing
// folder differ only in whether a create is refused first, and both must fail with the same
// message.
INSTANTIATE_TEST_SUITE_P(
    Creates, SessionStorageRefusedCreateTest,
    ::testing::Values(RefusedCreate{"Database", "", "/crawl.db", false, true},
                      RefusedCreate{"Journal", "", "/crawl.db-journal", false, true},
                      RefusedCreate{"Wal", "", "/crawl.db-wal", false, true},
                      RefusedCreate{"Shm", "", "/crawl.db-shm", false, true},
                      RefusedCreate{"DatabaseThere", "", "/crawl.db", true, true},
                      RefusedCreate{"MissingFolder", "missing", nullptr, false, false},
                      RefusedCreate{"MissingFolderRefused", "missing", "/crawl.db", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvelin::crawler
