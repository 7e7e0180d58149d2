/*
 * Opens crawl databases through open_crawl_database and checks the schema, the settings, the
 * upgrade of older tables and the errors for files that cannot be used. A second plain connection,
 * RawDb, builds files before the open and inspects them afterwards, so the library's own code is
 * not its only witness. Where a file is prepared by hand, an inner block closes that connection
 * before the library opens the file. Tests that use up descriptors or refuse file creation run
 * their checks in a child process, which keeps the damage away from the other tests.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "base/unique_fd.h"
#include "crawl_db_fixture.h"
#include "quarnel/log/file_logger.h"
#include "quarnel/storage/database.h"
#include "quarnel/storage/statements_sessions.h"
#include "support/held_descriptors.h"
#include "support/refused_sqlite_create.h"
#include "support/temp_dir.h"
#include "support/test_in_child.h"

namespace tarvelin::storage {
namespace {

// The stored schema as SQLite keeps it (it drops "IF NOT EXISTS" from what it was sent).
const char* const kExpectedSchema[][2] = {
    {"crawl_metadata",
     "CREATE TABLE crawl_metadata (\n"
     "                id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
     "                crawl_session_id TEXT NOT NULL UNIQUE,\n"
     "                start_url TEXT NOT NULL,\n"
     "                start_time TEXT NOT NULL,\n"
     "                end_time TEXT,\n"
     "                total_pages INTEGER DEFAULT 0,\n"
     "                app_version TEXT NOT NULL,\n"
     "                crawl_config TEXT NOT NULL\n"
     "            )"},
    {"pages",
     "CREATE TABLE pages (\n"
     "                id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
     "                url TEXT NOT NULL,\n"
     "                html_content TEXT NOT NULL,\n"
     "                request_headers TEXT NOT NULL,\n"
     "                response_headers TEXT NOT NULL,\n"
     "                status_code INTEGER NOT NULL,\n"
     "                crawl_timestamp TEXT NOT NULL,\n"
     "                crawl_config TEXT NOT NULL,\n"
     "                app_version TEXT NOT NULL,\n"
     "                crawl_session_id TEXT,\n"
     "                redirected_to TEXT,\n"
     "                outgoing_links TEXT,\n"
     "                segment_name TEXT,\n"
     "                FOREIGN KEY (crawl_session_id) REFERENCES crawl_metadata(crawl_session_id)\n"
     "            )"},
    {"analyzer_outputs",
     "CREATE TABLE analyzer_outputs (\n"
     "                id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
     "                page_id INTEGER NOT NULL,\n"
     "                analyzer_name TEXT NOT NULL,\n"
     "                output_data TEXT NOT NULL,\n"
     "                created_at TEXT NOT NULL,\n"
     "                FOREIGN KEY (page_id) REFERENCES pages(id) ON DELETE CASCADE\n"
     "            )"},
    {"page_vectors",
     "CREATE TABLE page_vectors (\n"
     "                id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
     "                url TEXT NOT NULL UNIQUE,\n"
     "                title TEXT NOT NULL,\n"
     "                vector TEXT NOT NULL,\n"
     "                word_count INTEGER NOT NULL,\n"
     "                crawl_session_id TEXT,\n"
     "                ngrams_2 TEXT NOT NULL,\n"
     "                ngrams_3 TEXT NOT NULL,\n"
     "                created_at TEXT NOT NULL\n"
     "            )"},
    {"segments",
     "CREATE TABLE segments (\n"
     "                id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
     "                name TEXT NOT NULL,\n"
     "                rule TEXT NOT NULL,\n"
     "                crawl_session_id TEXT,\n"
     "                created_at TEXT NOT NULL\n"
     "            )"},
    {"serp_analysis",
     "CREATE TABLE serp_analysis (\n"
     "                id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
     "                session_id TEXT NOT NULL,\n"
     "                url TEXT NOT NULL,\n"
     "                title TEXT,\n"
     "                title_length INTEGER,\n"
     "                title_pixel_width REAL,\n"
     "                title_truncated INTEGER,\n"
     "                meta_description TEXT,\n"
     "                description_length INTEGER,\n"
     "                description_pixel_width REAL,\n"
     "                description_truncated INTEGER,\n"
     "                og_title TEXT,\n"
     "                og_description TEXT,\n"
     "                twitter_title TEXT,\n"
     "                twitter_description TEXT,\n"
     "                issues TEXT,\n"
     "                search_engine TEXT,\n"
     "                timestamp TEXT NOT NULL\n"
     "            )"},
    {"jobs",
     "CREATE TABLE jobs (\n"
     "                job_id TEXT PRIMARY KEY,\n"
     "                start_url TEXT NOT NULL,\n"
     "                state TEXT NOT NULL CHECK (state IN ('running','finished','failed')),\n"
     "                session_id TEXT,\n"
     "                error TEXT,\n"
     "                started_at TEXT NOT NULL,\n"
     "                heartbeat_at TEXT NOT NULL,\n"
     "                finished_at TEXT\n"
     "            )"},
    {"idx_pages_url", "CREATE INDEX idx_pages_url ON pages(url)"},
    {"idx_pages_session", "CREATE INDEX idx_pages_session ON pages(crawl_session_id)"},
    {"idx_analyzer_outputs_page_id",
     "CREATE INDEX idx_analyzer_outputs_page_id ON analyzer_outputs(page_id)"},
    {"idx_analyzer_outputs_name",
     "CREATE INDEX idx_analyzer_outputs_name ON analyzer_outputs(analyzer_name)"},
    {"idx_page_vectors_url", "CREATE INDEX idx_page_vectors_url ON page_vectors(url)"},
    {"idx_segments_crawl_session_id",
     "CREATE INDEX idx_segments_crawl_session_id ON segments(crawl_session_id)"},
    {"idx_jobs_state", "CREATE INDEX idx_jobs_state ON jobs(state)"},
    {"idx_serp_session", "CREATE INDEX idx_serp_session ON serp_analysis(session_id)"},
    {"idx_serp_url", "CREATE INDEX idx_serp_url ON serp_analysis(url)"},
};

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as an empty
// string, not as an error.
std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

using SchemaTest = CrawlDbTest;

// SQLite keeps the text of a CREATE statement with its spacing, so even a change of indentation in
// the library's SQL fails this test.
TEST_F(SchemaTest, NewFileHoldsExactlyTheSchema) {
  open();
  RawDb raw(path());
  // Maps keyed by name make the order of creation irrelevant, while a missing, extra or altered
  // object still shows up as a difference. SQLite's own objects, such as sqlite_sequence for
  // AUTOINCREMENT, are left out by the query.
  std::map<std::string, std::string> stored, expected;
  for (const auto& row : raw.rows("SELECT name, sql FROM sqlite_master WHERE name NOT LIKE "
                                  "'sqlite_%'")) {
    stored[row[0].value_or("")] = row[1].value_or("<null>");
  }
  for (const auto& [name, sql] : kExpectedSchema) expected[name] = sql;
  EXPECT_EQ(stored, expected);
}

// Foreign keys, the busy timeout and the synchronous level belong to a connection, not to the
// file. They must be read on the library's own handle, since a RawDb would report its own values.
TEST_F(SchemaTest, ConnectionSettings) {
  const CrawlDatabase db = open();
  const LockedConnection connection = db.lock();
  // Returns the first column of the first row as text. The value is copied into a string before
  // the finalize, because the pointer SQLite hands out dies with the statement.
  auto pragma = [&](const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(connection.get(), sql, -1, &stmt, nullptr);
    std::string value = sqlite3_step(stmt) == SQLITE_ROW
                            ? reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))
                            : "<none>";
    sqlite3_finalize(stmt);
    return value;
  };
  // Unlike the other settings, WAL mode is stored in the file and holds for later connections too.
  EXPECT_EQ(pragma("PRAGMA journal_mode"), "wal");
  EXPECT_EQ(pragma("PRAGMA foreign_keys"), "1");
  EXPECT_EQ(pragma("PRAGMA busy_timeout"), "5000");
  EXPECT_EQ(pragma("PRAGMA synchronous"), "1");  // NORMAL
}

// An open runs its setup on existing files as well, so it has to leave a finished schema and the
// stored rows untouched.
TEST_F(SchemaTest, ReopeningChangesNothing) {
  {
    // The handle and its rows are finished with when this block ends, before the state to compare
    // is read.
    const CrawlDatabase db = open();
    add_session(db, "s1");
    add_page(db, "s1", "https://example.com/");
  }
  RawDb raw(path());
  const auto schema_before = raw.rows("SELECT type, name, sql FROM sqlite_master ORDER BY rowid");
  // SQLite raises this number with each change of the schema. It would reveal a table dropped and
  // made again even when the resulting text is the same.
  const std::string version_before = raw.scalar("PRAGMA schema_version");
  open();
  open();
  EXPECT_EQ(raw.rows("SELECT type, name, sql FROM sqlite_master ORDER BY rowid"), schema_before);
  EXPECT_EQ(raw.scalar("PRAGMA schema_version"), version_before);
  EXPECT_EQ(raw.count("pages"), 1);
}

// Files written by earlier versions: each table as it once was, with a row in it.
struct MigrationCase {
  // Serves as the suffix of the test's name, so it must be unique and hold nothing but letters,
  // digits and underscores.
  const char* name;
  const char* old_table;  // CREATE and INSERT statements
  const char* table;
  const char* added_columns_query;  // the added columns of the old row
  // In the column order of added_columns_query. The value nullopt stands for NULL, and numbers are
  // written as text, since RawDb reads columns as text: a word_count of 0 is "0".
  std::vector<std::optional<std::string>> added_values;
  const char* kept_query;  // a column the old row had
  // Compared as text too, so a kept id of 7 is written "7".
  const char* kept_value;
};

// CrawlDbTest already derives from ::testing::Test. Adding WithParamInterface supplies the
// parameter without the second Test base that TestWithParam would bring.
class MigrationTable : public CrawlDbTest, public ::testing::WithParamInterface<MigrationCase> {};

// Builds the old table by hand, lets the library open the file, then reads the old row through a
// new connection: once for the added columns and once for a value it held before.
TEST_P(MigrationTable, OldTableGainsTheListedColumnsWithItsDataIntact) {
  const MigrationCase& c = GetParam();
  {
    // This connection closes with the block, so the library meets the old file with no other user.
    RawDb raw(path());
    raw.exec(c.old_table);
  }
  // The upgrade happens inside this call. The returned handle is not kept, as the checks below go
  // through RawDb.
  open();
  RawDb raw(path());
  const auto row = raw.rows(c.added_columns_query);
  // An ASSERT, because the next line reads row[0], and because a lost or doubled row should stop
  // the test here.
  ASSERT_EQ(row.size(), 1u);
  EXPECT_EQ(row[0], c.added_values);
  EXPECT_EQ(raw.scalar(c.kept_query), c.kept_value);
  // A second open finds every column in place.
  const std::string version = raw.scalar("PRAGMA schema_version");
  // If the library added a column again or rebuilt the table, the schema version would move on
  // from the value just read.
  open();
  EXPECT_EQ(raw.scalar("PRAGMA schema_version"), version);
}

// Each case leaves out columns that the full schema has. Those declared NOT NULL there come back
// with a value, since SQLite refuses to add a NOT NULL column without a non-NULL default. The
// nullable ones, such as crawl_session_id, come back as NULL in the old row.
INSTANTIATE_TEST_SUITE_P(
    OldFiles, MigrationTable,
    ::testing::Values(
        MigrationCase{
            "pages",
            "CREATE TABLE pages (id INTEGER PRIMARY KEY AUTOINCREMENT, url TEXT NOT NULL,"
            " html_content TEXT NOT NULL, request_headers TEXT NOT NULL,"
            " response_headers TEXT NOT NULL, status_code INTEGER NOT NULL,"
            " crawl_timestamp TEXT NOT NULL, crawl_config TEXT NOT NULL,"
            " app_version TEXT NOT NULL);"
            "INSERT INTO pages (url, html_content, request_headers, response_headers,"
            " status_code, crawl_timestamp, crawl_config, app_version) VALUES"
            " ('https://old.example/', '<p>old</p>', '{}', '{}', 200,"
            " '2023-05-01T00:00:00+00:00', '{}', '1.0');",
            "pages",
            "SELECT crawl_session_id, redirected_to, outgoing_links, segment_name FROM pages",
            {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
            "SELECT html_content FROM pages WHERE url = 'https://old.example/'",
            "<p>old</p>"},
        MigrationCase{"page_vectors",
                      "CREATE TABLE page_vectors (id INTEGER PRIMARY KEY AUTOINCREMENT,"
                      " url TEXT NOT NULL UNIQUE);"
                      "INSERT INTO page_vectors (url) VALUES ('https://old.example/');",
                      "page_vectors",
                      "SELECT title, vector, word_count, crawl_session_id, ngrams_2, ngrams_3,"
                      " created_at FROM page_vectors",
                      {"", "", "0", std::nullopt, "", "", ""},
                      "SELECT url FROM page_vectors",
                      "https://old.example/"},
        MigrationCase{"segments",
                      "CREATE TABLE segments (id INTEGER PRIMARY KEY AUTOINCREMENT);"
                      "INSERT INTO segments (id) VALUES (7);",
                      "segments",
                      "SELECT name, rule, crawl_session_id, created_at FROM segments",
                      {"", "", std::nullopt, ""},
                      "SELECT id FROM segments",
                      "7"},
        MigrationCase{
            "serp_analysis",
            "CREATE TABLE serp_analysis (id INTEGER PRIMARY KEY AUTOINCREMENT);"
            "INSERT INTO serp_analysis (id) VALUES (3);",
            "serp_analysis",
            "SELECT session_id, url, title, title_length, title_pixel_width, title_truncated,"
            " meta_description, description_length, description_pixel_width,"
            " description_truncated, og_title, og_description, twitter_title,"
            " twitter_description, issues, search_engine, timestamp FROM serp_analysis",
            {"", "", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
             std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
             std::nullopt, std::nullopt, std::nullopt, ""},
            "SELECT id FROM serp_analysis",
            "3"}),
    [](const auto& info) { return std::string(info.param.name); });

// The index covers a column that the old table lacks, so the column has to be added before the
// index is created. In the other order, SQLite would refuse the CREATE INDEX.
TEST_F(SchemaTest, MigratedPagesTableGetsItsSessionIndex) {
  {
    RawDb raw(path());
    raw.exec("CREATE TABLE pages (id INTEGER PRIMARY KEY, url TEXT NOT NULL)");
  }
  open();
  RawDb raw(path());
  EXPECT_EQ(raw.scalar("SELECT sql FROM sqlite_master WHERE name = 'idx_pages_session'"),
            "CREATE INDEX idx_pages_session ON pages(crawl_session_id)");
}

// Statements expected to fail go straight to sqlite3_exec, because RawDb::exec turns a refused
// statement into a test failure.
TEST_F(SchemaTest, ConstraintsAreEnforced) {
  const CrawlDatabase db = open();
  add_session(db, "s1");
  const std::int64_t page_id = add_page(db, "s1", "https://example.com/");
  RawDb raw(path());
  // The setting holds for one connection, so the library's own does not help here. Without it the
  // DELETE below would leave the output row behind.
  raw.exec("PRAGMA foreign_keys=ON");
  raw.exec(
      "INSERT INTO analyzer_outputs (page_id, analyzer_name, output_data, created_at)"
      " VALUES (" +
      std::to_string(page_id) + ", 'warnings', '[]', 'now')");

  // A page row takes its outputs with it.
  raw.exec("DELETE FROM pages WHERE id = " + std::to_string(page_id));
  // The one output row belonged to the deleted page, so zero rows means that ON DELETE CASCADE
  // took it.
  EXPECT_EQ(raw.count("analyzer_outputs"), 0);

  // A job state outside the three names is refused.
  EXPECT_NE(sqlite3_exec(raw.get(),
                         "INSERT INTO jobs (job_id, start_url, state, started_at, heartbeat_at)"
                         " VALUES ('j', 'https://example.com/', 'paused', 'now', 'now')",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  // A second vector row for one URL is refused by the table itself.
  raw.exec(
      "INSERT INTO page_vectors (url, title, vector, word_count, ngrams_2, ngrams_3,"
      " created_at) VALUES ('u', '', '[]', 0, '{}', '{}', '')");
  // Repeats the insert that just succeeded. The url 'u' is now taken, and the UNIQUE on that
  // column refuses the second row.
  EXPECT_NE(sqlite3_exec(raw.get(),
                         "INSERT INTO page_vectors (url, title, vector, word_count, ngrams_2,"
                         " ngrams_3, created_at) VALUES ('u', '', '[]', 0, '{}', '{}', '')",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
}

// A database in memory cannot use WAL, so SQLite keeps the mode 'memory'. The library treats that
// as a warning and still returns a usable handle.
TEST_F(SchemaTest, InMemoryDatabaseOpensAndWarnsAboutItsJournalMode) {
  const std::string log_path = dir_.file("tarvelin.log").string();
  // The returned optional holds something when the log file could not be opened, so having no
  // value is the success case.
  ASSERT_FALSE(open_log_file(log_path).has_value());
  auto db = open_crawl_database(":memory:");
  // Done right after the open and ahead of the asserts, since a failing ASSERT returns from the
  // test at once and would skip it.
  open_log_file("");
  ASSERT_TRUE(db) << db.error().message();
  // An empty list, as opposed to an error, shows that the tables were created in this in-memory
  // database.
  auto sessions = list_crawl_sessions(*db);
  ASSERT_TRUE(sessions);
  EXPECT_TRUE(sessions->empty());
  EXPECT_NE(read_bytes(log_path).find(
                "[WARN] tarvelin_lib::quarnel::storage::db: SQLite kept journal mode 'memory' "
                "instead of WAL"),
            std::string::npos)
      << read_bytes(log_path);
}

// One path that must not open, with a part of the message that has to name the reason.
struct BadPathCase {
  const char* name;
  // A std::string and not a C string, because one of the cases has a NUL in the middle that would
  // cut a C string short.
  std::string path;
  const char* message_part;
};

// Needs no database file of its own, hence the plain parameter base instead of CrawlDbTest.
class BadPathTable : public ::testing::TestWithParam<BadPathCase> {};

TEST_P(BadPathTable, OpenFailsWithAClearMessage) {
  auto db = open_crawl_database(GetParam().path);
  ASSERT_FALSE(db);
  EXPECT_NE(db.error().message().find(GetParam().message_part), std::string::npos)
      << db.error().message();
}

// The length 9 is given by hand: 5 letters, the NUL and the 3 characters of ".db". Without it the
// string would end at "crawl". The byte 0xff cannot occur in UTF-8, and SQLite creates a missing
// file but not a missing folder.
INSTANTIATE_TEST_SUITE_P(
    Paths, BadPathTable,
    ::testing::Values(
        BadPathCase{"missing_folder", "/nonexistent-tarvelin-folder/crawl.db",
                    "unable to open database file: /nonexistent-tarvelin-folder/crawl.db"},
        BadPathCase{"nul_character", std::string("crawl\0.db", 9), "NUL"},
        BadPathCase{"not_utf8", "crawl\xff.db", "UTF-8"}),
    [](const auto& info) { return std::string(info.param.name); });

// A process that has no descriptor free for the database file, or for the files SQLite opens
// beside it, hears why: SQLite itself says only that it cannot open the file.
TEST(DatabaseShortageTest, ADatabaseThatCannotBeOpenedForWantOfDescriptorsSaysSo) {
  // The body serves two processes. In the child, child_plan() has a value, here the folder to work
  // in, and the block runs. In the parent it is empty, and control goes on to run_in_child below.
  if (const auto plan = testing::child_plan()) {
    // Soft and hard limit are both lowered, and an ordinary process cannot raise a hard limit
    // again. That is one reason for using a child.
    const rlimit limit{64, 64};
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    // The sanitizers check a virtual call with a descriptor of their own the first time they
    // meet its type: a database opened while descriptors are free meets the types.
    ASSERT_TRUE(open_crawl_database(*plan + "/free.db"));
    // With 0 left, the database file itself cannot be opened. With 1 left, that file takes the
    // last descriptor and the files beside it find none.
    for (const std::size_t left_free : {0, 1}) {
      SCOPED_TRACE(left_free);
      // A new name for each round, so the second one also starts without a file.
      const std::string path = *plan + "/crawl" + std::to_string(left_free) + ".db";
      // Has to stay alive across the open below. The descriptors are given back at the end of the
      // round, which lets the next round count afresh.
      const std::vector<base::UniqueFd> held = testing::hold_descriptors_leaving(left_free);
      auto db = open_crawl_database(path);
      ASSERT_FALSE(db);
      EXPECT_NE(db.error().message().find("too many open files: all 64 descriptors this process "
                                          "may hold are in use"),
                std::string::npos)
          << db.error().message();
    }
    // Ends the child here, so that it does not go on to start a child itself.
    testing::exit_child();
  }
  // The parent's part: it makes the folder, starts the child with the folder's path as its plan,
  // and shows the child's output if the result is not 0.
  testing::TempDir dir;
  EXPECT_EQ(testing::run_in_child(dir.path().string(), dir.file("output")), 0)
      << testing::TempDir::read(dir.file("output"));
}

// A file of the database that SQLite could not create for want of a descriptor, but that its
// read-only retry found missing (or, for a database that is there, opened read-only), fails the
// open as the shortage it is. Each case runs in a process of its own, whose first create of the
// file is refused; the database then opens as any other.
struct RefusedFileCase {
  const char* name;
  // The end of the path of the file to refuse. It gives the base name in full, so "/crawl.db"
  // means the database alone and "/crawl.db-wal" the log beside it.
  const char* refused_end;
  // Whether the parent creates the database before the child starts, so that the refused open
  // meets a file that is already there.
  bool made_before;
};

class DatabaseRefusedFileTest : public ::testing::TestWithParam<RefusedFileCase> {};

// The refusal is set up just before the open and works once. The error must carry the shortage
// itself, through descriptor_shortage() as well as in the message.
TEST_P(DatabaseRefusedFileTest, ARefusedCreateIsAShortageWhateverSqliteSays) {
  const RefusedFileCase& refused = GetParam();
  // The plan is the path of the database itself here, not a folder as in the test above.
  if (const auto plan = testing::child_plan()) {
    testing::refuse_next_sqlite_create(refused.refused_end);
    auto db = open_crawl_database(*plan);
    // Shows that the refusal took place. Otherwise the failed open could have had another cause.
    EXPECT_EQ(testing::refused_sqlite_creates(), 1);
    ASSERT_FALSE(db);
    // EMFILE is the code for this process's own limit; a full system-wide table would be ENFILE.
    EXPECT_EQ(db.error().descriptor_shortage(), EMFILE);
    EXPECT_THAT(db.error().message(), ::testing::HasSubstr("(too many open files: all "));
    // The refusal is used up, so the same path must now open: the failed attempt may not leave
    // files that block the next one.
    ASSERT_TRUE(open_crawl_database(*plan));
    testing::exit_child();
  }
  testing::TempDir dir;
  const std::string path = dir.file("crawl.db").string();
  // Must happen before run_in_child, in a process where no create is refused. The handle is
  // dropped at once.
  if (refused.made_before) {
    ASSERT_TRUE(open_crawl_database(path));
  }
  EXPECT_EQ(testing::run_in_child(path, dir.file("output")), 0)
      << testing::TempDir::read(dir.file("output"));
}

// Database and DatabaseThere refuse the same file and differ in made_before alone, which covers a
// missing file and one that exists.
INSTANTIATE_TEST_SUITE_P(Files, DatabaseRefusedFileTest,
                         ::testing::Values(RefusedFileCase{"Database", "/crawl.db", false},
                                           RefusedFileCase{"Journal", "/crawl.db-journal", false},
                                           RefusedFileCase{"Wal", "/crawl.db-wal", false},
                                           RefusedFileCase{"Shm", "/crawl.db-shm", false},
                                           RefusedFileCase{"DatabaseThere", "/crawl.db", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Files that are not crawl databases give an error, never a crash, and keep their bytes.
TEST_F(SchemaTest, GarbageFileIsRefusedAndLeftAlone) {
  // Two blocks of 4096 bytes. The file must not be empty, as SQLite would take an empty file for a
  // new database.
  std::string garbage(8192, '\0');
  // Gives the bytes 7, 38, 69, 100 and so on, cut to eight bits. An SQLite file starts with the
  // text "SQLite format 3", so the header check fails.
  for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>(i * 31 + 7);
  dir_.write("crawl.db", garbage);
  const std::string log_path = dir_.file("tarvelin.log").string();
  ASSERT_FALSE(open_log_file(log_path).has_value());
  auto db = open_crawl_database(path());
  open_log_file("");
  ASSERT_FALSE(db);
  EXPECT_EQ(db.error().message(), "file is not a database");
  // Compares the whole content, so the failed open may not have written so much as a header.
  EXPECT_EQ(read_bytes(path()), garbage);
  // The journal-mode step only warns; the open fails at the next step.
  EXPECT_NE(read_bytes(log_path).find("[WARN] tarvelin_lib::quarnel::storage::db: could not "
                                      "switch the crawl database to WAL: file is not a database"),
            std::string::npos)
      << read_bytes(log_path);
}

// A valid file is made first and then cut in half, so its header is intact and the damage shows
// when SQLite looks for pages that are gone.
TEST_F(SchemaTest, TruncatedFileGivesAnErrorNotACrash) {
  {
    const CrawlDatabase db = open();
    add_session(db, "s1");
    // Enough rows to spread the tables over many database pages, so that half the file cuts into
    // real content.
    for (int i = 0; i < 200; ++i) {
      add_page(db, "s1", "https://example.com/" + std::to_string(i));
    }
  }
  {
    RawDb raw(path());
    // Moves what is still in the WAL into the main file. Rows left in the log would not be touched
    // by the cut.
    raw.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    // Takes the file out of WAL mode, so the open below cannot recover content from a log. SQLite
    // needs the file to itself for this, which is why the library's handle is closed by now.
    raw.exec("PRAGMA journal_mode=DELETE");
  }
  const auto size = std::filesystem::file_size(path());
  std::filesystem::resize_file(path(), size / 2);
  // Taken after the cut, as the state that the failed open has to preserve.
  const std::string truncated = read_bytes(path());

  auto db = open_crawl_database(path());
  ASSERT_FALSE(db);
  EXPECT_EQ(db.error().message(), "database disk image is malformed");
  EXPECT_EQ(read_bytes(path()), truncated);
}

// The tables have the expected names, but their columns hold other types. Opening succeeds,
// because the library does not compare types there, and the error comes when a row is read.
TEST_F(SchemaTest, ForeignPagesTableGivesErrorsAndKeepsItsRows) {
  {
    RawDb raw(path());
    // Both tables are needed: the session s1 has to exist for its pages to be asked for. The url
    // is the two-byte blob 00 ff, where the reader expects text.
    raw.exec(
        "CREATE TABLE pages (id INTEGER PRIMARY KEY, url BLOB, html_content REAL,"
        " request_headers INTEGER, response_headers TEXT, status_code TEXT,"
        " crawl_timestamp TEXT, crawl_config TEXT, app_version TEXT, crawl_session_id TEXT);"
        "CREATE TABLE crawl_metadata (id INTEGER PRIMARY KEY, crawl_session_id TEXT UNIQUE,"
        " start_url TEXT, start_time TEXT, end_time TEXT, total_pages INTEGER,"
        " app_version TEXT, crawl_config TEXT);"
        "INSERT INTO crawl_metadata VALUES (1, 's1', 'https://x/', 't', NULL, 1, 'v', '{}');"
        "INSERT INTO pages VALUES (1, x'00ff', 2.5, 7, 'h', 'ok', 't', 'c', 'v', 's1');");
  }
  const CrawlDatabase db = open();
  auto pages = get_session_pages(db, "s1");
  ASSERT_FALSE(pages);
  // The kind tells a wrong column type from other failures. Counted from 0 with id first, url is
  // column 1.
  EXPECT_EQ(pages.error().kind(), DbError::Kind::kColumnType);
  EXPECT_NE(pages.error().message().find("column 1 (url)"), std::string::npos)
      << pages.error().message();

  RawDb raw(path());
  // The blob is read through hex() to give printable text. The three values equal those inserted,
  // so neither the open nor the failed read converted them.
  EXPECT_EQ(raw.rows("SELECT hex(url), html_content, status_code FROM pages"),
            (std::vector<std::vector<std::optional<std::string>>>{{"00FF", "2.5", "ok"}}));
}

// A wait of 50 ms replaces the usual 5000, so the refused insert gives up quickly.
TEST_F(SchemaTest, LockedDatabaseGivesAnErrorAndWritesNothing) {
  auto db = open_crawl_database(path(), std::chrono::milliseconds(50));
  ASSERT_TRUE(db);
  // Written before the lock is taken, as the insert below refers to this session.
  add_session(*db, "s1");
  RawDb other(path());
  // Takes the write lock at once, without waiting for a first write, so the insert from the other
  // connection has to fail.
  other.exec("BEGIN EXCLUSIVE");
  auto id = insert_page(*db, page("https://example.com/"), "s1");
  // Releases the lock before the asserts, so an early return does not leave it held, and the count
  // below sees the settled state.
  other.exec("COMMIT");
  ASSERT_FALSE(id);
  EXPECT_EQ(id.error().message(), "database is locked");
  EXPECT_EQ(other.count("pages"), 0);
  // Once the other writer is gone the handle works again.
  EXPECT_TRUE(insert_page(*db, page("https://example.com/"), "s1"));
}

}  // namespace
}  // namespace tarvelin::storage
