#include "quarnel/storage/statements_export.h"

#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "base/utf8.h"
#include "quarnel/storage/statements_protocol.h"

namespace tarvelin::storage {
namespace {

// One output row without its text: which row, its name and date, and whether the text can be
// read as stored text at all.
struct OutputHead {
  std::int64_t id = 0;
  std::int64_t page_id = 0;
  std::string analyzer_name;
  std::string created_at;
  bool is_text = false;

  static DbResult<OutputHead> from_row(const SqliteRow& row) {
    OutputHead head;
    std::string type;
    RowFields fields(row);
    fields.read(0, head.id)
        .read(1, head.page_id)
        .read(2, head.analyzer_name)
        .read(3, type)
        .read(4, head.created_at);
    if (!fields.ok()) return fields.error();
    head.is_text = type == "text";
    return head;
  }
};

struct BlobCloser {
  void operator()(sqlite3_blob* blob) const noexcept { sqlite3_blob_close(blob); }
};

// The stored text of output `id` read through SQLite's incremental reader, straight into the
// string that keeps it; none when it is not valid UTF-8.
DbResult<std::optional<std::string>> read_text(const LockedConnection& connection,
                                               std::int64_t id) {
  sqlite3_blob* opened = nullptr;
  const int code = sqlite3_blob_open(connection.get(), "main", "analyzer_outputs", "output_data",
                                     id, 0, &opened);
  std::unique_ptr<sqlite3_blob, BlobCloser> blob(opened);
  if (code != SQLITE_OK) return sqlite_error(connection.get(), code);
  std::string text(static_cast<std::size_t>(sqlite3_blob_bytes(blob.get())), '\0');
  if (!text.empty()) {
    const int read = sqlite3_blob_read(blob.get(), text.data(), static_cast<int>(text.size()), 0);
    if (read != SQLITE_OK) return sqlite_error(connection.get(), read);
  }
  if (!base::is_valid_utf8(text)) return std::optional<std::string>();
  return std::optional<std::string>(std::move(text));
}

// The statements below run once or twice for every page of an export, so each is compiled
// once for the connection and reused.

// The rows of a reused statement, each read by Record::from_row.
template <typename Record, typename... Values>
DbResult<std::vector<Record>> select_reused(const LockedConnection& connection,
                                            std::string_view sql, const Values&... values) {
  auto statement = connection.reused(sql);
  if (!statement) return std::move(statement).error();
  if (auto bound = (*statement)->bind_all(values...); !bound) return std::move(bound).error();
  std::vector<Record> records;
  for (;;) {
    auto stepped = (*statement)->step();
    if (!stepped) return std::move(stepped).error();
    if (!*stepped) return records;
    auto record = Record::from_row((*statement)->row());
    if (!record) return std::move(record).error();
    records.push_back(std::move(record).value());
  }
}

DbStatus run_reused(const LockedConnection& connection, std::string_view sql) {
  auto statement = connection.reused(sql);
  if (!statement) return std::move(statement).error();
  return (*statement)->run();
}

}  // namespace

DbResult<std::optional<PageRecord>> get_export_page(const CrawlDatabase& database,
                                                    std::int64_t page_id, ExportColumns columns) {
  std::string sql = "SELECT id, url, ";
  sql += columns.html ? "html_content" : "''";
  sql += ", '', '', status_code, crawl_timestamp, crawl_config, app_version, redirected_to, ";
  sql += columns.outgoing_links ? "outgoing_links" : "NULL";
  sql += ", segment_name FROM pages WHERE id = ?1";
  const LockedConnection connection = database.lock();
  auto rows = select_reused<PageRecord>(connection, sql, page_id);
  if (!rows) return std::move(rows).error();
  if (rows->empty()) return std::optional<PageRecord>();
  return std::optional<PageRecord>(std::move(rows->front()));
}

DbResult<std::vector<AnalyzerOutputRecord>> get_export_outputs(
    const CrawlDatabase& database, std::int64_t page_id, std::span<const std::string_view> names) {
  const LockedConnection connection = database.lock();
  // One read transaction, so the names listed and the texts read come from one state of the
  // file even while a crawl writes to it.
  if (auto begun = run_reused(connection, "BEGIN"); !begun) return std::move(begun).error();
  struct EndRead {
    const LockedConnection& connection;
    ~EndRead() { static_cast<void>(run_reused(connection, "COMMIT")); }
  } end_read{connection};

  auto heads = select_reused<OutputHead>(
      connection,
      "SELECT id, page_id, analyzer_name, typeof(output_data), created_at\n"
      "             FROM analyzer_outputs WHERE page_id = ?1 ORDER BY analyzer_name ",
      page_id);
  if (!heads) return std::move(heads).error();
  std::vector<AnalyzerOutputRecord> outputs;
  outputs.reserve(heads->size());
  for (OutputHead& head : *heads) {
    if (!names.empty() &&
        std::find(names.begin(), names.end(), head.analyzer_name) == names.end()) {
      continue;
    }
    std::optional<std::string> text;
    if (head.is_text) {
      auto read = read_text(connection, head.id);
      if (!read) return std::move(read).error();
      text = std::move(*read);
    }
    if (!text) {
      // A text that is not valid UTF-8, or no text at all: the full reader of the row gives
      // the error that names the column.
      auto record = select_one<AnalyzerOutputRecord>(
          connection,
          "SELECT id, page_id, analyzer_name, output_data, created_at FROM analyzer_outputs "
          "WHERE id = ?1",
          head.id);
      if (!record) return std::move(record).error();
      if (!*record) continue;
      outputs.push_back(std::move(**record));
      continue;
    }
    AnalyzerOutputRecord& output = outputs.emplace_back();
    output.id = head.id;
    output.page_id = head.page_id;
    output.analyzer_name = std::move(head.analyzer_name);
    output.output_data = std::move(*text);
    output.created_at = std::move(head.created_at);
  }
  return outputs;
}

}  // namespace tarvelin::storage
