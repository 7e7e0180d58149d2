// Whether a crawl that ran to its end reached a page of its site, decided in one place from what
// it stored and where the start URL's chain of redirects ended. A crawl succeeds only when it
// stored a page of its site: a row whose status is no redirect answer. An error page is one (a
// start URL that answers 404 completes, and its row says what happened); a redirect answer (a
// 3xx with a target), a row of a page robots.txt forbids and the checked status of an outbound
// link are not.
#pragma once

#include <optional>
#include <string>

#include "crawl_logic/crawl_run_error.h"
#include "quarnel/crawler/crawler_state.h"

namespace tarvelin {

// None when the crawl stored a page of its site. Otherwise the crawl's error ("No page was
// stored: " and why), after the one error line that says where the start URL's chain ended and
// why (it leads to another site, robots.txt forbids it, its request failed, the page limit was
// reached within its redirects, they loop or go on past 20), or, for a crawl from a sitemap,
// that no URL of the sitemap reached a page and where the chain of the first it lists ended, for
// the same reasons. Nothing more is said where no URL was requested.
std::optional<CrawlRunError> no_page_reached(const crawler::CrawlerState& state,
                                             const std::string& start_url, bool from_sitemap,
                                             const std::string& db_path);

}  // namespace tarvelin
