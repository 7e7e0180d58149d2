// What the C entry `crawl` runs: the crawl run, with its failures and internal faults reported
// to the log file, the host callback and standard error.
#pragma once

#include <functional>
#include <string_view>

#include "quarnel/config/crawl_config.h"

namespace tarvelin {

// Target of the plain log records of the crawl entry.
inline constexpr std::string_view kCrawlEntryLogTarget = "tarvelin_lib::ffi::config";

// Runs the crawl without a job id. A failed run is reported as "CRAWL ERROR: {error}" (an
// error record in the log file, the same text to the host callback and to standard error) and
// as the keyed line "log.crawl_failed_in_run_crawl"; success reports nothing more.
void crawl_task(const CrawlConfig& config);

// Runs `body`; whatever it throws is an internal fault of the crawl, reported as
// "PANIC in run_crawl_with_config: {message}" (log file, host callback, standard error) and
// the keyed line "log.panic_in_run_crawl". The message is the exception's text, or
// "Unknown panic occurred" for anything that is not a std::exception. Never throws.
void guard_crawl_faults(const std::function<void()>& body) noexcept;

}  // namespace tarvelin
