#include "crawl_logic/no_page_reached.h"

#include <cstdint>
#include <string_view>

#include "quarnel/i18n/keyed_log.h"

namespace tarvelin {
namespace {

using crawler::StartChain;

std::string_view ending_key(StartChain::End end) {
  switch (end) {
    case StartChain::End::kOtherSite:
      return "log.start_url_other_site";
    case StartChain::End::kRobots:
      return "log.start_url_robots_forbidden";
    case StartChain::End::kFailed:
      return "log.start_url_request_failed";
    case StartChain::End::kLoop:
      return "log.start_url_redirect_loop";
    case StartChain::End::kTooLong:
      return "log.start_url_too_many_redirects";
    case StartChain::End::kPageLimit:
      return "log.start_url_page_limit";
    case StartChain::End::kNoPage:
      break;
  }
  return "log.start_url_no_page";
}

// Where the start URL's chain ended, and why. Nothing where it reached a page: the page's own
// line says why its row was not written.
void say_where_the_chain_ended(const crawler::CrawlerState& state) {
  if (!state.start_chain) return;
  const std::optional<StartChain::Ending> ending = state.start_chain->ending();
  if (!ending) return;
  const std::string limit = state.max_pages ? std::to_string(*state.max_pages) : std::string();
  const MessageParam values[] = {{"url", state.start_chain->start_url()},
                                 {"target", ending->url},
                                 {"error", ending->error},
                                 {"limit", limit}};
  log_error_with(ending_key(ending->end), values);
}

std::string no_page_stored(const crawler::CrawlerState& state, bool from_sitemap,
                           const std::string& db_path) {
  const std::size_t requested = state.visited_urls->read()->size();
  const std::uint64_t analysed = state.page_results->load();
  std::string reason = "No page was stored: ";
  if (state.max_pages == std::uint64_t{0}) return reason + "the page limit is 0";
  if (requested == 0) return reason + "no URL was requested";
  if (analysed > 0 && state.stored_pages->load() == 0) {
    return reason + std::to_string(analysed) + (analysed == 1 ? " page was" : " pages were") +
           " analysed, but none could be written to the crawl database " + db_path;
  }
  if (!from_sitemap || requested == 1) {
    return reason + "the start URL gave no page (the reason is logged above)";
  }
  return reason + "none of the " + std::to_string(requested) +
         " requested URLs gave a page (the reasons are logged above)";
}

}  // namespace

std::optional<CrawlRunError> no_page_reached(const crawler::CrawlerState& state,
                                             const std::string& start_url, bool from_sitemap,
                                             const std::string& db_path) {
  if (state.stored_site_pages->load() > 0) return std::nullopt;
  if (!state.visited_urls->read()->empty()) {
    if (from_sitemap) {
      log_error_with("log.sitemap_reached_no_page", {{"url", start_url}});
    } else {
      say_where_the_chain_ended(state);
    }
  }
  return CrawlRunError{no_page_stored(state, from_sitemap, db_path)};
}

}  // namespace tarvelin
