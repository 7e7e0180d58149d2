// A session's pages as the writers pass over them. Stored pages are read one at a time from the
// crawl database, so a writer holds a single page's row and outputs however large the session
// is, and may pass over them more than once (a summary line before the pages). Pages already in
// memory serve the same writers.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "quarnel/output/output_status.h"
#include "quarnel/output/page_with_outputs.h"
#include "quarnel/storage/database.h"
#include "quarnel/storage/database_error.h"
#include "quarnel/storage/statements_export.h"

namespace tarvelin::output {

class SessionPages {
 public:
  using Visit = std::function<OutputStatus(const PageWithOutputs&)>;
  using VisitRow = std::function<OutputStatus(const storage::PageRecord&)>;

  // Pages held by the caller, who keeps them alive while the writer runs.
  SessionPages(const std::vector<PageWithOutputs>& pages) : memory_(pages) {}  // NOLINT

  // The session's pages in crawl-time order, read from `database` (kept alive by the caller)
  // when visited, each with the columns and outputs `columns` asks for.
  static storage::DbResult<SessionPages> stored(const storage::CrawlDatabase& database,
                                                std::string_view session_id,
                                                storage::ExportColumns columns);

  std::size_t size() const noexcept { return database_ ? page_ids_.size() : memory_.size(); }
  bool empty() const noexcept { return size() == 0; }

  // Calls `visit` on each page in order and stops at the first failure, its own or that of
  // reading the next page, which it returns. A page deleted since the session was listed is
  // passed over.
  OutputStatus for_each(const Visit& visit) const;
  // The same over the page rows alone, without their outputs, HTML or links.
  OutputStatus for_each_row(const VisitRow& visit) const;

  // Whether a row is a page and not a site finding: a crawl that reached no page may still
  // have stored its findings on the site, which alone make no report. Stops at the first page.
  storage::DbResult<bool> holds_page() const;

 private:
  SessionPages(const storage::CrawlDatabase& database, std::vector<std::int64_t> page_ids,
               storage::ExportColumns columns)
      : database_(&database), page_ids_(std::move(page_ids)), columns_(columns) {}

  std::span<const PageWithOutputs> memory_;
  const storage::CrawlDatabase* database_ = nullptr;
  std::vector<std::int64_t> page_ids_;
  storage::ExportColumns columns_;
};

}  // namespace tarvelin::output
