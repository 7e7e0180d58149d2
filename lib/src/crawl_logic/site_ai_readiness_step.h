// The crawl run's site-level AI-readiness step: once the pages are done, the site's robots.txt
// and llms.txt are fetched, audited and stored as two pseudo-pages of the crawl session.
#pragma once

#include <string_view>

#include "quarnel/crawler/session_slots.h"

namespace tarvelin {

// Never fails and never changes the crawl's outcome. With `enable_net_guard` the two fetches go
// through the network guard (a client that cannot be built skips the step with a warning), and
// a site whose own host the guard refuses (a blocked address, or a name such as "localhost"
// that resolves to one) is not audited: the log file says why, and nothing is stored. Without
// the guard they still carry the user agent, a 30-second time-out and follow at most 5
// redirects, to http and https targets only. A start URL that is not http(s) ends the step
// silently. A file whose fetch got no answer (a refused connection, a failed name lookup, a
// time-out) is logged as not fetched and not checked, so a site that is down gets no finding
// at all. Logs "log.ai_readiness_complete" with the number of findings, then stores them.
void run_site_ai_readiness(std::string_view start_url, bool enable_net_guard,
                           std::string_view user_agent, const crawler::SessionSlots& session);

}  // namespace tarvelin
