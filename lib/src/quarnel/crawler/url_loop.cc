#include "quarnel/crawler/url_loop.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/url.h"
#include "quarnel/crawler/redirect_chains.h"
#include "quarnel/crawler/worker_pool.h"
#include "quarnel/http/descriptor_budget.h"
#include "quarnel/http/install_guard_resolver.h"
#include "quarnel/http/thread_shortage.h"
#include "quarnel/i18n/keyed_log.h"
#include "quarnel/log/log_facade.h"

namespace tarvelin::crawler {
namespace {

constexpr std::size_t kBatchLimit = 10;
constexpr std::chrono::milliseconds kWaitingTasksInterval{100};

// A URL taken for dispatch, with the place the page limit holds for it.
struct Dispatch {
  std::string url;
  PageLimit::Place place;
};

// What the loop collects of a finished task.
struct TaskOutput {
  std::string url;
  PageTaskOutcome outcome;
};

// Finished tasks waiting to be collected; the loop wakes when one arrives. A task lowers
// `active_tasks` before it posts, so the same wake-up serves a loop waiting for the counter.
class FinishedTasks {
 public:
  void post(TaskOutput output) {
    {
      std::lock_guard lock(mutex_);
      finished_.push_back(std::move(output));
    }
    changed_.notify_all();
  }

  TaskOutput take_one() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !finished_.empty(); });
    return pop();
  }

  // Waits for a finished task, or until `watch` sees a shortage that outlasted its wait, which
  // no task need have met: it may have ended the wait of a page's certificate check or of a
  // link it checks. Looked at every `interval`; none when the shortage came first.
  std::optional<TaskOutput> take_one_unless(const http::ShortageWatch& watch,
                                            std::chrono::milliseconds interval) {
    std::unique_lock lock(mutex_);
    while (!changed_.wait_for(lock, interval, [this] { return !finished_.empty(); })) {
      if (watch.seen()) return std::nullopt;
    }
    return pop();
  }

  // Waits until `counter` is 0 or `deadline` has passed; true when it is 0.
  bool wait_for_zero(const std::atomic<std::uint64_t>& counter,
                     std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    return changed_.wait_until(lock, deadline, [&counter] { return counter.load() == 0; });
  }

 private:
  // Called with `mutex_` held and a task waiting.
  TaskOutput pop() {
    TaskOutput output = std::move(finished_.front());
    finished_.pop_front();
    return output;
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<TaskOutput> finished_;
};

// Waits for a dispatch delay on a condition variable with a deadline; nothing signals it.
void wait_for(std::chrono::nanoseconds delay) {
  std::mutex mutex;
  std::condition_variable never;
  std::unique_lock lock(mutex);
  const auto deadline = std::chrono::steady_clock::now() + delay;
  never.wait_until(lock, deadline,
                   [deadline] { return std::chrono::steady_clock::now() >= deadline; });
}

bool is_http_or_https(const base::Url& url) {
  return url.scheme() == "http" || url.scheme() == "https";
}

void log_plain(const std::string& message) {
  log_record(LogLevel::kInfo, kUrlProcessingLogTarget, message);
}

// A crawl without a start URL's chain (one from a sitemap) follows that of the first URL waiting,
// the first the sitemap lists, whose end the crawl run says should no URL reach a page. True when
// it began one.
bool begin_first_url_chain(CrawlerState& state) {
  if (state.start_chain) return false;
  // The base domain first: the loop takes the two locks in that order.
  std::string base_domain = state.base_domain->get().value_or("");
  std::string first;
  {
    const auto stack = state.url_stack->read();
    if (stack->empty()) return false;
    first = *stack->begin();
  }
  state.start_chain.emplace(std::move(first), std::move(base_domain));
  return true;
}

class UrlLoop {
 public:
  UrlLoop(CrawlerState& state, const PageTaskRunner& run_task, const UrlLoopSeams& seams)
      : state_(state),
        run_task_(run_task),
        seams_(seams),
        slots_(std::max<std::uint64_t>(state.concurrent_requests, 1)),
        first_url_chain_(begin_first_url_chain(state)),
        pool_(static_cast<std::size_t>(std::min<std::uint64_t>(slots_, SIZE_MAX)),
              seams.start_worker) {}

  void run();

 private:
  enum class Next { kPass, kWait, kPageLimit, kShortage, kEnd };

