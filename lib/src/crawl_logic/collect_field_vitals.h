// The crawl run's field-data step: real-user metrics of the site's origin and of its
// shallowest pages, stored with those pages, their issues merged into the pages' issues.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "quarnel/crawler/session_slots.h"
#include "quarnel/field_vitals/crux_client.h"
#include "quarnel/field_vitals/field_vitals.h"

namespace tarvelin {

// Where the step's queries go and how they are paced. Crawls use built_in(); tests point the
// client at a loopback server and may shorten the pause.
struct FieldDataSettings {
  CruxClientSettings client = CruxClientSettings::built_in();
  // Between the end of one query's handling and the next query: about 133 queries a minute,
  // under the service's quota of 150.
  std::chrono::milliseconds query_interval{450};

  static FieldDataSettings built_in() { return {}; }
};

// Asks the service about the origin of `start_url` and then about up to `url_count` of the
// session's pages (status 200, http or https, shallowest first), one query at a time; stores
// the origin's record on a page row of its own (the origin plus "/", status 0) and each page's
// record with the session's row of exactly that URL; logs its start, failures, a refused key
// or exhausted quota (either stops the queries) and its counts. Ends silently, querying
// nothing, when the start URL has no http(s) origin or the session has no database or id.
// Never fails; blocks the calling thread while it runs.
void collect_field_vitals(const std::string& api_key, FormFactor form_factor,
                          std::uint64_t url_count, std::string_view start_url,
                          const crawler::SessionSlots& session, const FieldDataSettings& settings);

}  // namespace tarvelin
