// A crawl database written with plain SQL, as a crawl would have left it: two sessions of
// several pages (issues of every severity, an internal redirect, broken and external links,
// field data, an output that is not JSON), and a session of search-snippet rows.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "quarnel/storage/database.h"
#include "support/temp_dir.h"

namespace tarvelin::output {

// Opens a connection of its own, runs the whole text in one sqlite3_exec call, which may hold
// several statements, and closes the connection again. It creates no tables by itself, so the
// schema must already be in the file. The return type has to stay void, because ASSERT_EQ leaves
// the function with a plain return.
inline void run_sql(const std::string& db_path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(db_path.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  // EXPECT rather than ASSERT, so that the message is still freed and the connection closed after
  // a failed statement. SQLite leaves the pointer null on success, which sqlite3_free accepts.
  EXPECT_EQ(rc, SQLITE_OK) << (error != nullptr ? error : "?");
  sqlite3_free(error);
  sqlite3_close(db);
}

// The analysis of the start page: fields stored in the order the analysis writes them, not in
// byte order, with n-grams, links and four issues of four severities.
inline constexpr const char* kHomeAnalysis =
    R"json({"url":"https://example.com:8443/","title":"Home, sweet \"home\"","description":"Café & more","author":null,"total_word_count":120,"web_vitals_score":87.50,"ttfb_millis":42,"headings":{"h1":["Welcome"],"h2":[]},"internal_links":["https://example.com:8443/missing","https://example.com:8443/gone/","https://example.com:8443/moved"],"external_links":["https://other.org/"],"images":["https://example.com:8443/a.png"],"ngrams_1":{"welcome":3},"ngrams_2":{"welcome home":1},"ngrams_3":{},"link_analysis":[{"url":"https://example.com:8443/missing","anchor_text":"Missing, \"really\"","is_internal":true,"is_file":false},{"url":"https://example.com:8443/gone/","anchor_text":"Gone","is_internal":true,"is_file":false},{"url":"https://example.com:8443/moved","anchor_text":"Moved","is_internal":true,"is_file":false},{"url":"https://other.org/","anchor_text":"Other","is_internal":false,"is_file":false},{"url":"https://example.com:8443/missing","anchor_text":"no is_file","is_internal":true}],"warnings":[{"message":"Console errors","key":"js.console_error","link":"","severity":"low"},{"message":"Thin content","key":"content.thin","link":"","severity":"medium"},{"message":"Title too long","key":"meta.title_long","link":"","severity":"high"},{"message":"Mixed content","key":"security.mixed_content","link":"","severity":"critical"}]})json";

// The same four issues as the warnings array inside kHomeAnalysis, stored a second time for page
// 10 as an output of its own. An edit to one of the two leaves the page with differing lists.
inline constexpr const char* kHomeWarnings =
    R"json([{"message":"Console errors","key":"js.console_error","link":"","severity":"low"},{"message":"Thin content","key":"content.thin","link":"","severity":"medium"},{"message":"Title too long","key":"meta.title_long","link":"","severity":"high"},{"message":"Mixed content","key":"security.mixed_content","link":"","severity":"critical"}])json";

// Mixes number spellings on purpose-sensitive ground: 2100.0 beside the integer 180, and a null
// for a measure without a value, so an export that reformats numbers or drops nulls shows up.
inline constexpr const char* kHomeFieldVitals =
    R"json({"key":"https://example.com:8443/","scope":"page","form_factor":"PHONE","lcp_ms":2100.0,"inp_ms":180,"cls":0.05,"fcp_ms":null,"ttfb_ms":800,"period_first":"2024-04-01","period_last":"2024-04-28"})json";

// Gaps a reader of stored analyses must cope with: null description and score, no h2 list, a
// warning without severity, and one without key whose severity is capitalised.
inline constexpr const char* kMissingAnalysis =
    R"json({"title":"Not found","description":null,"total_word_count":3,"web_vitals_score":null,"ttfb_millis":7,"headings":{"h1":[]},"internal_links":[],"external_links":[],"images":[],"link_analysis":[],"warnings":[{"message":"Broken","key":"content.thin","link":""},{"message":"No key","link":"","severity":"Medium"}]})json";

// In the raw string the \n stays a JSON escape, so the title gains its line break when the JSON is
// parsed. With the ampersand and angle brackets it exercises CSV quoting and markup escaping. The
// link to the site root lacks the final slash that the stored start page has.
inline constexpr const char* kMovedAnalysis =
    R"json({"title":"Two\nlines & <tags>","description":"x","total_word_count":5,"web_vitals_score":87.0,"ttfb_millis":1.25,"headings":{"h1":["A","B"]},"internal_links":["https://example.com:8443"],"external_links":[],"images":[],"link_analysis":[{"url":"https://example.com:8443","anchor_text":"home","is_internal":true,"is_file":false}],"warnings":[{"message":"Title too long","key":"meta.title_long","link":""}]})json";

// Gives each test its own folder and crawl database. The storage code creates the schema and plain
// SQL fills it, so a derived test can add rows with run_sql.
class OutputFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    db_path_ = dir_.file("crawl.db").string();
    {
      // The inner block ends the life of this handle before run_sql opens its own connection to
      // the same file.
      auto database = storage::open_crawl_database(db_path_);
      ASSERT_TRUE(database) << database.error().message();
    }
    run_sql(db_path_, fixture_sql());
  }