  std::size_t stack_length() const { return state_.url_stack->read()->size(); }
  std::uint64_t page_count() const { return state_.page_results->load(); }
  bool page_limit_reached() const { return state_.page_limit->reached(); }

  std::vector<Dispatch> take_batch(std::size_t size);
  std::chrono::nanoseconds dispatch_delay(const std::string& url) const;
  std::optional<http::HttpClient> page_client(const std::string& url) const;
  void dispatch(Dispatch taken);
  Next decide();
  Next handle(TaskOutput output);
  bool follow_start_chain(std::string_view url, const PageTaskOutcome& outcome);
  void count_shortage_failure(std::string_view url, const PageTaskError& failed);
  void admit(const PageTaskDone& done, std::optional<RedirectChains::Onward> onward);
  void stop_at_page_limit();
  void stop_for_shortage();
  void end_stage();

  CrawlerState& state_;
  const PageTaskRunner& run_task_;
  const UrlLoopSeams& seams_;
  const std::uint64_t slots_;
  // The chain followed is the first URL's, not the start URL's: where it ends the crawl may still
  // reach pages from the other URLs, so its stops are logged as any chain's.
  const bool first_url_chain_;
  std::int64_t pass_ = 0;
  std::size_t running_ = 0;  // started and not yet collected
  // The page at the back of the stack waits for a place under the page limit.
  bool waiting_for_place_ = false;
  RedirectChains chains_;
  // Cleared at the page limit, from when on no links are admitted.
  std::atomic<bool> admitting_{true};
  // Set when a shortage stops the crawl: the tasks that have not begun end without their
  // requests, which would meet it too.
  std::atomic<bool> stopped_for_shortage_{false};
  // Declared before the pool: the pool's threads post here until they are joined.
  FinishedTasks finished_;
  WorkerPool pool_;
};

void UrlLoop::run() {
  log_info("log.starting_stack");
  if (state_.max_pages) {
    log_info_with("log.page_limit", {{"limit", std::to_string(*state_.max_pages)}});
  }
  for (;;) {
    ++pass_;
    if (pass_ % 50 == 0 && log_enabled(LogLevel::kInfo)) {
      log_plain("Stack size: " + std::to_string(stack_length()) +
                ", Active tasks: " + std::to_string(state_.active_tasks->load()) +
                ", Active futures: " + std::to_string(running_));
    }
    if (page_limit_reached()) {
      stop_at_page_limit();
      break;
    }
    // A shortage of descriptors that outlasted its wait ends the crawl, wherever it came (a
    // page task, robots.txt, another crawl of the process): what was short failed for want of
    // it, and what comes next would meet it too.
    if (state_.shortage_watch.seen()) {
      stop_for_shortage();
      break;
    }

    waiting_for_place_ = false;
    if (const std::uint64_t free = slots_ - running_; free > 0) {
      for (Dispatch& taken :
           take_batch(static_cast<std::size_t>(std::min<std::uint64_t>(free, kBatchLimit)))) {
        dispatch(std::move(taken));
      }
    }

    Next next = decide();
    if (next == Next::kWait) {
      std::optional<TaskOutput> output =
          finished_.take_one_unless(state_.shortage_watch, kWaitingTasksInterval);
      next = output ? handle(std::move(*output)) : Next::kShortage;
    }
    if (next == Next::kEnd) break;
    if (next == Next::kPageLimit) {
      stop_at_page_limit();
      break;
    }
    if (next == Next::kShortage) {
      stop_for_shortage();
      break;
    }
  }
  end_stage();
}

std::vector<Dispatch> UrlLoop::take_batch(std::size_t size) {
  std::vector<Dispatch> batch;
  // Only pages of the site take a place; without a limit there is nothing to tell apart.
  std::optional<std::string> base_domain;
  if (state_.max_pages) base_domain = state_.base_domain->get();
  {
    auto stack = state_.url_stack->write();
    const auto visited = state_.visited_urls->read();
    while (batch.size() < size && !stack->empty()) {
      if (visited->contains(stack->back())) {
        stack->pop_back();
        continue;
      }
      PageLimit::Place place;
      if (state_.max_pages && is_site_url(stack->back(), base_domain)) {
        std::optional<PageLimit::Place> taken = PageLimit::take(state_.page_limit);
        if (!taken) {
          // Every place is held by a page in flight. The URL stays where it is until one of
          // them makes its page result, which may reach the limit, or gives its place back.
          waiting_for_place_ = true;
          break;
        }
        place = std::move(*taken);
      }
      batch.push_back(Dispatch{stack->pop_back(), std::move(place)});
    }
  }
  if (!batch.empty()) {
    auto visited = state_.visited_urls->write();
    for (const Dispatch& taken : batch) visited->insert(taken.url);
  }
  return batch;
}

