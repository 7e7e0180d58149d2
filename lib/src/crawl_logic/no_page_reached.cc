/*
 * Turns a finished crawl's counters and the start URL's chain into an optional error. A stored
 * page of the site means success and an empty result. Otherwise one keyed error line is logged
 * first, when at least one URL was requested, and a summary sentence is then built from the same
 * state and returned as the error. Crawls from a sitemap take a second set of message keys and
 * name the sitemap in the line.
 */
#include "crawl_logic/no_page_reached.h"

#include <cstdint>
#include <string_view>

#include "quarnel/i18n/keyed_log.h"

namespace tarvelin {
namespace {

using crawler::StartChain;

// The switch has no default, so a compiler that checks enum switches can point out an end without
// a case. kNoPage breaks out to the general key at the bottom.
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

// The same ends, said of the first URL a sitemap lists.
std::string_view first_url_ending_key(StartChain::End end) {
  switch (end) {
    case StartChain::End::kOtherSite:
      return "log.first_url_other_site";
    case StartChain::End::kRobots:
      return "log.first_url_robots_forbidden";
    case StartChain::End::kFailed:
      return "log.first_url_request_failed";
    case StartChain::End::kLoop:
      return "log.first_url_redirect_loop";
    case StartChain::End::kTooLong:
      return "log.first_url_too_many_redirects";
    case StartChain::End::kPageLimit:
      return "log.first_url_page_limit";
    case StartChain::End::kNoPage:
      break;
  }
  return "log.first_url_no_page";
}

// A loop through another site: the chain left the site, and that site's URL redirected back.
bool loops_through_another_site(const StartChain::Ending& ending) {
  return ending.end == StartChain::End::kLoop && !ending.through.empty();
}

// An unset limit gives an empty text. That is harmless for the ends other than kPageLimit, whose
// messages do not speak of a limit.
std::string page_limit_text(const crawler::CrawlerState& state) {
  return state.max_pages ? std::to_string(*state.max_pages) : std::string();
}

// Where the start URL's chain ended, and why. Nothing where it reached a page: the page's own
// line says why its row was not written.
void say_where_the_chain_ended(const crawler::CrawlerState& state) {
  if (!state.start_chain) return;
  const std::optional<StartChain::Ending> ending = state.start_chain->ending();
  if (!ending) return;
  const std::string limit = page_limit_text(state);
  // The same five values are supplied whatever the end, so choosing the message stays a matter of
  // the key alone.
  const MessageParam values[] = {{"url", state.start_chain->start_url()},
                                 {"target", ending->url},
                                 {"error", ending->error},
                                 {"limit", limit},
                                 {"through", ending->through}};
  // The loop through another site is tested first, because ending_key sees only the end and would
  // name it a plain redirect loop.
  log_error_with(loops_through_another_site(*ending) ? "log.start_url_loop_through_other_site"
                                                     : ending_key(ending->end),
                 values);
}

// That no URL of the sitemap reached a page, and where the chain of the first it lists ended.
void say_the_sitemap_reached_no_page(const crawler::CrawlerState& state,
                                     const std::string& sitemap_url) {
  // Stays empty when there is no chain or the chain has no ending; the error line below is logged
  // all the same.
  std::string reason;
  if (state.start_chain) {
    if (const std::optional<StartChain::Ending> ending = state.start_chain->ending()) {
      const std::string limit = page_limit_text(state);
      const MessageParam values[] = {{"target", ending->url},
                                     {"error", ending->error},
                                     {"limit", limit},
                                     {"through", ending->through}};
      // The text is built in two steps: the ending becomes a sentence of its own, which then fills
      // the "ending" place of the message that names the first URL.
      const std::string said = substitute_params(loops_through_another_site(*ending)
                                                     ? "log.first_url_loop_through_other_site"
                                                     : first_url_ending_key(ending->end),
                                                 values);
      reason = substitute_params("log.sitemap_first_url_end",
                                 {{"first", state.start_chain->start_url()}, {"ending", said}});
    }
  }
  log_error_with("log.sitemap_reached_no_page", {{"url", sitemap_url}, {"reason", reason}});
}

// The tests run from the most specific cause to the most general, and the first that holds decides
// the sentence.
std::string no_page_stored(const crawler::CrawlerState& state, bool from_sitemap,
                           const std::string& db_path) {
  const std::size_t requested = state.visited_urls->read()->size();
  const std::uint64_t analysed = state.page_results->load();
  std::string reason = "No page was stored: ";
  // Comparing the optional with 0 is false when no limit is set, so an unlimited crawl passes on
  // to the next test.
  if (state.max_pages == std::uint64_t{0}) return reason + "the page limit is 0";
  if (requested == 0) return reason + "no URL was requested";
  // Pages that were analysed while no row was written point at the database, not at the site. With
  // 3 analysed and 0 stored the text says "3 pages were analysed" and gives the database path.
  if (analysed > 0 && state.stored_pages->load() == 0) {
    return reason + std::to_string(analysed) + (analysed == 1 ? " page was" : " pages were") +
           " analysed, but none could be written to the crawl database " + db_path;
  }
  if (!from_sitemap) return reason + "the start URL gave no page (the reason is logged above)";
  // The line above says where the first URL's chain ended, not why each of the others did.
  if (requested == 1) return reason + "the one requested URL gave no page";
  return reason + "none of the " + std::to_string(requested) + " requested URLs gave a page";
}

}  // namespace

std::optional<CrawlRunError> no_page_reached(const crawler::CrawlerState& state,
                                             const std::string& start_url, bool from_sitemap,
                                             const std::string& db_path) {
  // The counter of site pages decides, not stored_pages: a redirect answer's row is stored too,
  // but does not make the crawl a success.
  if (state.stored_site_pages->load() > 0) return std::nullopt;
  // When nothing was requested there is no chain to explain, and the returned error alone says so.
  if (!state.visited_urls->read()->empty()) {
    if (from_sitemap) {
      say_the_sitemap_reached_no_page(state, start_url);
    } else {
      say_where_the_chain_ended(state);
    }
  }
  return CrawlRunError{no_page_stored(state, from_sitemap, db_path)};
}

}  // namespace tarvelin