  static std::string quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
      // SQL escapes a single quote by doubling it: it's becomes 'it''s'. Double quotes and
      // backslashes have no special meaning inside a SQLite string, so JSON passes through
      // unchanged.
      if (c == '\'') out += '\'';
      out += c;
    }
    return out + "'";
  }

  // Page 1 belongs to session old, pages 10 to 14 to s1. The start page links to /gone/ while page
  // 12 is stored as /gone, so matching the two has to allow for the final slash. Pages 12 and 13
  // get no analyzer outputs.
  static std::string fixture_sql() {
    std::string sql = R"sql(
INSERT INTO crawl_metadata (crawl_session_id, start_url, start_time, end_time, total_pages,
  app_version, crawl_config) VALUES
 ('old', 'https://old.example/', '2024-01-01T00:00:00+00:00', NULL, 1, '26.11.18', '{}'),
 ('s1', 'https://example.com:8443/', '2024-05-01T10:00:00+00:00', '2024-05-01T10:05:00+00:00', 4,
  '26.11.18', '{"concurrent_requests":4}');
INSERT INTO pages (id, url, html_content, request_headers, response_headers, status_code,
  crawl_timestamp, crawl_config, app_version, crawl_session_id, redirected_to) VALUES
 (1, 'https://old.example/', '<html></html>', '{}', '{}', 200, '2024-01-01T00:00:01+00:00', '{}',
  '26.11.18', 'old', NULL),
 (10, 'https://example.com:8443/', '<html>home</html>', '{}', '{}', 200,
  '2024-05-01T10:00:01+00:00', '{}', '26.11.18', 's1', NULL),
 (11, 'https://example.com:8443/missing', '', '{}', '{}', 404, '2024-05-01T10:00:02+00:00', '{}',
  '26.11.18', 's1', NULL),
 (12, 'https://example.com:8443/gone', '', '{}', '{}', 410, '2024-05-01T10:00:03+00:00', '{}',
  '26.11.18', 's1', NULL),
 (13, 'https://example.com:8443/moved?a=1&b=2', '', '{}', '{}', 301, '2024-05-01T10:00:04+00:00',
  '{}', '26.11.18', 's1', 'https://example.com:8443/'),
 (14, 'https://example.com:8443/moved', '', '{}', '{}', 301, '2024-05-01T10:00:05+00:00', '{}',
  '26.11.18', 's1', 'https://example.com:8443/');
)sql";
    // One INSERT built from several rows: each ends in a comma except the last, which ends the
    // statement. The page_id values are the ids given to the pages above.
    sql += "INSERT INTO analyzer_outputs (page_id, analyzer_name, output_data, created_at) VALUES ";
    sql += "(1, 'complete_analysis', '{\"title\":\"Old\"}', 'x'),";
    sql += "(10, 'complete_analysis', " + quote(kHomeAnalysis) + ", 'x'),";
    sql += "(10, 'warnings', " + quote(kHomeWarnings) + ", 'x'),";
    sql += "(10, 'field_vitals', " + quote(kHomeFieldVitals) + ", 'x'),";
    sql += "(11, 'complete_analysis', " + quote(kMissingAnalysis) + ", 'x'),";
    sql += "(14, 'complete_analysis', " + quote(kMovedAnalysis) + ", 'x'),";
    // The analyzer name holds a double quote and a less-than sign, and the data is not JSON and
    // contains ]]>, the sequence that ends an XML CDATA section.
    sql += "(14, 'b\"<ad', 'not json ]]> <x/>', 'x'),";
    // Valid JSON with uneven entries: two objects with a key alone, then a bare number.
    sql += "(14, 'warnings', '[{\"key\":\"meta.title_long\"},{\"key\":\"a\"},7]', 'x');";
    // Session serp1 exists in this table alone, with no crawl_metadata row and no pages. The comma
    // in its URL needs quoting in CSV.
    sql += R"sql(
INSERT INTO serp_analysis (session_id, url, title, title_length, title_pixel_width,
  title_truncated, meta_description, description_length, description_pixel_width,
  description_truncated, og_title, og_description, twitter_title, twitter_description, issues,
  search_engine, timestamp) VALUES
 ('serp1', 'https://s.example/a,b', 'A title', 7, 61.1, 0, NULL, 0, 0, 0, NULL, NULL, NULL, NULL,
  '["DescriptionMissing","OgTagsMissing"]', 'google', '2024-06-01T00:00:00+00:00');
)sql";
    return sql;
  }

  std::string db_path_;
  testing::TempDir dir_;
};

// Compares `actual` with the golden file `name`; TARVELIN_UPDATE_GOLDEN=1 rewrites it instead.
inline void expect_golden(const std::string& name, const std::string& actual) {
  const std::filesystem::path golden =
      std::filesystem::path(TARVELIN_TEST_DATA_DIR) / "golden" / name;
  // Any value switches to rewriting, even 0 or an empty one, since the test is just whether the
  // variable is set.
  if (std::getenv("TARVELIN_UPDATE_GOLDEN") != nullptr) {
    std::filesystem::create_directories(golden.parent_path());
    FILE* file = std::fopen(golden.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(actual.data(), 1, actual.size(), file);
    std::fclose(file);
    // Returns without comparing, so a rewriting run says nothing about whether the output was
    // right.
    return;
  }
  EXPECT_EQ(actual, testing::TempDir::read(golden)) << "golden file " << name;
}

}  // namespace tarvelin::output