std::chrono::nanoseconds UrlLoop::dispatch_delay(const std::string& url) const {
  std::chrono::nanoseconds delay = state_.delay.duration();
  if (state_.robots_cache->respect_robots.load()) {
    if (const auto rules = robots_entry_for_url(*state_.robots_cache, url)) {
      delay = std::max(delay, capped_crawl_delay(*rules));
    }
  }
  return delay;
}

std::optional<http::HttpClient> UrlLoop::page_client(const std::string& url) const {
  const AnalyzerSettings& settings = *state_.analyzer_settings;
  http::HttpClientBuilder builder;
  builder.redirect(http::RedirectPolicy::none())
      .user_agent(settings.user_agent)
      .timeout(seams_.request_timeout)
      .connection_pool(state_.connections);
  builder =
      http::install_guard_resolver(std::move(builder), settings.network_guard, seams_.resolver);
  auto built = builder.build();
  if (built) return std::move(built).value();
  if (settings.network_guard) {
    log_warn_with("log.page_analysis_error", {{"url", url}, {"error", built.error().message()}});
    return std::nullopt;
  }
  auto fallback = http::HttpClientBuilder().timeout(seams_.request_timeout).build();
  if (fallback) return std::move(fallback).value();
  return std::nullopt;
}

void UrlLoop::dispatch(Dispatch taken) {
  std::string url = std::move(taken.url);
  wait_for(dispatch_delay(url));
  state_.active_tasks->fetch_add(1);
  std::optional<http::HttpClient> client = page_client(url);
  if (!client) {
    state_.active_tasks->fetch_sub(1);
    return;
  }

  // Shared, since the pool's jobs are copyable and the input and the place are not.
  auto input = std::make_shared<PageTaskInput>(PageTaskInput{
      url, std::move(*client), state_.base_domain, state_.content_hashes, state_.session,
      state_.segments, state_.embedding_generator, state_.vector_store, state_.text_processor,
      state_.robots_cache, state_.analyzer_settings, state_.analysis_budget, state_.stored_pages,
      state_.stored_site_pages, state_.concurrent_requests,
      state_.analyzer_settings->enable_semantic_analysis, state_.shortage_watch,
      state_.certificate_skip_notice});
  auto place = std::make_shared<PageLimit::Place>(std::move(taken.place));
  const bool site_url = is_site_url(url, state_.base_domain->get());
  auto job = [this, input = std::move(input), place = std::move(place),
              url = std::move(url)]() mutable {
    PageTaskOutcome outcome = PageTaskError{"the page task did not complete"};
    if (stopped_for_shortage_) {
      outcome = PageTaskError{"the crawl stopped for a shortage before the URL was fetched", true};
    } else {
      try {
        outcome = run_task_(std::move(*input));
      } catch (const std::exception& error) {
        outcome = PageTaskError{error.what()};
      } catch (...) {
      }
    }
    // Only a page result keeps its place under the page limit; a duplicate, a failure or a
    // task that made no page gives it back, however many there are. Settled before the loop
    // hears of the task, so a loop waiting for a place finds it free.
    auto* done = std::get_if<PageTaskDone>(&outcome);
    if (done != nullptr && done->page_result) {
      place->keep();
    } else {
      place->give_back();
    }
    // After the page limit the loop admits no more links: a task that ends then lets go of
    // its links at once instead of holding them until the end stage collects it.
    if (done != nullptr && !admitting_) done->links.release();
    // Whatever happened inside the task, it is over: the counter must fall. Posting takes the
    // loop's mutex after the decrement, so a loop waiting for the counter wakes up.
    state_.active_tasks->fetch_sub(1);
    finished_.post(TaskOutput{std::move(url), std::move(outcome)});
  };
  // With no worker running to take it, the task waits for one to start, as a request waits for
  // its lookup's thread; a refusal that lasts stops the crawl, and a URL of the site is left
  // unfetched.
  http::ThreadRetries retries(http::DescriptorBudget::kLongestWait);
  for (;;) {
    const int error = pool_.submit(job);
    if (error == 0) break;
    if (retries.wait_to_start(error) != 0) {
      state_.active_tasks->fetch_sub(1);
      if (site_url) state_.unfetched->fetch_add(1);
      return;
    }
  }
  ++running_;
}

