// Opening and closing a crawl session in the crawl database: the session's crawl_metadata row
// and segment rows at the start, its end time and page count at the end.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "quarnel/config/segment.h"
#include "quarnel/crawler/session_slots.h"
#include "quarnel/http/descriptor_budget.h"
#include "quarnel/storage/database_error.h"

namespace tarvelin::crawler {

// The crawler state's settings that a session row records.
struct SessionSettings {
  std::optional<std::uint64_t> max_pages;  // none: no page limit
  std::uint64_t concurrent_requests = 0;
  // The delay between dispatches in whole milliseconds (the configuration's rate_limit).
  std::uint64_t rate_limit_ms = 0;
  bool disable_external_links = false;
  // The configured segments in configuration order; borrowed for the call.
  std::span<const Segment> segments;
};

// The session's configuration text: compact JSON with the members "concurrent_requests",
// "disable_external_links", "max_pages" (null without a limit) and "rate_limit_ms", in this
// byte order of their names.
std::string session_config_text(const SessionSettings& settings);

// Opens (creating as needed) the crawl database at `db_path`, writes a new session's
// crawl_metadata row and one segments row per configured segment, then puts the database and
// the session id into the slots and logs "log.database_initialized". The database is opened
// in the line of what waits for descriptors, as a request is: a shortage of them waits for
// room up to `descriptor_wait`, and one that outlasts it is the open's failure, which names
// it. Every failure is returned as it came and leaves the slots as they were; rows already
// written stay (there is no enclosing transaction).
storage::DbStatus start_session_storage(
    const SessionSlots& slots, const SessionSettings& settings, std::string_view start_url,
    std::string_view db_path,
    std::chrono::milliseconds descriptor_wait = http::DescriptorBudget::kLongestWait);

// Closes the session in the slots: its end time now and `page_count()` as its total pages,
// then logs "log.database_finalized". Slots left empty by a failed or missing start log
// "log.database_not_used" and succeed. `page_count` runs while both slots are read-locked, so
// it may take the page results' own lock (the lock order is database, session id, results).
// A failed update is returned and logs nothing.
storage::DbStatus finalize_session_storage(const SessionSlots& slots,
                                           const std::function<std::size_t()>& page_count);

}  // namespace tarvelin::crawler
