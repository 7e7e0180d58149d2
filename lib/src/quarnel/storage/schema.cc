/*
 * Brings a database file up to the current schema by running one fixed list of steps in order. The
 * create functions supply the table statements, init_schema lines them up with index statements
 * and Migration entries, and run_step sends each to execute or to ensure_columns. Position in the
 * list matters: a table comes before its migration, and both come before its indexes. All steps
 * run under one lock, and the first error is returned at once.
 */
#include "quarnel/storage/schema.h"

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "quarnel/storage/migration.h"
#include "quarnel/storage/sqlite_handle.h"

namespace tarvelin::storage {
namespace {

// The statement text as the schema stores it: one definition per line, indented 16 blanks,
// the closing parenthesis on its own line after 12 blanks.
std::string create_table(std::string_view table, std::initializer_list<std::string_view> lines) {
  // An existing table is left as it stands, even when it has fewer columns than listed here. That
  // is why a changed definition also needs a migration entry to reach older files.
  std::string text = "CREATE TABLE IF NOT EXISTS ";
  text += table;
  text += " (\n";
  bool first = true;
  for (std::string_view line : lines) {
    // The separator goes in front of each line but the first, so none trails the last definition,
    // which SQLite would reject as a syntax error.
    if (!first) text += ",\n";
    first = false;
    text.append(16, ' ');
    text += line;
  }
  text += "\n";
  text.append(12, ' ');
  text += ")";
  return text;
}

// The text is built on the first call and lives until the process ends. The steps in init_schema
// hold only a string_view of it, which would dangle if this returned a temporary string. The other
// create functions work the same way.
const std::string& create_crawl_metadata() {
  // crawl_session_id must stay UNIQUE: pages refers to it by foreign key, and SQLite requires the
  // referenced column to be a primary key or unique.
  static const std::string text = create_table(
      "crawl_metadata",
      {"id INTEGER PRIMARY KEY AUTOINCREMENT", "crawl_session_id TEXT NOT NULL UNIQUE",
       "start_url TEXT NOT NULL", "start_time TEXT NOT NULL", "end_time TEXT",
       "total_pages INTEGER DEFAULT 0", "app_version TEXT NOT NULL", "crawl_config TEXT NOT NULL"});
  return text;
}

const std::string& create_pages() {
  // crawl_session_id may be null, and a null is not checked against crawl_metadata. A file that
  // gained the column by migration has it as plain TEXT without the foreign key, so code cannot
  // count on the constraint in every file.
  static const std::string text = create_table(
      "pages",
      {"id INTEGER PRIMARY KEY AUTOINCREMENT", "url TEXT NOT NULL", "html_content TEXT NOT NULL",
       "request_headers TEXT NOT NULL", "response_headers TEXT NOT NULL",
       "status_code INTEGER NOT NULL", "crawl_timestamp TEXT NOT NULL",
       "crawl_config TEXT NOT NULL", "app_version TEXT NOT NULL", "crawl_session_id TEXT",
       "redirected_to TEXT", "outgoing_links TEXT", "segment_name TEXT",
       "FOREIGN KEY (crawl_session_id) REFERENCES crawl_metadata(crawl_session_id)"});
  return text;
}

const std::string& create_analyzer_outputs() {
  static const std::string text = create_table(
      "analyzer_outputs",
      {"id INTEGER PRIMARY KEY AUTOINCREMENT", "page_id INTEGER NOT NULL",
       "analyzer_name TEXT NOT NULL", "output_data TEXT NOT NULL", "created_at TEXT NOT NULL",
       "FOREIGN KEY (page_id) REFERENCES pages(id) ON DELETE CASCADE"});
  return text;
}

const std::string& create_page_vectors() {
  // url is unique by itself, not per session, so the table holds at most one vector row for a URL
  // however many sessions crawl it.
  static const std::string text = create_table(
      "page_vectors",
      {"id INTEGER PRIMARY KEY AUTOINCREMENT", "url TEXT NOT NULL UNIQUE", "title TEXT NOT NULL",
       "vector TEXT NOT NULL", "word_count INTEGER NOT NULL", "crawl_session_id TEXT",
       "ngrams_2 TEXT NOT NULL", "ngrams_3 TEXT NOT NULL", "created_at TEXT NOT NULL"});
  return text;
}

const std::string& create_segments() {
  // The session here is plain text with no foreign key, so a segment row can name a session that
  // crawl_metadata does not hold.
  static const std::string text = create_table(
      "segments", {"id INTEGER PRIMARY KEY AUTOINCREMENT", "name TEXT NOT NULL",
                   "rule TEXT NOT NULL", "crawl_session_id TEXT", "created_at TEXT NOT NULL"});
  return text;
}

const std::string& create_serp_analysis() {
  // The columns after id are the same seventeen as in kSerpAnalysisMigrationColumns; a new one
  // belongs in both lists. The truncated flags are INTEGER because SQLite has no boolean storage
  // class.
  static const std::string text = create_table(
      "serp_analysis",
      {"id INTEGER PRIMARY KEY AUTOINCREMENT", "session_id TEXT NOT NULL", "url TEXT NOT NULL",
       "title TEXT", "title_length INTEGER", "title_pixel_width REAL", "title_truncated INTEGER",
       "meta_description TEXT", "description_length INTEGER", "description_pixel_width REAL",
       "description_truncated INTEGER", "og_title TEXT", "og_description TEXT",
       "twitter_title TEXT", "twitter_description TEXT", "issues TEXT", "search_engine TEXT",
       "timestamp TEXT NOT NULL"});
  return text;
}

const std::string& create_jobs() {
  // The CHECK makes SQLite refuse any state but these three. This table has no migration step, so
  // a new column or state written here would not reach a file that already has the table.
  static const std::string text =
      create_table("jobs", {"job_id TEXT PRIMARY KEY", "start_url TEXT NOT NULL",
                            "state TEXT NOT NULL CHECK (state IN ('running','finished','failed'))",
                            "session_id TEXT", "error TEXT", "started_at TEXT NOT NULL",
                            "heartbeat_at TEXT NOT NULL", "finished_at TEXT"});
  return text;
}

// One step of the schema sequence: a statement, or a migration of one table.
struct Migration {
  // Both members are views and own nothing. They point at a string literal and at the constexpr
  // column lists, which outlive the steps.
  std::string_view table;
  std::span<const ColumnSpec> columns;
};
using SchemaStep = std::variant<std::string_view, Migration>;

DbStatus run_step(const LockedConnection& connection, const SchemaStep& step) {
  // get_if yields null when the step holds a statement, so the std::get below it cannot throw.
  if (const auto* migration = std::get_if<Migration>(&step)) {
    return ensure_columns(connection, migration->table, migration->columns);
  }
  return execute(connection.get(), std::get<std::string_view>(step));
}

}  // namespace

DbStatus init_schema(const CrawlDatabase& database) {
  // Every index comes after the migration of its table, so an index on a migrated column
  // finds the column present.
  const SchemaStep steps[] = {
      create_crawl_metadata(),
      create_pages(),
      Migration{"pages", kPagesMigrationColumns},
      create_analyzer_outputs(),
      "CREATE INDEX IF NOT EXISTS idx_pages_url ON pages(url)",
      "CREATE INDEX IF NOT EXISTS idx_pages_session ON pages(crawl_session_id)",
      "CREATE INDEX IF NOT EXISTS idx_analyzer_outputs_page_id ON analyzer_outputs(page_id)",
      "CREATE INDEX IF NOT EXISTS idx_analyzer_outputs_name ON analyzer_outputs(analyzer_name)",
      create_page_vectors(),
      Migration{"page_vectors", kPageVectorsMigrationColumns},
      "CREATE INDEX IF NOT EXISTS idx_page_vectors_url ON page_vectors(url)",
      create_segments(),
      Migration{"segments", kSegmentsMigrationColumns},
      "CREATE INDEX IF NOT EXISTS idx_segments_crawl_session_id ON segments(crawl_session_id)",
      create_serp_analysis(),
      Migration{"serp_analysis", kSerpAnalysisMigrationColumns},
      create_jobs(),
      "CREATE INDEX IF NOT EXISTS idx_jobs_state ON jobs(state)",
      "CREATE INDEX IF NOT EXISTS idx_serp_session ON serp_analysis(session_id)",
      "CREATE INDEX IF NOT EXISTS idx_serp_url ON serp_analysis(url)",
  };
  // Taken once and held to the end of the loop, then passed down to each step, so no other user of
  // this lock gets in between a table's creation and its migration.
  const LockedConnection connection = database.lock();
  for (const SchemaStep& step : steps) {
    if (auto done = run_step(connection, step); !done) return done;
  }
  return {};
}

}  // namespace tarvelin::storage
