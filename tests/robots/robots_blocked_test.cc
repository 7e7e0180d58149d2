/*
 * Checks what is stored for a page that robots.txt keeps from being crawled. The tests hand the
 * function the shared database and session slots, which start empty, and then read the result back
 * through the storage queries. Without a session nothing is stored; with one, the page gets a row
 * of its own and one analyzer output that holds the issue.
 */
#include "quarnel/crawler/robots_blocked.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "quarnel/storage/crawl_metadata_record.h"
#include "quarnel/storage/statements_pages.h"
#include "quarnel/storage/statements_sessions.h"
#include "support/temp_dir.h"

namespace tarvelin::crawler {
namespace {

constexpr std::string_view kConfig = R"({"concurrent_requests":2,"disable_external_links":false})";
constexpr std::string_view kPage = "https://example.com/private";

TEST(RecordRobotsBlockedTest, WithoutSessionStoresNothing) {
  SessionSlots slots;
  // Both slots are still empty, so the call must return quietly and must not put a database in the
  // slot itself.
  record_robots_blocked(kPage, *slots.database, *slots.session_id, kConfig, std::nullopt);
  EXPECT_FALSE(slots.database->get());
}

TEST(RecordRobotsBlockedTest, StoresRowAndIssue) {
  testing::TempDir dir;
  auto opened = storage::open_crawl_database(dir.file("crawl.db").string());
  ASSERT_TRUE(opened) << opened.error().message();
  const storage::CrawlDatabase db = *opened;
  // The session is stored first because the call is given no version, yet the page row is expected
  // to carry the session's "26.11.18".
  ASSERT_TRUE(storage::insert_crawl_metadata(
      db, storage::CrawlMetadataRecord::create("s1", "https://example.com/", "26.11.18", "{}")));
  SessionSlots slots;
  slots.database->put(db);
  slots.session_id->put("s1");

  record_robots_blocked(kPage, *slots.database, *slots.session_id, kConfig, "private");

  const auto page = storage::get_page_by_url(db, kPage, "s1");
  ASSERT_TRUE(page && page->has_value());
  const auto& row = **page;
  // Status 0 and an empty body stand for a page that was never requested.
  EXPECT_EQ(row.status_code, 0);
  EXPECT_EQ(row.html_content, "");
  EXPECT_EQ(row.crawl_config, kConfig);
  EXPECT_EQ(row.segment_name, "private");
  EXPECT_EQ(row.app_version, "26.11.18");
  const auto outputs = storage::get_analyzer_outputs(db, *row.id);
  ASSERT_TRUE(outputs);
  ASSERT_EQ(outputs->size(), 1u);
  EXPECT_EQ(outputs->front().analyzer_name, "warnings");
  const auto issues = nlohmann::json::parse(outputs->front().output_data);
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0]["key"], "crawl.blocked_by_robots_txt");
  EXPECT_EQ(issues[0]["message"],
            "Not crawled: blocked by robots.txt (https://example.com/private)");
}

}  // namespace
}  // namespace tarvelin::crawler
