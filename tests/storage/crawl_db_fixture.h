// Shared by the crawl database tests: a plain SQLite connection for building fixture files and
// inspecting what the library wrote, and a fixture with a fresh database file.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <optional>
#include <string>
#include <vector>

#include "quarnel/storage/crawl_metadata_record.h"
#include "quarnel/storage/database.h"
#include "quarnel/storage/page_record.h"
#include "quarnel/storage/statements_pages.h"
#include "quarnel/storage/statements_sessions.h"
#include "support/temp_dir.h"

namespace tarvelin::storage {

// A connection of its own, as another program would hold one.
class RawDb {
 public:
  explicit RawDb(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
      ADD_FAILURE() << "cannot open " << path << ": " << sqlite3_errmsg(db_);
    }
    sqlite3_busy_timeout(db_, 5000);
  }
  ~RawDb() { sqlite3_close_v2(db_); }
  RawDb(const RawDb&) = delete;
  RawDb& operator=(const RawDb&) = delete;

  // Runs statements that must succeed.
  void exec(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << (error != nullptr ? error : "?");
    }
    sqlite3_free(error);
  }

  // Every row, every column as text (nullopt for NULL).
  std::vector<std::vector<std::optional<std::string>>> rows(const std::string& sql) {
    std::vector<std::vector<std::optional<std::string>>> result;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
      return result;
    }
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      std::vector<std::optional<std::string>> row;
      for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
        row.push_back(text != nullptr ? std::optional<std::string>(
                                            std::string(text, sqlite3_column_bytes(stmt, i)))
                                      : std::nullopt);
      }
      result.push_back(std::move(row));
    }
    sqlite3_finalize(stmt);
    return result;
  }

  // The first column of the first row ("<none>" without a row, "<null>" for NULL).
  std::string scalar(const std::string& sql) {
    const auto result = rows(sql);
    if (result.empty() || result[0].empty()) return "<none>";
    return result[0][0].value_or("<null>");
  }

  long long count(const std::string& table) {
    return std::stoll(scalar("SELECT count(*) FROM " + table));
  }

  sqlite3* get() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

class CrawlDbTest : public ::testing::Test {
 protected:
  std::string path() const { return dir_.file("crawl.db").string(); }

  CrawlDatabase open() {
    auto database = open_crawl_database(path());
    if (!database) {
      ADD_FAILURE() << "open failed: " << database.error().message();
      std::abort();
    }
    return std::move(database).value();
  }

  // A session row with a chosen start time, so tests control the listing order.
  static void add_session(const CrawlDatabase& db, const std::string& session_id,
                          const std::string& start_time = "2024-01-01T00:00:00+00:00") {
    auto record = CrawlMetadataRecord::create(session_id, "https://example.com/", "26.11.18",
                                              R"({"max_pages":10})");
    record.start_time = start_time;
    auto id = insert_crawl_metadata(db, record);
    ASSERT_TRUE(id) << id.error().message();
  }

  static PageRecord page(const std::string& url, const std::string& timestamp = "") {
    auto record = PageRecord::create(url, "<html></html>", {}, {{"content-type", "text/html"}}, 200,
                                     "{}", "26.11.18", std::nullopt, std::nullopt, std::nullopt);
    if (!timestamp.empty()) record.crawl_timestamp = timestamp;
    return record;
  }

  static std::int64_t add_page(const CrawlDatabase& db, const std::string& session_id,
                               const std::string& url, const std::string& timestamp = "") {
    auto id = insert_page(db, page(url, timestamp), session_id);
    if (!id) {
      ADD_FAILURE() << "insert_page failed: " << id.error().message();
      return -1;
    }
    return *id;
  }

  testing::TempDir dir_;
};

}  // namespace tarvelin::storage
