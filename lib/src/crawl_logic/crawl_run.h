// The crawl run: one call turns a crawl configuration into a finished crawl session.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/thread_start.h"
#include "crawl_logic/collect_field_vitals.h"
#include "crawl_logic/crawl_run_error.h"
#include "quarnel/config/crawl_config.h"
#include "quarnel/model_store/model_store.h"
#include "quarnel/providers/send_with_retry.h"

namespace tarvelin {

// What a crawl run takes from the build rather than from its configuration.
struct CrawlRunSeams {
  // The model download address and digest the semantic model step checks copies against.
  model_store::ModelStoreSettings model_store = model_store::ModelStoreSettings::built_in();
  // The Chrome UX Report address, time-out and pacing of the field-data step.
  FieldDataSettings field_data = FieldDataSettings::built_in();
  // The AI providers' addresses and the clock of their retries.
  SendContext providers;
  // What starts the worker threads of the crawl from its start URL.
  base::ThreadStarter start_worker = base::start_thread;
};

// Runs the crawl's steps in order on the calling thread: audit profile and category filter,
// the network guard's check of the start URL, page limit, Chrome UX Report key, crawler,
// database session, the semantic model step (when semantic analysis is on), the crawl itself (from
// the sitemap at the start URL when `is_sitemap` is set or the URL ends with ".xml", else the URL
// loop from the start URL), the site-level steps (field data when category 17 is on), closing the
// session and the completion or error line. Reads `config` and works from a copy; the caller's
// record is never written. Blocks until every page task of the crawl has ended.
//
// Success carries the crawl session's id. A session that cannot be started ends the run at
// once with its error, before any network work. Any other failure of the crawl (no usable start
// URL, no HTTP client, a sitemap crawl that cannot start) is logged as "log.crawl_error" after
// the session has been closed, and returned.
CrawlRunResult<std::string> run_crawl(const CrawlConfig& config,
                                      std::optional<std::string_view> job_id,
                                      const CrawlRunSeams& seams = {});

}  // namespace tarvelin
