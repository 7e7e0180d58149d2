/*
 * Records a crawl session's start and end in the crawl database, with the session slots as the
 * link between the two calls. The start fills the slots only after every row is written, so the
 * end can take a filled pair as proof that a session row exists to update. Errors from storage
 * calls go straight back to the caller.
 */
#include "quarnel/crawler/session_storage.h"

#include <algorithm>
#include <limits>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/time.h"
#include "base/version.h"
#include "quarnel/crawler/crawl_database_open.h"
#include "quarnel/i18n/keyed_log.h"
#include "quarnel/storage/crawl_metadata_record.h"
#include "quarnel/storage/crawl_session_id.h"
#include "quarnel/storage/database.h"
#include "quarnel/storage/statements_sessions.h"

namespace tarvelin::crawler {
namespace {

// The column is a 32-bit count; a larger crawl records the largest count rather than a
// wrapped, negative one.
std::int32_t total_pages_column(std::size_t count) {
  // The count is limited before the cast: 3,000,000,000 pages are stored as 2,147,483,647.
  constexpr auto kMax = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
  return static_cast<std::int32_t>(std::min(count, kMax));
}

}  // namespace

std::string session_config_text(const SessionSettings& settings) {
  // nlohmann::json keeps object members in a std::map: byte order of the names.
  nlohmann::json config = nlohmann::json::object();
  config["concurrent_requests"] = settings.concurrent_requests;
  config["disable_external_links"] = settings.disable_external_links;
  config["max_pages"] =
      settings.max_pages ? nlohmann::json(*settings.max_pages) : nlohmann::json(nullptr);
  config["rate_limit_ms"] = settings.rate_limit_ms;
  // For example
  // {"concurrent_requests":5,"disable_external_links":false,"max_pages":null,"rate_limit_ms":200}.
  return config.dump();
}

storage::DbStatus start_session_storage(const SessionSlots& slots, const SessionSettings& settings,
                                        std::string_view start_url, std::string_view db_path,
                                        std::chrono::milliseconds descriptor_wait) {
  auto database = open_crawl_database_in_line(db_path, descriptor_wait);
  if (!database) return std::move(database).error();

  std::string session_id = storage::new_crawl_session_id();
  const storage::CrawlMetadataRecord record = storage::CrawlMetadataRecord::create(
      session_id, std::string(start_url), kLibraryVersion, session_config_text(settings));
  if (auto inserted = storage::insert_crawl_metadata(*database, record); !inserted) {
    return std::move(inserted).error();
  }
  // Segment rows carry the session id, so they follow the row that introduces it. The first
  // failure ends the loop.
  for (const Segment& segment : settings.segments) {
    auto inserted = storage::insert_segment(*database, segment.name, segment.pattern, session_id);
    if (!inserted) return std::move(inserted).error();
  }

  // Each put takes its own lock, so a reader between the two can find a database without a session
  // id and must test both slots. The id is copied because the log line below still needs it.
  slots.database->put(std::move(database).value());
  slots.session_id->put(session_id);
  log_info_with("log.database_initialized", {{"session", session_id}, {"path", db_path}});
  return {};
}

storage::DbStatus finalize_session_storage(const SessionSlots& slots,
                                           const std::function<std::size_t()>& page_count) {
  // Both readers live until the return, so a put on either slot waits for the update and its log
  // line to finish.
  const auto database = slots.database->read();
  const auto session_id = slots.session_id->read();
  if (!database->has_value() || !session_id->has_value()) {
    log_info("log.database_not_used");
    return {};
  }
  // Runs only when both slots are filled; an unused database never asks for the count.
  const std::int32_t total_pages = total_pages_column(page_count());
  // The first star reaches the slot's optional, the second the value in it, which the check above
  // has shown to be there.
  auto updated = storage::update_crawl_metadata_end(**database, **session_id,
                                                    base::now_rfc3339_utc(), total_pages);
  if (!updated) return updated;
  log_info_with("log.database_finalized",
                {{"session", **session_id}, {"pages", std::to_string(total_pages)}});
  return {};
}

}  // namespace tarvelin::crawler