UrlLoop::Next UrlLoop::decide() {
  // A dispatch that found no worker to start may have met the shortage itself.
  if (state_.shortage_watch.seen()) return Next::kShortage;
  // Only a page in flight can free a place, by giving it back. With none in flight every
  // place is kept by a page result: the limit is reached.
  if (waiting_for_place_) return running_ > 0 ? Next::kWait : Next::kPageLimit;
  if (running_ == 0) {
    if (stack_length() != 0) return Next::kPass;
    if (state_.active_tasks->load() == 0) {
      log_info("log.no_more_urls");
      return Next::kEnd;
    }
    // Tasks this loop did not start are still running: give them the delay (and at least the
    // end stage's interval, so a zero delay does not spin).
    const auto pause =
        std::max<std::chrono::nanoseconds>(state_.delay.duration(), kWaitingTasksInterval);
    finished_.wait_for_zero(*state_.active_tasks, std::chrono::steady_clock::now() + pause);
    return Next::kPass;
  }
  if (running_ >= slots_) return Next::kWait;
  return stack_length() != 0 ? Next::kPass : Next::kWait;
}

UrlLoop::Next UrlLoop::handle(TaskOutput output) {
  --running_;
  auto* done = std::get_if<PageTaskDone>(&output.outcome);
  const bool start_ended = follow_start_chain(output.url, output.outcome);
  if (done == nullptr || !done->onward) chains_.ended(output.url);
  if (done == nullptr) {
    const auto& failed = std::get<PageTaskError>(output.outcome);
    if (!failed.for_want_of_descriptors) return Next::kPass;
    count_shortage_failure(output.url, failed);
    return Next::kShortage;
  }
  if (pass_ % 10 == 0 && log_enabled(LogLevel::kInfo)) {
    log_plain("Completed URL: " + output.url + " - Found " + std::to_string(done->links.size()) +
              " URLs");
  }
  if (done->page_result) {
    state_.page_results->fetch_add(1);
    if (page_limit_reached()) return Next::kPageLimit;
  }
  std::optional<RedirectChains::Onward> onward;
  if (done->onward) {
    onward = chains_.led_to(output.url, *done->onward);
    // The start URL's chain said so already, as the crawl's failure.
    if (!onward && (!start_ended || first_url_chain_)) {
      log_warn_with("log.redirect_chain_stopped", {{"url", output.url}, {"target", *done->onward}});
    }
  }
  if (!done->links.empty() || onward) admit(*done, std::move(onward));
  return Next::kPass;
}

// Follows the start URL's chain of redirects to where the task of `url` led; true when the chain
// ended at its redirect, which the crawl run says should the crawl store no page.
bool UrlLoop::follow_start_chain(std::string_view url, const PageTaskOutcome& outcome) {
  if (!state_.start_chain) return false;
  StartChain& chain = *state_.start_chain;
  if (const auto* failed = std::get_if<PageTaskError>(&outcome)) {
    // A shortage ends the crawl, which says so in its own words.
    if (!failed->for_want_of_descriptors) {
      chain.no_page(url, StartChain::End::kFailed, failed->message);
    }
    return false;
  }
  const PageTaskDone& done = std::get<PageTaskDone>(outcome);
  if (done.redirect && done.onward) {
    return chain.redirected(url, *done.onward, chains_.redirects_to(url));
  }
  if (done.checked_redirect) chain.checked_redirect(url, *done.checked_redirect);
  if (done.page_result) {
    chain.reached_page(url);
  } else {
    chain.no_page(url,
                  done.forbidden_by_robots ? StartChain::End::kRobots : StartChain::End::kNoPage);
  }
  return false;
}

// A task that failed for want of a descriptor either never fetched its page or had it analysed
// when the shortage kept it from being stored.
// Only the site's URLs count: the checks of outbound links left undone are no pages of the site.
void UrlLoop::count_shortage_failure(std::string_view url, const PageTaskError& failed) {
  if (!is_site_url(url, state_.base_domain->get())) return;
  (failed.analysed ? state_.not_stored : state_.unfetched)->fetch_add(1);
}

