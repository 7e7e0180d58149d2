/*
 * Checks the storage statement functions against a real SQLite database, looking at what they
 * return and at what they leave in the tables. A typical test opens a handle, seeds it through the
 * fixture's add_session and add_page, calls the functions under test, and then reads back through
 * the same handle or through a RawDb opened on the same path, so that a writer and a reader
 * sharing one mistake do not hide it. Foreign keys are enforced, so a session must be stored
 * before pages that name it, and a page before its analyzer outputs. Two parameterized tests feed
 * the readers rows written by raw SQL, since a read is expected to fail as a whole when it meets a
 * value it cannot represent.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <thread>
#include <vector>

#include "crawl_db_fixture.h"
#include "quarnel/storage/site_findings.h"
#include "quarnel/storage/statements_page_vectors.h"
#include "quarnel/storage/statements_pages.h"
#include "quarnel/storage/statements_serp.h"
#include "quarnel/storage/statements_sessions.h"

namespace tarvelin::storage {
namespace {

using StatementsTest = CrawlDbTest;

// A finished crawl keeps the total it recorded, whatever rows it holds; a crawl cut off before
// its end gives the pages it stored, site findings left out, and one that stored none gives 0.
TEST_F(StatementsTest, TheCrawlListGivesAnUnfinishedCrawlItsStoredPages) {
  const CrawlDatabase db = open();
  add_session(db, "finished", "2024-01-01T00:00:00+00:00");
  add_session(db, "cut", "2024-01-02T00:00:00+00:00");
  add_session(db, "empty", "2024-01-03T00:00:00+00:00");
  for (const char* url : {"https://example.com/", "https://example.com/a"}) {
    add_page(db, "finished", url);
  }
  // The recorded total, 17, differs from the two pages stored for this session, so a list that
  // counted rows here would show 2 and fail.
  ASSERT_TRUE(update_crawl_metadata_end(db, "finished", "2024-01-01T01:00:00+00:00", 17));
  for (const char* url :
       {"https://example.com/", "https://example.com/a", "https://example.com/b"}) {
    add_page(db, "cut", url);
  }
  // The marker goes into the crawl_config argument, which is what sets a site finding apart from a
  // crawled page. The cut session then holds four rows, of which three count.
  auto finding = PageRecord::create("https://example.com/llms.txt", "", {}, {}, 0,
                                    std::string(kAiReadinessFindingMarker), "26.11.18",
                                    std::nullopt, std::nullopt, std::nullopt);
  ASSERT_TRUE(insert_page(db, finding, "cut"));

  auto listed = list_crawl_sessions_with_stored_pages(db);
  ASSERT_TRUE(listed) << listed.error().message();
  // The plain list serves as the reference for the other fields; both lists are expected in the
  // same order, so they are compared index by index.
  auto rows = list_crawl_sessions(db);
  ASSERT_TRUE(rows);
  // Latest start first: "empty" began on 3 January, "cut" on the 2nd and "finished" on the 1st,
  // the reverse of the order in which they were added.
  const struct {
    const char* session;
    std::int32_t total_pages;
  } expected[] = {{"empty", 0}, {"cut", 3}, {"finished", 17}};
  // The size is asserted before the loop because the loop indexes `expected` by the length of the
  // returned list.
  ASSERT_EQ(listed->size(), std::size(expected));
  for (std::size_t i = 0; i < listed->size(); ++i) {
    const CrawlMetadataRecord& entry = (*listed)[i];
    EXPECT_EQ(entry.crawl_session_id, expected[i].session);
    EXPECT_EQ(entry.total_pages, expected[i].total_pages) << entry.crawl_session_id;
    CrawlMetadataRecord row = (*rows)[i];
    // With the total copied over, the two JSON texts can differ only if another field does, so the
    // comparison shows that the stored-pages list changes nothing but total_pages.
    row.total_pages = entry.total_pages;
    EXPECT_EQ(crawl_metadata_list_json({entry}), crawl_metadata_list_json({row}));
  }
}

TEST_F(StatementsTest, InsertsReturnTheirOwnRowIds) {
  const CrawlDatabase db = open();
  add_session(db, "s1");
  const std::int64_t first = add_page(db, "s1", "https://example.com/a");
  const std::int64_t second = add_page(db, "s1", "https://example.com/b");
  EXPECT_GT(second, first);
  // Rising ids alone would not tie an id to its row; reading the second page back by URL shows
  // that the returned id is the one stored with it.
  auto found = get_page_by_url(db, "https://example.com/b", "s1");
  ASSERT_TRUE(found && found->has_value());
  EXPECT_EQ((*found)->id, second);
}

// Four threads share one handle and so one connection. If an insert and the reading of its new id
// could be split by another thread's insert, a caller would receive the id of a row it did not
// write.
TEST_F(StatementsTest, ConcurrentInsertsOnOneHandleEachGetTheirOwnId) {
  const CrawlDatabase db = open();
  add_session(db, "s1");
  constexpr int kThreads = 4, kPagesEach = 25;
  // The outer vector has its full size before a thread starts, and each thread appends only to its
  // own inner vector, so the results need no lock.
  std::vector<std::vector<std::pair<std::int64_t, std::string>>> inserted(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPagesEach; ++i) {
        const std::string url =
            "https://example.com/" + std::to_string(t) + "/" + std::to_string(i);
        auto id = insert_page(db, page(url), "s1");
        // A failed insert is skipped here and shows up after the join as a list shorter than 25.
        if (id) inserted[t].emplace_back(*id, url);
      }
    });
  }
  // All threads must be joined before `inserted` is read, since the main thread looks at it
  // without a lock.
  for (auto& thread : threads) thread.join();
  RawDb raw(path());
  std::set<std::int64_t> ids;
  for (const auto& rows : inserted) {
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kPagesEach));
    for (const auto& [id, url] : rows) {
      ids.insert(id);
      // Looks the id up independently of the handle: the row under that id must hold the URL that
      // this very call inserted.
      EXPECT_EQ(raw.scalar("SELECT url FROM pages WHERE id = " + std::to_string(id)), url);
    }
  }
  // The set drops duplicates, so 4 * 25 = 100 distinct ids are left only if no id was handed out
  // twice.
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(kThreads * kPagesEach));
}

TEST_F(StatementsTest, PageWithoutSessionIsStoredButBelongsToNoSession) {
  const CrawlDatabase db = open();
  add_session(db, "s1");
  // An absent session is stored as SQL NULL, which a foreign key does not check. This is why the
  // insert succeeds here, while an unknown session name is refused.
  auto id = insert_page(db, page("https://example.com/"), std::nullopt);
  ASSERT_TRUE(id) << id.error().message();
  RawDb raw(path());
  // RawDb gives a NULL as the text "<null>", which keeps it apart from a stored string in this
  // comparison.
  EXPECT_EQ(raw.scalar("SELECT crawl_session_id FROM pages"), "<null>");
  EXPECT_FALSE(get_page_by_url(db, "https://example.com/", "s1")->has_value());
  EXPECT_TRUE(get_session_pages(db, "s1")->empty());
}

TEST_F(StatementsTest, ForeignKeysRefuseOrphansAndStoreNothing) {
  const CrawlDatabase db = open();
  // No session was added, so the name refers to nothing. The same holds below for page id 999,
  // because the pages table is still empty.
  auto page_id = insert_page(db, page("https://example.com/"), "no-such-session");
  ASSERT_FALSE(page_id);
  EXPECT_EQ(page_id.error().message(), "FOREIGN KEY constraint failed");
  auto output_id = insert_analyzer_output(
      db, AnalyzerOutputRecord::create(999, "warnings", nlohmann::json::array()));
  ASSERT_FALSE(output_id);
  EXPECT_EQ(output_id.error().message(), "FOREIGN KEY constraint failed");
  // An error return alone does not prove that nothing was written, so the tables are counted as
  // well.
  RawDb raw(path());
  EXPECT_EQ(raw.count("pages"), 0);
  EXPECT_EQ(raw.count("analyzer_outputs"), 0);
}

TEST_F(StatementsTest, PageRoundTripsThroughTheReaders) {
  const CrawlDatabase db = open();
  add_session(db, "s1");
  // The body is built with an explicit length of 13: four letters, the NUL and eight more
  // characters. Built from the bare literal it would end at the NUL, and the test could no longer
  // notice a writer or reader that cuts text there.
  auto record =
      PageRecord::create("https://example.com/ü", std::string("body\0with nul", 13),
                         {{"accept", "*/*"}}, {{"server", "x"}}, -1, "{\"a\":1}", "26.11.18",
                         "https://example.com/next", "[\"https://a/\"]", "docs");
  auto id = insert_page(db, record, "s1");
  ASSERT_TRUE(id);
  auto read = get_page_by_url(db, "https://example.com/ü", "s1");
  ASSERT_TRUE(read && read->has_value());
  const PageRecord& page = **read;
  EXPECT_EQ(page.id, *id);
  EXPECT_EQ(page.html_content, record.html_content);
  // Headers go in as name and value pairs and are kept as JSON text, which the reader returns as
  // text without parsing it.
  EXPECT_EQ(page.request_headers, R"({"accept":"*/*"})");
  EXPECT_EQ(page.response_headers, R"({"server":"x"})");
  // A negative status must come back with its sign.
  EXPECT_EQ(page.status_code, -1);
  EXPECT_EQ(page.crawl_timestamp, record.crawl_timestamp);
  EXPECT_EQ(page.crawl_config, "{\"a\":1}");
  EXPECT_EQ(page.redirected_to, "https://example.com/next");
  EXPECT_EQ(page.outgoing_links, "[\"https://a/\"]");
  EXPECT_EQ(page.segment_name, "docs");
  // The pages insert has no column for this field, so a page read from the database leaves it
  // unset.
  EXPECT_FALSE(page.ngrams_json.has_value());
}

// URLs are compared as plain text, without normalizing: a trailing slash, a host in capitals or a
// fragment each make a different key. Callers must look a page up by the very spelling it was
// stored under.
TEST_F(StatementsTest, PageLookupIsExactAndPerSession) {
  const CrawlDatabase db = open();
  add_session(db, "s1");
  add_session(db, "s2", "2024-02-01T00:00:00+00:00");
  add_page(db, "s1", "https://example.com/path");
  for (const char* url :
       {"https://example.com/path/", "https://EXAMPLE.com/path", "https://example.com/path#top"}) {
    auto found = get_page_by_url(db, url, "s1");
    ASSERT_TRUE(found);
    EXPECT_FALSE(found->has_value()) << url;
  }
  // The URL is right but the session is not; a page is visible only through the session it was
  // stored for.
  EXPECT_FALSE(get_page_by_url(db, "https://example.com/path", "s2")->has_value());
  EXPECT_TRUE(get_page_by_url(db, "https://example.com/path", "s1")->has_value());
}

// Absence is a normal result, not an error: single lookups give an empty optional, list readers an
// empty list. Callers therefore have two things to check, that the call succeeded and that it
// found something.
TEST_F(StatementsTest, MissingKeysGiveAbsentOrEmptyNotErrors) {
  const CrawlDatabase db = open();
  EXPECT_FALSE(get_crawl_metadata(db, "none")->has_value());
  EXPECT_FALSE(get_page_by_url(db, "https://example.com/", "none")->has_value());
  EXPECT_TRUE(get_session_pages(db, "none")->empty());
  EXPECT_TRUE(get_serp_results(db, "none")->empty());
  EXPECT_TRUE(get_analyzer_outputs(db, 42)->empty());
  EXPECT_TRUE(list_crawl_sessions(db)->empty());
  EXPECT_TRUE(get_all_page_vectors(db)->empty());
  // This update reports how many rows it changed, so 0 tells the caller that the id does not
  // exist.
  EXPECT_EQ(*update_analyzer_output(db, 42, "{}"), 0);
  // These two updates succeed even when no row matches, so success does not prove that the session
  // or the job exists.
  EXPECT_TRUE(update_crawl_metadata_end(db, "none", "2024-01-01T00:00:00+00:00", 3));
  EXPECT_TRUE(update_job_session(db, "no-job", "s1"));
}

// Start times are ordered as text. After the seconds, '.' sorts above '+', so a time with a
// fraction comes after the same second without one, and ".5" comes after ".25". Descending, this
// gives late, middle, early, although the rows were added as early, late, middle.
TEST_F(StatementsTest, SessionsListLatestStartFirstAndCloseWithTheirEnd) {
  const CrawlDatabase db = open();
  add_session(db, "early", "2024-01-01T00:00:00+00:00");
  add_session(db, "late", "2024-01-01T00:00:00.5+00:00");
  add_session(db, "middle", "2024-01-01T00:00:00.25+00:00");
  ASSERT_TRUE(update_crawl_metadata_end(db, "early", "2024-01-01T01:00:00+00:00", 17));

  auto sessions = list_crawl_sessions(db);
  ASSERT_TRUE(sessions);
  ASSERT_EQ(sessions->size(), 3u);
  EXPECT_EQ((*sessions)[0].crawl_session_id, "late");
  EXPECT_EQ((*sessions)[1].crawl_session_id, "middle");
  EXPECT_EQ((*sessions)[2].crawl_session_id, "early");
  EXPECT_EQ((*sessions)[2].end_time, "2024-01-01T01:00:00+00:00");
  EXPECT_EQ((*sessions)[2].total_pages, 17);
  // A session that was never closed has no end time, which is how an unfinished crawl can be told
  // from a finished one.
  EXPECT_FALSE((*sessions)[0].end_time.has_value());

  auto one = get_crawl_metadata(db, "early");
  ASSERT_TRUE(one && one->has_value());
  // The single lookup and the list must describe the same row, so the ids are compared too.
  EXPECT_EQ((*one)->id, (*sessions)[2].id);
  EXPECT_EQ((*one)->crawl_config, R"({"max_pages":10})");
}

TEST_F(StatementsTest, DuplicateSessionIdFailsOnItsUniqueConstraint) {
  const CrawlDatabase db = open();
  add_session(db, "s1");
  // The session id alone decides: the second record has another start URL and is still refused.
  // Sessions are not replaced on conflict, unlike page vectors with a URL already stored.
  auto again = insert_crawl_metadata(
      db, CrawlMetadataRecord::create("s1", "https://other.example/", "26.11.18", "{}"));
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message(), "UNIQUE constraint failed: crawl_metadata.crawl_session_id");
}

TEST_F(StatementsTest, OutputsComeInNameOrderAndUpdateInPlace) {
  const CrawlDatabase db = open();
  add_session(db, "s1");
  const std::int64_t page_id = add_page(db, "s1", "https://example.com/");
  // "warnings" is inserted first and expected last, so the result cannot pass by coming back in
  // insertion order.
  auto warnings = insert_analyzer_output(
      db, AnalyzerOutputRecord::create(page_id, "warnings", nlohmann::json::array()));
  ASSERT_TRUE(insert_analyzer_output(
      db, AnalyzerOutputRecord::create(page_id, "field_vitals", nlohmann::json::object())));
  ASSERT_TRUE(insert_analyzer_output(
      db, AnalyzerOutputRecord::create(page_id, "complete_analysis", nlohmann::json::object())));
  ASSERT_TRUE(warnings);
  // The returned 1 is the number of rows changed. The checks below find the new text under the old
  // id, so the update rewrites the row instead of adding another.
  EXPECT_EQ(*update_analyzer_output(db, *warnings, R"([{"key":"x"}])"), 1);

  auto outputs = get_analyzer_outputs(db, page_id);
  ASSERT_TRUE(outputs);
  ASSERT_EQ(outputs->size(), 3u);
  EXPECT_EQ((*outputs)[0].analyzer_name, "complete_analysis");
  EXPECT_EQ((*outputs)[1].analyzer_name, "field_vitals");
  EXPECT_EQ((*outputs)[2].analyzer_name, "warnings");
  EXPECT_EQ((*outputs)[2].output_data, R"([{"key":"x"}])");
  EXPECT_EQ((*outputs)[2].id, *warnings);
}

// An output that fails does not fail the call: the returned id is valid although only two of the
// three outputs are stored. A caller that needs all of them has to read them back.
TEST_F(StatementsTest, PageWithOutputsStoresTheOutputsUnderTheNewPage) {
  const CrawlDatabase db = open();
  add_session(db, "s1");
  // An earlier page takes the first id, so outputs attached to some fixed first page instead of
  // the new one would be noticed.
  add_page(db, "s1", "https://example.com/first");
  // An output the database refuses is left out; the page and the other outputs stand.
  RawDb(path()).exec(
      "CREATE TRIGGER refuse_bad BEFORE INSERT ON analyzer_outputs "
      "WHEN NEW.analyzer_name = 'refused' BEGIN SELECT RAISE(ABORT, 'refused'); END");
  // The outputs are created with page id 0 because the page has no id yet;
  // insert_page_with_outputs puts them under the id that the page receives. Stored with 0 they
  // would break the foreign key.
  std::vector<AnalyzerOutputRecord> outputs = {
      AnalyzerOutputRecord::create(0, "warnings", nlohmann::json::array()),
      AnalyzerOutputRecord::create(0, "refused", nlohmann::json::object()),
      AnalyzerOutputRecord::create(0, "complete_analysis", nlohmann::json{{"b", 1}, {"a", 2}})};
  const auto id =
      insert_page_with_outputs(db, page("https://example.com/second"), "s1", std::move(outputs));
  ASSERT_TRUE(id) << id.error().message();

  const auto stored = get_page_by_id(db, *id);
  ASSERT_TRUE(stored && stored->has_value());
  EXPECT_EQ((**stored).url, "https://example.com/second");
  const auto read = get_analyzer_outputs(db, *id);
  ASSERT_TRUE(read);
  ASSERT_EQ(read->size(), 2u);
  EXPECT_EQ((*read)[0].analyzer_name, "complete_analysis");
  // The object was written as b, a and reads back as a, b: nlohmann::json keeps object keys
  // sorted, so the stored text does not depend on the order in which keys were added.
  EXPECT_EQ((*read)[0].output_data, R"({"a":2,"b":1})");
  EXPECT_EQ((*read)[1].analyzer_name, "warnings");
  EXPECT_EQ((*read)[1].page_id, *id);
}

TEST_F(StatementsTest, PageWithOutputsThatIsRefusedStoresNothing) {
  const CrawlDatabase db = open();
  // Here the page itself is refused, not an output, so the whole call fails and its output must
  // not stay behind without a page.
  const auto id = insert_page_with_outputs(
      db, page("https://example.com/"), "no-such-session",
      {AnalyzerOutputRecord::create(0, "warnings", nlohmann::json::array())});
  ASSERT_FALSE(id);
  EXPECT_EQ(id.error().message(), "FOREIGN KEY constraint failed");
  RawDb raw(path());
  EXPECT_EQ(raw.count("pages"), 0);
  EXPECT_EQ(raw.count("analyzer_outputs"), 0);
  // The connection is left without an open transaction: the next write stands on its own.
  add_session(db, "s1");
  // The count is taken through a separate connection, which sees the new session only once it is
  // committed. A transaction left open by the failed call would keep the count at 0.
  EXPECT_EQ(raw.count("crawl_metadata"), 1);
}

// Inserts reuse one compiled statement per connection: a failed run must leave it ready, every
// run must bind its own values, and an idle statement must hold no read transaction.
TEST_F(StatementsTest, ReusedInsertStatementsStartCleanEveryRun) {
  const CrawlDatabase db = open();
  add_session(db, "s1");
  // The failing run comes first, so the inserts that follow use a statement whose last execution
  // ended in an error.
  ASSERT_FALSE(insert_page(db, page("https://example.com/orphan"), "no-such-session"));
  auto redirected = page("https://example.com/a");
  // Only the first page has a redirect. The second has none, so a value left bound from the first
  // run would appear in its row instead of the '-' expected below.
  redirected.redirected_to = "https://example.com/b";
  ASSERT_TRUE(insert_page(db, redirected, "s1"));
  ASSERT_TRUE(insert_page(db, page("https://example.com/b"), "s1"));

  RawDb raw(path());
  EXPECT_EQ(raw.scalar("SELECT group_concat(url || '>' || ifnull(redirected_to, '-'), ' ') "
                       "FROM pages ORDER BY id"),
            "https://example.com/a>https://example.com/b https://example.com/b>-");
  // busy, log frames, checkpointed frames: 0 busy means no reader held the log back.
  EXPECT_EQ(raw.scalar("PRAGMA wal_checkpoint(TRUNCATE)"), "0");
}

TEST_F(StatementsTest, SessionPagesComeInCrawlTimeOrder) {
  const CrawlDatabase db = open();
  add_session(db, "s1");
  // Inserted as c, a, b, so the expected a, b, c cannot come from the order of ids. The times also
  // mix whole seconds with a fraction, and "00.123" must sort before "01".
  add_page(db, "s1", "https://example.com/c", "2024-01-01T00:00:02+00:00");
  add_page(db, "s1", "https://example.com/a", "2024-01-01T00:00:00.123+00:00");
  add_page(db, "s1", "https://example.com/b", "2024-01-01T00:00:01+00:00");
  auto pages = get_session_pages(db, "s1");
  ASSERT_TRUE(pages);
  ASSERT_EQ(pages->size(), 3u);
  EXPECT_EQ((*pages)[0].url, "https://example.com/a");
  EXPECT_EQ((*pages)[1].url, "https://example.com/b");
  EXPECT_EQ((*pages)[2].url, "https://example.com/c");
}

TEST_F(StatementsTest, SegmentsAndJobsAreWritten) {
  const CrawlDatabase db = open();
  add_session(db, "s1");
  auto id = insert_segment(db, "blog", "^https://example\\.com/blog/", "s1");
  ASSERT_TRUE(id);
  RawDb raw(path());
  // The job row is written directly with the text 'a' as its heartbeat, a value no timestamp would
  // equal, so the check at the end can tell whether the heartbeat was written.
  raw.exec(
      "INSERT INTO jobs (job_id, start_url, state, started_at, heartbeat_at)"
      " VALUES ('job-1', 'https://example.com/', 'running', 'a', 'a')");
  // One statement sets both the session and the heartbeat, so linking a job to its session also
  // marks the job as alive.
  ASSERT_TRUE(update_job_session(db, "job-1", "s1"));
  const auto segment = raw.rows("SELECT name, rule, crawl_session_id FROM segments");
  EXPECT_EQ(segment, (std::vector<std::vector<std::optional<std::string>>>{
                         {"blog", "^https://example\\.com/blog/", "s1"}}));
  EXPECT_EQ(raw.scalar("SELECT session_id FROM jobs"), "s1");
  EXPECT_NE(raw.scalar("SELECT heartbeat_at FROM jobs"), "a");
}

// Rows that another program (or damage) left with unexpected values: the whole read fails with
// a clear error instead of returning a wrong value or a shorter list.
struct BadRowCase {
  // Becomes part of the test's name, so it must be unique within the table and hold only letters,
  // digits and underscores.
  const char* name;
  const char* damage;  // SQL run on the file after a good session, page and output were stored
  // Picks the reader that the test calls on the damaged rows. A new value also needs a case in the
  // switch; without one no reader runs and the test fails for want of an error.
  enum Read { kSessionPages, kPageByUrl, kSessions, kCrawlList, kMetadata, kOutputs } read;
  DbError::Kind kind;
  // Need only occur somewhere in the error message, so a case can pin the column number or the
  // offending value without fixing the full wording.
  const char* message_part;
};

class BadRowTable : public CrawlDbTest, public ::testing::WithParamInterface<BadRowCase> {};

TEST_P(BadRowTable, ReadFailsAsAWhole) {
  const BadRowCase& c = GetParam();
  // Tables without declared types or NOT NULL, as a foreign program may have made them: every
  // value stays exactly as written, whatever its storage class.
  RawDb(path()).exec(
      "CREATE TABLE pages (id INTEGER PRIMARY KEY AUTOINCREMENT, url, html_content,"
      " request_headers, response_headers, status_code, crawl_timestamp, crawl_config,"
      " app_version, crawl_session_id, redirected_to, outgoing_links, segment_name);"
      "CREATE TABLE analyzer_outputs (id INTEGER PRIMARY KEY AUTOINCREMENT, page_id,"
      " analyzer_name, output_data, created_at)");
  // Opened only after the two untyped tables exist, so that the rows below are stored in them.
  const CrawlDatabase db = open();
  add_session(db, "s1");
  // The table is new, so the two pages get ids 1 and 2. The damage statements rely on these
  // numbers in their WHERE clauses.
  const std::int64_t page_id = add_page(db, "s1", "https://example.com/");
  add_page(db, "s1", "https://example.com/second");
  ASSERT_TRUE(insert_analyzer_output(
      db, AnalyzerOutputRecord::create(page_id, "warnings", nlohmann::json::array())));
  // The damage comes after the regular inserts, so what a reader meets is a good row with one
  // value changed, and the error can be traced to that value.
  RawDb(path()).exec(c.damage);

  std::optional<DbError> error;
  // The readers return different result types, so a generic lambda takes whichever one comes and
  // keeps only its error. A read that succeeds leaves `error` empty, which is asserted after the
  // switch.
  auto keep = [&](const auto& result) {
    if (!result) error = result.error();
  };
  switch (c.read) {
    case BadRowCase::kSessionPages:
      keep(get_session_pages(db, "s1"));
      break;
    case BadRowCase::kPageByUrl:
      keep(get_page_by_url(db, "https://example.com/", "s1"));
      break;
    case BadRowCase::kSessions:
      keep(list_crawl_sessions(db));
      break;
    case BadRowCase::kCrawlList:
      keep(list_crawl_sessions_with_stored_pages(db));
      break;
    case BadRowCase::kMetadata:
      keep(get_crawl_metadata(db, "s1"));
      break;
    case BadRowCase::kOutputs:
      keep(get_analyzer_outputs(db, page_id));
      break;
  }
  ASSERT_TRUE(error.has_value()) << "the read succeeded";
  EXPECT_EQ(error->kind(), c.kind);
  EXPECT_NE(error->message().find(c.message_part), std::string::npos) << error->message();
}

// Column numbers count from 0 in the reader's select list, not in the table: redirected_to is 9 in
// the message but 10 in pages, because the select leaves out crawl_session_id. Cases that damage
// only page 2 show that a good first row is not returned alone. 3000000000 exceeds the 32-bit
// maximum of 2147483647, and the byte ff never occurs in UTF-8. The crawl-list case with a NULL
// total also sets an end time, so that the recorded total is what gets read.
INSTANTIATE_TEST_SUITE_P(
    Damage, BadRowTable,
    ::testing::Values(
        BadRowCase{"status_as_text", "UPDATE pages SET status_code = 'OK' WHERE id = 1",
                   BadRowCase::kSessionPages, DbError::Kind::kColumnType,
                   "column 5 (status_code): holds TEXT where INTEGER is required"},
        BadRowCase{"status_beyond_32_bits",
                   "UPDATE pages SET status_code = 3000000000 WHERE id = 2",
                   BadRowCase::kSessionPages, DbError::Kind::kOutOfRange, "3000000000"},
        BadRowCase{"null_html", "UPDATE pages SET html_content = NULL WHERE id = 2",
                   BadRowCase::kSessionPages, DbError::Kind::kColumnType, "column 2"},
        BadRowCase{"html_as_blob", "UPDATE pages SET html_content = x'3c703e' WHERE id = 1",
                   BadRowCase::kPageByUrl, DbError::Kind::kColumnType, "BLOB"},
        BadRowCase{"url_not_utf8", "UPDATE pages SET redirected_to = CAST(x'68ff' AS TEXT)",
                   BadRowCase::kSessionPages, DbError::Kind::kEncoding, "column 9"},
        BadRowCase{"segment_as_integer", "UPDATE pages SET segment_name = 5 WHERE id = 1",
                   BadRowCase::kPageByUrl, DbError::Kind::kColumnType, "column 11"},
        BadRowCase{"null_total_pages", "UPDATE crawl_metadata SET total_pages = NULL",
                   BadRowCase::kSessions, DbError::Kind::kColumnType, "column 5 (total_pages)"},
        BadRowCase{"null_total_pages_single", "UPDATE crawl_metadata SET total_pages = NULL",
                   BadRowCase::kMetadata, DbError::Kind::kColumnType, "column 5"},
        BadRowCase{"finished_with_null_total",
                   "UPDATE crawl_metadata SET end_time = 'x', total_pages = NULL",
                   BadRowCase::kCrawlList, DbError::Kind::kColumnType, "column 5"},
        BadRowCase{"pages_table_gone", "DROP TABLE analyzer_outputs; DROP TABLE pages",
                   BadRowCase::kCrawlList, DbError::Kind::kSqlite, "no such table: pages"},
        BadRowCase{"real_output", "UPDATE analyzer_outputs SET output_data = 1.5",
                   BadRowCase::kOutputs, DbError::Kind::kColumnType, "column 3"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StatementsTest, StatementsSendTheirExactText) {
  const CrawlDatabase db = open();
  std::vector<std::string> sent;
  {
    // The trace is set on the handle's own connection while it is locked. The block ends the lock
    // before the functions below need the connection, and tracing starts after open(), so
    // statements run while opening are not recorded.
    const LockedConnection connection = db.lock();
    sqlite3_trace_v2(
        connection.get(), SQLITE_TRACE_STMT,
        [](unsigned, void* context, void* stmt, void*) {
          // For this event the third argument is the prepared statement. sqlite3_sql gives its
          // text with the ?1 placeholders as written, not with the bound values, so the expected
          // texts hold no timestamps.
          static_cast<std::vector<std::string>*>(context)->push_back(
              sqlite3_sql(static_cast<sqlite3_stmt*>(stmt)));
          return 0;
        },
        &sent);
  }
  add_session(db, "s1");
  add_page(db, "s1", "https://example.com/");
  ASSERT_TRUE(list_crawl_sessions(db));
  ASSERT_TRUE(get_serp_results(db, "s1"));
  ASSERT_TRUE(get_all_page_vectors(db));
  ASSERT_TRUE(update_job_session(db, "j", "s1"));
  {
    const LockedConnection connection = db.lock();
    // Tracing is switched off before the test ends. `sent` is destroyed before `db`, so a
    // statement run while the handle closes would otherwise write through a dangling pointer.
    sqlite3_trace_v2(connection.get(), 0, nullptr, nullptr);
  }
  // The whole sequence is compared, including line breaks and trailing spaces. An additional
  // statement, such as a BEGIN around one of the inserts, fails the test just as a changed query
  // does.
  const std::vector<std::string> expected = {
      "INSERT INTO crawl_metadata (crawl_session_id, start_url, start_time, end_time, "
      "total_pages, app_version, crawl_config)\n             VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
      "INSERT INTO pages (url, html_content, request_headers, response_headers, status_code, "
      "crawl_timestamp, crawl_config, app_version, crawl_session_id, redirected_to, "
      "outgoing_links, segment_name)\n             VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, "
      "?10, ?11, ?12)",
      "SELECT id, crawl_session_id, start_url, start_time, end_time, total_pages, app_version, "
      "crawl_config\n             FROM crawl_metadata ORDER BY start_time DESC ",
      "SELECT\n                url, title, title_length, title_pixel_width, title_truncated,\n"
      "                meta_description, description_length, description_pixel_width, "
      "description_truncated,\n                og_title, og_description, twitter_title, "
      "twitter_description, issues, timestamp\n             FROM serp_analysis WHERE session_id "
      "= ?1 ORDER BY id",
      "SELECT id, url, title, vector, word_count, ngrams_2, ngrams_3, crawl_session_id, "
      "created_at\n             FROM page_vectors ",
      "UPDATE jobs SET session_id = ?2, heartbeat_at = ?3 WHERE job_id = ?1",
  };
  EXPECT_EQ(sent, expected);
}

// Deleting a session removes every row stored for it, and only those, in one transaction.
class DeleteSessionTest : public CrawlDbTest {
 protected:
  // Stores one set of rows per session: two pages with one output each, and one segment, one page
  // vector and one SERP row. The assertions need a void return type, and a failing one leaves only
  // this helper, not the calling test.
  void fill(const CrawlDatabase& db, const std::string& session) {
    // The counter supplies the day, so each session starts on a later date than the one before.
    // The single digit after "0" allows nine sessions per test.
    add_session(db, session, "2024-01-0" + std::to_string(++sessions_) + "T00:00:00+00:00");
    for (const char* path : {"a", "b"}) {
      const std::int64_t page_id = add_page(db, session, "https://" + session + ".example/" + path);
      ASSERT_TRUE(insert_analyzer_output(
          db, AnalyzerOutputRecord::create(page_id, "warnings", nlohmann::json::array())));
    }
    ASSERT_TRUE(insert_segment(db, "all", ".*", session));
    ASSERT_TRUE(insert_page_vector(db, PageVectorRecord::create("https://" + session + ".example/a",
                                                                "A", {0.5f}, 10, {}, {}, session)));
    // Written as raw SQL with the session pasted into the text, so session names used here must
    // not contain a single quote.
    RawDb(path()).exec("INSERT INTO serp_analysis (session_id, url, issues, timestamp) VALUES ('" +
                       session + "', 'https://" + session + ".example/a', '[]', 't')");
  }

  // Rows per table that name `session`.
  std::vector<long long> counts(const std::string& session) {
    RawDb raw(path());
    auto n = [&](const std::string& sql) { return std::stoll(raw.scalar(sql)); };
    const std::string quoted = "'" + session + "'";
    return {
        n("SELECT count(*) FROM analyzer_outputs WHERE page_id IN (SELECT id FROM pages WHERE "
          "crawl_session_id = " +
          quoted + ")"),
        n("SELECT count(*) FROM pages WHERE crawl_session_id = " + quoted),
        n("SELECT count(*) FROM segments WHERE crawl_session_id = " + quoted),
        n("SELECT count(*) FROM page_vectors WHERE crawl_session_id = " + quoted),
        n("SELECT count(*) FROM serp_analysis WHERE session_id = " + quoted),
        n("SELECT count(*) FROM crawl_metadata WHERE crawl_session_id = " + quoted),
    };
  }

  // Number of sessions filled so far in this test.
  int sessions_ = 0;
};

TEST_F(DeleteSessionTest, RemovesEveryRowOfTheSessionAndNothingElse) {
  const CrawlDatabase db = open();
  fill(db, "keep");
  fill(db, "gone");
  // What fill() leaves for one session, in the order of counts(). Checking it before the delete
  // makes sure the zeros afterwards are the work of the delete.
  const std::vector<long long> full = {2, 2, 1, 1, 1, 1};
  ASSERT_EQ(counts("gone"), full);

  ASSERT_TRUE(delete_crawl_session(db, "gone"));
  EXPECT_EQ(counts("gone"), (std::vector<long long>{0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(counts("keep"), full);
  RawDb raw(path());
  // counts() finds outputs through their pages, so once the pages are gone it reads 0 even if
  // outputs stayed behind. The total over the table settles it: four before the delete, and the
  // two of "keep" after it.
  EXPECT_EQ(raw.count("analyzer_outputs"), 2);

  // Again, and for an id that names nothing: both succeed and change nothing.
  EXPECT_TRUE(delete_crawl_session(db, "gone"));
  EXPECT_TRUE(delete_crawl_session(db, "never-stored"));
  EXPECT_EQ(counts("keep"), full);
}

TEST_F(DeleteSessionTest, AFailureLeavesTheSessionWhole) {
  const CrawlDatabase db = open();
  fill(db, "s1");
  // The last step fails; the rows removed before it must come back.
  RawDb(path()).exec(
      "CREATE TRIGGER keep_sessions BEFORE DELETE ON crawl_metadata "
      "BEGIN SELECT RAISE(ABORT, 'sessions are kept'); END");
  auto deleted = delete_crawl_session(db, "s1");
  ASSERT_FALSE(deleted);
  EXPECT_EQ(deleted.error().message(), "sessions are kept");
  // RAISE(ABORT) undoes only the statement that fired the trigger. The pages, outputs and other
  // rows deleted by earlier statements are back only if the whole transaction was rolled back.
  EXPECT_EQ(counts("s1"), (std::vector<long long>{2, 2, 1, 1, 1, 1}));
  // The handle is usable afterwards: no transaction was left open.
  EXPECT_TRUE(insert_segment(db, "more", ".*", "s1"));
}

// The URL alone is the key: the second vector belongs to another session and still replaces the
// first. Neither "s1" nor "s2" was added as a session, so unlike pages, vectors can be stored for
// a session that has no row.
TEST_F(StatementsTest, PageVectorForAStoredUrlReplacesIt) {
  const CrawlDatabase db = open();
  auto first =
      insert_page_vector(db, PageVectorRecord::create("https://example.com/", "Old", {0.25f, 1.0f},
                                                      5, {{"old pair", 1}}, {}, "s1"));
  ASSERT_TRUE(first) << first.error().message();
  auto second = insert_page_vector(
      db, PageVectorRecord::create("https://example.com/", "New", {0.1f, -3.0f, 2.5e-5f}, 9,
                                   {{"new pair", 2}}, {{"a new triple", 3}}, "s2"));
  ASSERT_TRUE(second) << second.error().message();
  // Replacing gives the row a new id, so an id kept from an earlier insert no longer names the
  // vector for that URL.
  EXPECT_GT(*second, *first);

  auto all = get_all_page_vectors(db);
  ASSERT_TRUE(all) << all.error().message();
  ASSERT_EQ(all->size(), 1u);
  const PageVectorRecord& stored = (*all)[0];
  EXPECT_EQ(stored.id, *second);
  EXPECT_EQ(stored.title, "New");
  // Compared for exact equality: the values pass through JSON text, and none of them may lose
  // precision on the way, not even 0.1f or 2.5e-5f.
  EXPECT_EQ(stored.vector, (std::vector<float>{0.1f, -3.0f, 2.5e-5f}));
  EXPECT_EQ(stored.word_count, 9);
  EXPECT_EQ(stored.ngrams_2, (NgramCounts{{"new pair", 2}}));
  EXPECT_EQ(stored.ngrams_3, (NgramCounts{{"a new triple", 3}}));
  EXPECT_EQ(stored.crawl_session_id, "s2");
}

// JSON has no way to write NaN, so the record is refused as it is turned into text. The old row
// for the same URL must survive, which it would not if it were removed before the new vector is
// known to be writable.
TEST_F(StatementsTest, NonFiniteVectorIsRefusedAndTheStoredOneKept) {
  const CrawlDatabase db = open();
  ASSERT_TRUE(insert_page_vector(
      db, PageVectorRecord::create("https://example.com/", "Kept", {1.0f}, 1, {}, {}, "s1")));
  auto refused = insert_page_vector(
      db,
      PageVectorRecord::create("https://example.com/", "Bad",
                               {1.0f, std::numeric_limits<float>::quiet_NaN()}, 1, {}, {}, "s1"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), DbError::Kind::kJsonWrite);
  auto all = get_all_page_vectors(db);
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 1u);
  EXPECT_EQ((*all)[0].title, "Kept");
}

struct VectorRowCase {
  const char* name;
  const char* vector;
  const char* ngrams_2;
  const char* session;  // SQL literal
  // Whether the read is expected to succeed; `values` is compared only in that case.
  bool readable;
  std::vector<float> values;
};

class VectorRowTable : public CrawlDbTest, public ::testing::WithParamInterface<VectorRowCase> {};

TEST_P(VectorRowTable, StoredJsonReadsBackOrFailsTheWholeRead) {
  const VectorRowCase& c = GetParam();
  const CrawlDatabase db = open();
  RawDb raw(path());
  // Inserted with raw SQL so that the columns can hold JSON the test wants the reader to refuse.
  // The session is added without quotes around it, which lets a case pass NULL as well as a quoted
  // name.
  raw.exec(std::string("INSERT INTO page_vectors (url, title, vector, word_count, ngrams_2, "
                       "ngrams_3, crawl_session_id, created_at) VALUES ('https://a/', 't', '") +
           c.vector + "', 1, '" + c.ngrams_2 + "', '{}', " + c.session + ", 'now')");
  auto all = get_all_page_vectors(db);
  // Either outcome may be the right one, so the result is compared with the case's flag, and the
  // error text is printed when a read fails that should have worked.
  ASSERT_EQ(static_cast<bool>(all), c.readable) << (all ? "" : all.error().message());
  if (c.readable) {
    ASSERT_EQ(all->size(), 1u);
    EXPECT_EQ((*all)[0].vector, c.values);
  }
}

// Numbers in a vector may be written as integers or with an exponent, so 1e2 reads as 100. An
// empty array is a valid vector, while an object or a null element is not. N-gram counts must be
// whole numbers from 0 to 4294967295, the largest unsigned 32-bit value; one more, a negative or a
// fraction fails the read even though the vector beside it is fine.
INSTANTIATE_TEST_SUITE_P(
    Rows, VectorRowTable,
    ::testing::Values(
        VectorRowCase{"integers_and_floats",
                      "[0.5,1,-2,1e2]",
                      "{}",
                      "'s'",
                      true,
                      {0.5f, 1.0f, -2.0f, 100.0f}},
        VectorRowCase{"empty_array", "[]", "{\"a b\":4294967295}", "'s'", true, {}},
        VectorRowCase{"empty_text", "", "{}", "'s'", false, {}},
        VectorRowCase{"null_element", "[0.5,null]", "{}", "'s'", false, {}},
        VectorRowCase{"not_an_array", "{\"0\":1}", "{}", "'s'", false, {}},
        VectorRowCase{"null_session", "[0.5]", "{}", "NULL", false, {}},
        VectorRowCase{"negative_count", "[0.5]", "{\"a b\":-1}", "'s'", false, {}},
        VectorRowCase{"fractional_count", "[0.5]", "{\"a b\":1.5}", "'s'", false, {}},
        VectorRowCase{"count_beyond_32_bits", "[0.5]", "{\"a b\":4294967296}", "'s'", false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

class SerpTest : public CrawlDbTest {
 protected:
  // Takes the 13 values as SQL text, in exactly the order of the column list below. Columns not
  // listed there, such as the og_ and twitter_ ones, keep their defaults.
  void add_row(const std::string& values) {
    RawDb(path()).exec(
        "INSERT INTO serp_analysis (session_id, url, title, title_length, title_pixel_width, "
        "title_truncated, meta_description, description_length, description_pixel_width, "
        "description_truncated, issues, search_engine, timestamp) VALUES (" +
        values + ")");
  }
};

TEST_F(SerpTest, RowsOfTheSessionInIdOrder) {
  const CrawlDatabase db = open();
  add_row(
      "'s1', 'https://a/', 'Title', 5, 40.5, 2, NULL, 0, 0, 0, "
      "'[\"TitleMissing\",\"OgTagsMissing\"]', 'google', 't1'");
  // A row of another session lies between the two of "s1", so the filter is tested along with the
  // order.
  add_row("'s2', 'https://other/', NULL, 0, 0, 0, NULL, 0, 0, 0, '[]', NULL, 't2'");
  add_row("'s1', 'https://b/', NULL, 0, 3, 0, 'D', 9, 12.25, 1, '[]', NULL, 't3'");
  auto rows = get_serp_results(db, "s1");
  ASSERT_TRUE(rows) << rows.error().message();
  ASSERT_EQ(rows->size(), 2u);
  const SerpAnalysisResult& first = (*rows)[0];
  EXPECT_EQ(first.url, "https://a/");
  EXPECT_EQ(first.title, "Title");
  EXPECT_EQ(first.title_length, 5);
  EXPECT_EQ(first.title_pixel_width, 40.5f);
  // The stored value is 2, not 1: a nonzero integer counts as true.
  EXPECT_TRUE(first.title_truncated);
  EXPECT_EQ(first.issues,
            (std::vector<SerpIssue>{SerpIssue::kTitleMissing, SerpIssue::kOgTagsMissing}));
  EXPECT_EQ(first.timestamp, "t1");
  const SerpAnalysisResult& second = (*rows)[1];
  EXPECT_EQ(second.meta_description, "D");
  // Stored as the integer 3, yet read as a float. The widths used here, 40.5, 12.25 and 3, are
  // exact in binary, so plain equality is enough.
  EXPECT_EQ(second.title_pixel_width, 3.0f);
  EXPECT_EQ(second.description_pixel_width, 12.25f);
  EXPECT_TRUE(second.description_truncated);
}

// Unreadable issues do not fail the read, unlike bad JSON in a page vector: the row is kept with
// an empty issue list and a warning goes to stderr. This covers text that is not JSON as well as
// valid JSON naming an unknown issue.
TEST_F(SerpTest, MalformedIssuesReadAsNoneWithAWarning) {
  const CrawlDatabase db = open();
  add_row("'s1', 'https://a/', NULL, 0, 0, 0, NULL, 0, 0, 0, 'not json', NULL, 't'");
  add_row("'s1', 'https://b/', NULL, 0, 0, 0, NULL, 0, 0, 0, '[\"Unknown\"]', NULL, 't'");
  ::testing::internal::CaptureStderr();
  auto rows = get_serp_results(db, "s1");
  const std::string warnings = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(rows) << rows.error().message();
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_TRUE((*rows)[0].issues.empty());
  EXPECT_TRUE((*rows)[1].issues.empty());
  EXPECT_NE(warnings.find("Warning: failed to deserialize SERP issues JSON from database: "),
            std::string::npos);
  // The warning repeats the stored text, so each of the two bad rows can be recognized by its own
  // message.
  EXPECT_NE(warnings.find(". Raw value: not json\n"), std::string::npos) << warnings;
  EXPECT_NE(warnings.find(". Raw value: [\"Unknown\"]\n"), std::string::npos) << warnings;
}

// A NULL is a wrong column type, not malformed JSON, so it fails the read instead of giving an
// empty list. The first row has NULL as its issues, the second as its title_length, while NULL as
// the title is allowed in both.
TEST_F(SerpTest, NullInANonOptionalColumnFailsTheRead) {
  const CrawlDatabase db = open();
  for (const char* row : {"'s1', 'u', NULL, 0, 0, 0, NULL, 0, 0, 0, NULL, NULL, 't'",
                          "'s1', 'u', NULL, NULL, 0, 0, NULL, 0, 0, 0, '[]', NULL, 't'"}) {
    // The table is emptied on each pass; otherwise the row from the first pass would still be
    // there and make the second read fail whatever its own row held.
    RawDb(path()).exec("DELETE FROM serp_analysis");
    add_row(row);
    auto rows = get_serp_results(db, "s1");
    ASSERT_FALSE(rows) << row;
    EXPECT_EQ(rows.error().kind(), DbError::Kind::kColumnType);
  }
}

}  // namespace
}  // namespace tarvelin::storage
