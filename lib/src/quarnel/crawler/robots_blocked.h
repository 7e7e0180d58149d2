// The record of a page that robots.txt forbids: a log line and, when a crawl database session
// is open, a page row with status 0 and one "crawl.blocked_by_robots_txt" issue.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "quarnel/audit/check_table.h"
#include "quarnel/crawler/session_slots.h"

namespace tarvelin::crawler {

// The robots.txt refusal check: what it issues, at which level, and the categories that gate it.
extern const CheckTable kRobotsBlockedTable;

// Holds the read locks of both slots across both inserts. Never fails: database errors are
// logged under "log.database_error".
void record_robots_blocked(std::string_view url, const SharedSlot<storage::CrawlDatabase>& database,
                           const SharedSlot<std::string>& session_id, std::string_view crawl_config,
                           const std::optional<std::string>& segment_name);

}  // namespace tarvelin::crawler