void UrlLoop::admit(const PageTaskDone& done, std::optional<RedirectChains::Onward> onward) {
  const bool keep_external = !state_.analyzer_settings->disable_external_links;
  const auto base_domain = state_.base_domain->read();
  auto stack = state_.url_stack->write();
  const auto visited = state_.visited_urls->read();
  // Returns the target of a stopped chain that `link`, met again, lets the crawl follow on.
  const auto admit_one = [&](std::string_view link,
                             std::uint32_t redirects) -> std::optional<RedirectChains::Onward> {
    if (visited->contains(link)) return chains_.met_again(link, redirects);
    // Only http and https targets are ever requested; links of other schemes (mailto:, ftp:,
    // ws:) stay in the page's record and are never dispatched.
    const std::optional<base::Url> url = base::Url::parse(link);
    if (!url || !is_http_or_https(*url)) return std::nullopt;
    // The same site as the page task tells it: the base domain or a subdomain of it, on label
    // boundaries, so notexample.com is another site than example.com.
    if (*base_domain && !keep_external && !same_host_ignoring_www(url->host(), **base_domain)) {
      return std::nullopt;
    }
    if (stack->push_new(link)) {
      chains_.met(link, redirects);
      return std::nullopt;
    }
    return chains_.met_again(link, redirects);
  };
  // A page's links count from 0, however the crawl met them first: a link into a chain that
  // was stopped follows it on.
  for (std::size_t i = 0; i < done.links.size(); ++i) {
    std::optional<RedirectChains::Onward> resumed = admit_one(done.links[i], 0);
    while (resumed) resumed = admit_one(resumed->url, resumed->redirects);
  }
  // The target goes on the stack last, so it is crawled next.
  while (onward) onward = admit_one(onward->url, onward->redirects);
}

void UrlLoop::stop_at_page_limit() {
  admitting_ = false;
  log_warn_with("log.page_limit_reached", {{"limit", std::to_string(*state_.max_pages)}});
  if (state_.start_chain) state_.start_chain->page_limit_reached();
  state_.url_stack->write()->clear();
  chains_.clear();
}

void UrlLoop::stop_for_shortage() {
  admitting_ = false;
  stopped_for_shortage_ = true;
  const auto longest =
      std::chrono::duration_cast<std::chrono::seconds>(http::DescriptorBudget::kLongestWait);
  log_warn_with(state_.shortage_watch.descriptors_seen() ? "log.descriptor_shortage_stop"
                                                         : "log.thread_shortage_stop",
                {{"seconds", std::to_string(longest.count())}});
  std::uint64_t left = 0;
  {
    const std::optional<std::string> base_domain = state_.base_domain->get();
    auto stack = state_.url_stack->write();
    const auto visited = state_.visited_urls->read();
    for (const std::string_view url : *stack) {
      if (!visited->contains(url) && is_site_url(url, base_domain)) ++left;
    }
    stack->clear();
  }
  chains_.clear();
  state_.unfetched->fetch_add(left);
}

void UrlLoop::end_stage() {
  // Said as the count changes: tasks that wait for a slow server go on for a while.
  std::uint64_t said = 0;
  while (const std::uint64_t active = state_.active_tasks->load()) {
    if (active != said) log_info_with("log.waiting_tasks", {{"count", std::to_string(active)}});
    said = active;
    finished_.wait_for_zero(*state_.active_tasks,
                            std::chrono::steady_clock::now() + kWaitingTasksInterval);
  }
  if (running_ > 0) {
    log_info_with("log.waiting_futures", {{"count", std::to_string(running_)}});
    // A page result among them kept its place under the page limit and is stored already, so
    // it counts; their links are not admitted.
    for (; running_ > 0; --running_) {
      const TaskOutput output = finished_.take_one();
      const auto* done = std::get_if<PageTaskDone>(&output.outcome);
      if (done != nullptr && done->page_result) state_.page_results->fetch_add(1);
      const auto* failed = std::get_if<PageTaskError>(&output.outcome);
      if (failed != nullptr && failed->for_want_of_descriptors) {
        count_shortage_failure(output.url, *failed);
      }
    }
  }
  log_info_with("log.stack_complete", {{"count", std::to_string(page_count())}});
}

}  // namespace

void run_url_loop(CrawlerState& state, const PageTaskRunner& run_task, const UrlLoopSeams& seams) {
  UrlLoop(state, run_task, seams).run();
}

}  // namespace tarvelin::crawler
