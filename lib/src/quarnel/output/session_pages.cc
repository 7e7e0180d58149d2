/*
 * Walks a session's pages from one of two sources, chosen by whether database_ is null: entries
 * the caller holds, or page ids listed once with each row fetched when its turn comes. Both
 * sources drive the same callbacks, and the first failure ends a walk. Since only the ids are
 * kept, a second walk reads the rows again.
 */
#include "quarnel/output/session_pages.h"

#include <string>
#include <utility>

#include "quarnel/storage/site_findings.h"
#include "quarnel/storage/statements_export.h"
#include "quarnel/storage/statements_pages.h"

namespace tarvelin::output {

storage::DbResult<SessionPages> SessionPages::stored(const storage::CrawlDatabase& database,
                                                     std::string_view session_id,
                                                     storage::ExportColumns columns) {
  auto ids = storage::get_session_page_ids(database, session_id);
  if (!ids) return std::move(ids).error();
  return SessionPages(database, std::move(*ids), columns);
}

OutputStatus SessionPages::for_each(const Visit& visit) const {
  if (database_ == nullptr) {
    for (const auto& entry : memory_) {
      if (auto status = visit(entry); !status) return status;
    }
    return OutputStatus::success();
  }
  // Reused for each stored page: the reference a visitor receives is overwritten by the next page,
  // so a visitor copies what it needs later.
  PageWithOutputs entry;
  for (const std::int64_t id : page_ids_) {
    auto page = storage::get_export_page(*database_, id, columns_);
    if (!page) return OutputStatus::failure(page.error().message());
    // The id was listed but its row is gone; size() still counts it.
    if (!page->has_value()) continue;
    entry.page = std::move(**page);
    // The last page's outputs go before the next are read, so only one page's are ever held.
    entry.outputs.clear();
    // clear() alone leaves the capacity allocated; this asks for it to be given back.
    entry.outputs.shrink_to_fit();
    auto outputs = storage::get_export_outputs(*database_, id, columns_.outputs);
    if (!outputs) return OutputStatus::failure(outputs.error().message());
    entry.outputs = std::move(*outputs);
    if (auto status = visit(entry); !status) return status;
  }
  return OutputStatus::success();
}

OutputStatus SessionPages::for_each_row(const VisitRow& visit) const {
  if (database_ == nullptr) {
    for (const auto& entry : memory_) {
      if (auto status = visit(entry.page); !status) return status;
    }
    return OutputStatus::success();
  }
  for (const std::int64_t id : page_ids_) {
    // Default columns instead of columns_, whatever the session was opened with, since a row
    // visitor gets no outputs.
    auto page = storage::get_export_page(*database_, id, storage::ExportColumns{});
    if (!page) return OutputStatus::failure(page.error().message());
    if (!page->has_value()) continue;
    if (auto status = visit(**page); !status) return status;
  }
  return OutputStatus::success();
}

storage::DbResult<bool> SessionPages::holds_page() const {
  if (database_ == nullptr) {
    for (const auto& entry : memory_) {
      if (!storage::is_site_finding(entry.page.crawl_config)) return true;
    }
    return false;
  }
  // A session holding only findings has all its rows read before the answer is false; one without
  // rows gives false at once.
  for (const std::int64_t id : page_ids_) {
    auto page = storage::get_export_page(*database_, id, storage::ExportColumns{});
    if (!page) return std::move(page).error();
    if (page->has_value() && !storage::is_site_finding((*page)->crawl_config)) return true;
  }
  return false;
}

}  // namespace tarvelin::output
