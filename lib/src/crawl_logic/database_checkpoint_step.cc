#include "crawl_logic/database_checkpoint_step.h"

#include <string>

#include "quarnel/i18n/keyed_log.h"
#include "quarnel/log/log_facade.h"
#include "quarnel/storage/wal_checkpoint.h"

namespace tarvelin {
namespace {

constexpr std::string_view kLogTarget = "tarvelin_lib::crawl_logic";

}  // namespace

void checkpoint_crawl_database(const crawler::SessionSlots& session) {
  // Read locks on the database, then the session id, as every writer of the session takes them.
  const auto database = session.database->read();
  const auto session_id = session.session_id->read();
  if (!database->has_value() || !session_id->has_value()) return;
  log_info_with("log.database_checkpoint", {{"session", **session_id}});
  const auto checkpoint = storage::checkpoint_wal(**database);
  if (!checkpoint) {
    log_record(LogLevel::kWarn, kLogTarget,
               "Checkpoint of the crawl database failed: " + checkpoint.error().message());
  }
}

}  // namespace tarvelin
