// The URL loop of a crawl (`process_url_stack`): takes URLs from the back of the state's URL
// stack, runs one page task per URL with at most `concurrent_requests` running (0 counts as
// 1), waits before every dispatch for the crawl delay (longer when the site's robots.txt asks
// for a Crawl-delay, held at 60 s), collects each task's page result and links, admits the
// links that belong to the crawl, follows a chain of redirects for as many redirects as
// browsers do from the URL a page linked (RedirectChains), stops at the page limit or at a
// shortage of descriptors or threads that outlasted its wait, and returns once the stack is empty
// and every task has finished.
//
// The page limit counts the page results of the tasks (PageLimit): a duplicate body, a failed
// request, an external link or a page blocked by robots.txt never counts. The loop takes a place
// for each page of the site before it dispatches it; when none is free the page waits in the
// stack until a page in flight makes its page result or gives its place back. The loop stops
// once as many page results as the limit allows were made; the tasks still running then are
// collected without admitting their links.
//
// It blocks its caller. The page tasks (HEAD, fetch, analysis, storage) run on worker threads
// the loop owns; every one is joined before it returns. Everything it changes lives in the
// crawler state: afterwards `page_results` holds the number of analysed pages, `stored_pages`
// those the tasks stored (the session's total pages) and `stored_site_pages` those of them that
// are no redirect answer, `visited_urls` every URL dispatched, `unfetched` the site's URLs a
// shortage left unfetched and `not_stored` the pages it kept from being stored, `start_chain` where
// the start URL's redirects led (for a crawl without one, those of the first URL waiting), the URL
// stack is empty and `active_tasks` is 0.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <utility>

#include "base/thread_start.h"
#include "quarnel/crawler/crawler_state.h"
#include "quarnel/crawler/factory.h"
#include "quarnel/crawler/per_url_task.h"
#include "quarnel/crawler/process_url.h"
#include "quarnel/crawler/request_crawler_fetch.h"

namespace tarvelin::net_guard {
class GuardedResolver;
}

namespace tarvelin::crawler {

// What tests may replace in the per-URL clients; a real crawl uses the defaults.
struct UrlLoopSeams {
  // The whole of each HEAD request of a page task.
  std::chrono::milliseconds request_timeout = kFetchTimeout;
  // The guarded clients' resolver; null means a new one per client with the system's lookup.
  std::shared_ptr<const net_guard::GuardedResolver> resolver;
  // What starts the loop's worker threads.
  base::ThreadStarter start_worker = base::start_thread;
};

// Runs one page task to its end. Called on the loop's worker threads, several at once.
using PageTaskRunner = std::function<PageTaskOutcome(PageTaskInput)>;

// The loop itself, for any crawler kind: `run_task` performs process_url with the kind's fetch.
void run_url_loop(CrawlerState& state, const PageTaskRunner& run_task,
                  const UrlLoopSeams& seams = {});

template <typename C>
CrawlerState& crawler_state_of(C& crawler) {
  if constexpr (requires { crawler.state(); }) {
    return crawler.state();
  } else {
    return crawler.state;
  }
}

// `crawler_value` is the kind's fetch handle: the request crawler's HTTP client (from
// guard_setup_error), or the user agent of the browser crawler. Every page task gets its own
// copy. Reports no failure: the outcome is in the state and the log.
template <Crawler C>
void process_url_stack(C& crawler, typename C::FetchHandle crawler_value,
                       const UrlLoopSeams& seams = {}) {
  run_url_loop(
      crawler_state_of(crawler),
      [value = std::move(crawler_value)](PageTaskInput input) {
        return process_url<C>(std::move(input), value);
      },
      seams);
}

}  // namespace tarvelin::crawler
