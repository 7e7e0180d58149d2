// Opening the crawl's session in the crawl database before any page is fetched.
#pragma once

#include <optional>
#include <string_view>

#include "crawl_logic/crawl_run_error.h"
#include "quarnel/crawler/crawler_state.h"

namespace tarvelin {

// Starts a session for `start_url` in the crawl database at `db_path` with the settings the
// crawler state holds, filling the state's database and session slots. A session that cannot
// start fails the crawl ("crawl database could not be initialized at {path}: {reason}"): a
// crawl that stored nothing must not report success. With a job id, the session is recorded
// on that `jobs` row; a failure there is only a warning in the log file.
CrawlRunResult<void> init_crawl_database(const crawler::CrawlerState& state,
                                         std::string_view start_url, std::string_view db_path,
                                         std::optional<std::string_view> job_id);

}  // namespace tarvelin
