/*
 * Starts the crawl's database session from the settings in the crawler state and, when a job id is
 * given, links that job to the new session. The link step reads the database and session id back
 * from the slots that the start step fills, so it can only follow a successful start. Its own
 * failure never reaches the caller.
 */
#include "crawl_logic/init_crawl_database.h"

#include <string>

#include "quarnel/crawler/session_storage.h"
#include "quarnel/log/log_facade.h"
#include "quarnel/storage/statements_sessions.h"

namespace tarvelin {
namespace {

constexpr std::string_view kLogTarget = "tarvelin_lib::crawl_logic";

crawler::SessionSettings session_settings(const crawler::CrawlerState& state) {
  // Whole milliseconds, with any finer part dropped: 1 s and 500,000,000 ns give 1500, while 0 s
  // and 999,999 ns give 0.
  const std::uint64_t delay_ms = state.delay.seconds * 1000 + state.delay.nanoseconds / 1'000'000;
  return crawler::SessionSettings{
      .max_pages = state.max_pages,
      .concurrent_requests = state.concurrent_requests,
      .rate_limit_ms = delay_ms,
      .disable_external_links = state.analyzer_settings->disable_external_links,
      .segments = state.analyzer_settings->segments,
  };
}

void record_job_session(const crawler::SessionSlots& slots, std::string_view job_id) {
  // Held until the function returns, so the update runs under the read lock. The database comes
  // before the session id, the same order the checkpoint step uses.
  const auto database = slots.database->read();
  if (!database->has_value()) return;
  const std::optional<std::string> session_id = slots.session_id->get();
  if (!session_id) return;
  const storage::DbStatus updated = storage::update_job_session(**database, job_id, *session_id);
  // The level is tested first so that the message is put together only when a warning would be
  // logged.
  if (!updated && log_enabled(LogLevel::kWarn)) {
    log_record(LogLevel::kWarn, kLogTarget,
               "could not record session " + *session_id + " on job " + std::string(job_id) + ": " +
                   updated.error().message());
  }
}

}  // namespace

CrawlRunResult<void> init_crawl_database(const crawler::CrawlerState& state,
                                         std::string_view start_url, std::string_view db_path,
                                         std::optional<std::string_view> job_id) {
  const storage::DbStatus started =
      crawler::start_session_storage(state.session, session_settings(state), start_url, db_path);
  if (!started) {
    return CrawlRunError{"crawl database could not be initialized at " + std::string(db_path) +
                         ": " + started.error().message()};
  }
  if (job_id) record_job_session(state.session, *job_id);
  return {};
}

}  // namespace tarvelin
