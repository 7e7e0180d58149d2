#include "quarnel/output/session_pages.h"

#include <string>
#include <utility>

#include "quarnel/storage/statements_pages.h"

namespace tarvelin::output {

storage::DbResult<SessionPages> SessionPages::stored(const storage::CrawlDatabase& database,
                                                     std::string_view session_id, bool keep_html) {
  auto ids = storage::get_session_page_ids(database, session_id);
  if (!ids) return std::move(ids).error();
  return SessionPages(database, std::move(*ids), keep_html);
}

OutputStatus SessionPages::for_each(const Visit& visit) const {
  if (database_ == nullptr) {
    for (const auto& entry : memory_) {
      if (auto status = visit(entry); !status) return status;
    }
    return OutputStatus::success();
  }
  PageWithOutputs entry;
  for (const std::int64_t id : page_ids_) {
    auto page = storage::get_page_by_id(*database_, id);
    if (!page) return OutputStatus::failure(page.error().message());
    if (!page->has_value()) continue;
    auto outputs = storage::get_analyzer_outputs(*database_, id);
    if (!outputs) return OutputStatus::failure(outputs.error().message());
    entry.page = std::move(**page);
    if (!keep_html_) std::string().swap(entry.page.html_content);
    entry.outputs = std::move(*outputs);
    if (auto status = visit(entry); !status) return status;
  }
  return OutputStatus::success();
}

}  // namespace tarvelin::output
