// The URL loop's own rules, with scripted page tasks in place of fetching: order, slots, page
// limit, link admission, failing tasks and the end a shortage of descriptors makes.
#include "quarnel/crawler/url_loop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "crawl_log.h"
#include "quarnel/http/descriptor_budget.h"

namespace tarvelin::crawler {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

CrawlConfig loop_config(std::uint64_t concurrent_requests) {
  CrawlConfig config = CrawlConfig::with_url("https://example.com/");
  config.concurrent_requests = concurrent_requests;
  config.rate_limit = 0;
  config.ignore_robots = true;
  return config;
}

// Page tasks as a test scripts them: per URL the links it finds, whether it yields a page, and
// how it ends. Records the order in which tasks started and the most that ran at once.
class ScriptedTasks {
 public:
  enum class End { kDone, kFailure, kShortage, kShortageAfterAnalysis, kThrow, kThrowOther };
  struct Script {
    std::vector<std::string> links;
    bool page = true;
    End end = End::kDone;
    std::chrono::milliseconds pause{0};  // before the task ends
    std::optional<std::string> onward = std::nullopt;
  };

  void set(const std::string& url, Script script) { scripts_[url] = std::move(script); }
  // Each task waits (at most a few seconds) until `count` tasks run at once, or no more can.
  void hold_until_running(std::size_t count, std::size_t total) {
    hold_count_ = count;
    hold_total_ = total;
  }

  PageTaskRunner runner() {
    return [this](PageTaskInput input) { return run(std::move(input)); };
  }

  std::vector<std::string> started() const {
    std::lock_guard lock(mutex_);
    return started_;
  }
  std::size_t most_at_once() const {
    std::lock_guard lock(mutex_);
    return most_at_once_;
  }

 private:
  PageTaskOutcome run(PageTaskInput input) {
    Script script;
    {
      std::unique_lock lock(mutex_);
      started_.push_back(input.url);
      most_at_once_ = std::max(most_at_once_, ++running_);
      changed_.notify_all();
      if (hold_count_ > 0) {
        changed_.wait_for(lock, std::chrono::seconds(5), [this] {
          return running_ >= hold_count_ || finished_ + running_ >= hold_total_;
        });
      }
      --running_;
      ++finished_;
      changed_.notify_all();
      if (const auto found = scripts_.find(input.url); found != scripts_.end()) {
        script = found->second;
      }
    }
    std::this_thread::sleep_for(script.pause);
    switch (script.end) {
      case End::kFailure:
        return PageTaskError{"scripted failure"};
      case End::kShortage:
        return PageTaskError{"scripted shortage", true};
      case End::kShortageAfterAnalysis:
        return PageTaskError{"scripted shortage after the analysis", true, true};
      case End::kThrow:
        throw std::runtime_error("scripted exception");
      case End::kThrowOther:
        throw 42;
      case End::kDone:
        break;
    }
    return PageTaskDone{script.links, script.page, script.onward};
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, Script> scripts_;
  std::vector<std::string> started_;
  std::size_t running_ = 0;
  std::size_t finished_ = 0;
  std::size_t most_at_once_ = 0;
  std::size_t hold_count_ = 0;
  std::size_t hold_total_ = 0;
};

class UrlLoopTest : public ::testing::Test {
 protected:
  void make_state(const CrawlConfig& config) {
    state_.emplace(config, CategoryFilter(AuditProfile::kFull));
  }
  void push(std::initializer_list<std::string> urls) {
    auto stack = state_->url_stack->write();
    for (const auto& url : urls) stack->push_back(url);
  }
  void run() { run_url_loop(*state_, tasks_.runner()); }

  CrawlLog log_;
  ScriptedTasks tasks_;
  std::optional<CrawlerState> state_;
};

TEST_F(UrlLoopTest, EmptyStackEndsAtOnce) {
  make_state(loop_config(2));
  run();
  EXPECT_THAT(log_.host_lines(), ElementsAre("Starting stack processing",
                                             "No more URLs to process and no active tasks. "
                                             "Finishing...",
                                             "Stack processing complete. Total pages analyzed: 0"));
  EXPECT_TRUE(tasks_.started().empty());
}

TEST_F(UrlLoopTest, LastPushedIsCrawledFirstAndLinksGoOnTop) {
  make_state(loop_config(1));
  state_->base_domain->put("example.com");
  push({"https://example.com/a", "https://example.com/b", "https://example.com/c"});
  tasks_.set("https://example.com/c", {{"https://example.com/d", "https://example.com/e"}});
  run();
  EXPECT_THAT(tasks_.started(),
              ElementsAre("https://example.com/c", "https://example.com/e", "https://example.com/d",
                          "https://example.com/b", "https://example.com/a"));
  EXPECT_EQ(state_->page_results->load(), 5u);
  EXPECT_EQ(state_->active_tasks->load(), 0u);
  EXPECT_TRUE(state_->url_stack->read()->empty());
  EXPECT_EQ(state_->visited_urls->read()->size(), 5u);
  EXPECT_EQ(log_.host_lines().back(), "Stack processing complete. Total pages analyzed: 5");
}

// The stack holds a discovered URL once: a link to a URL already waiting leaves it where it
// is, so a page that lists many others does not add them all again.
TEST_F(UrlLoopTest, ALinkAlreadyWaitingKeepsItsPlace) {
  make_state(loop_config(1));
  state_->base_domain->put("example.com");
  push({"https://example.com/"});
  tasks_.set("https://example.com/",
             {{"https://example.com/a", "https://example.com/b", "https://example.com/c"}});
  tasks_.set("https://example.com/c", {{"https://example.com/a", "https://example.com/a"}});
  run();
  EXPECT_THAT(tasks_.started(), ElementsAre("https://example.com/", "https://example.com/c",
                                            "https://example.com/b", "https://example.com/a"));
}

// A task that leads on (a redirect, or a browser's navigations) has its target crawled next, and
// the links the page found after it.
TEST_F(UrlLoopTest, ATargetIsCrawledNextAndThePagesLinksAfterIt) {
  make_state(loop_config(1));
  state_->base_domain->put("example.com");
  push({"https://example.com/"});
  ScriptedTasks::Script home{{"https://example.com/p"}};
  home.onward = "https://example.com/r";
  tasks_.set("https://example.com/", home);
  ScriptedTasks::Script redirect{{}};
  redirect.onward = "https://example.com/q";
  tasks_.set("https://example.com/r", redirect);
  run();
  EXPECT_THAT(tasks_.started(), ElementsAre("https://example.com/", "https://example.com/r",
                                            "https://example.com/q", "https://example.com/p"));
}

// A chain of redirects /c/0 -> /c/1 -> ... without end, which the home page links, and pages
// that link into it. The crawl follows a chain for 20 redirects from the URL a page linked,
// whichever way it met that URL first: a page's link to a URL fetched as a chain's 20th redirect
// hands its target over, counting 1, and a link further up the chain counts from there. Each
// stop is said in the log.
struct ChainLinks {
  const char* name;
  std::vector<std::string> home_links;  // the last is crawled first
  std::map<std::string, std::vector<std::string>> page_links;
  int last_started;             // /c/0 to /c/<last_started> are crawled, and no further
  std::vector<int> stopped_at;  // the chain stopped at /c/<k>, which leads on to /c/<k + 1>
};

void PrintTo(const ChainLinks& row, std::ostream* out) { *out << row.name; }

class UrlLoopChainTest : public UrlLoopTest, public ::testing::WithParamInterface<ChainLinks> {};

TEST_P(UrlLoopChainTest, APagesLinkCountsItsRedirectsFromZero) {
  const ChainLinks& row = GetParam();
  const auto at = [](const std::string& path) { return "https://example.com" + path; };
  make_state(loop_config(1));
  state_->base_domain->put("example.com");
  push({at("/")});
  std::vector<std::string> home_links;
  for (const std::string& path : row.home_links) home_links.push_back(at(path));
  tasks_.set(at("/"), {home_links});
  for (const auto& [page, links] : row.page_links) {
    std::vector<std::string> urls;
    for (const std::string& path : links) urls.push_back(at(path));
    tasks_.set(at(page), {urls});
  }
  constexpr int kScripted = 60;
  for (int k = 0; k < kScripted; ++k) {
    ScriptedTasks::Script redirect{{}};
    redirect.onward = at("/c/" + std::to_string(k + 1));
    tasks_.set(at("/c/" + std::to_string(k)), redirect);
  }
  run();

  std::vector<std::string> chain_started;
  for (const std::string& url : tasks_.started()) {
    if (url.starts_with(at("/c/"))) chain_started.push_back(url);
  }
  std::sort(chain_started.begin(), chain_started.end());
  std::vector<std::string> expected;
  for (int k = 0; k <= row.last_started; ++k) expected.push_back(at("/c/" + std::to_string(k)));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(chain_started, expected);

  std::vector<std::string> stops;
  for (const std::string& line : log_.host_lines()) {
    if (line.starts_with("Stopped following redirects")) stops.push_back(line);
  }
  std::vector<std::string> expected_stops;
  for (const int k : row.stopped_at) {
    expected_stops.push_back("Stopped following redirects at " + at("/c/" + std::to_string(k)) +
                             ", reached through 20 in a row: it leads on to " +
                             at("/c/" + std::to_string(k + 1)));
  }
  EXPECT_EQ(stops, expected_stops);
}

INSTANTIATE_TEST_SUITE_P(
    Links, UrlLoopChainTest,
    ::testing::Values(
        ChainLinks{"ChainAlone", {"/c/0"}, {}, 20, {20}},
        ChainLinks{
            "TwentiethLinkedAfterTheChain", {"/p", "/c/0"}, {{"/p", {"/c/20"}}}, 40, {20, 40}},
        ChainLinks{"TwentiethLinkedBeforeTheChain", {"/c/0", "/p"}, {{"/p", {"/c/20"}}}, 40, {40}},
        ChainLinks{"SixthLinkedAfterTheChain", {"/p", "/c/0"}, {{"/p", {"/c/5"}}}, 25, {20, 25}},
        ChainLinks{"SixthLinkedBeforeTheChain", {"/c/0", "/p"}, {{"/p", {"/c/5"}}}, 25, {25}},
        // Each link starts at most one chain of 20: a second page's link adds nothing.
        ChainLinks{"TwentiethLinkedByTwoPages",
                   {"/q", "/p", "/c/0"},
                   {{"/p", {"/c/20"}}, {"/q", {"/c/20"}}},
                   40,
                   {20, 40}},
        ChainLinks{"SixthAndTwentiethLinkedAfterTheChain",
                   {"/p", "/c/0"},
                   {{"/p", {"/c/5", "/c/20"}}},
                   40,
                   {20, 40}},
        ChainLinks{
            "TwentyFirstLinkedAfterTheChain", {"/p", "/c/0"}, {{"/p", {"/c/21"}}}, 41, {20, 41}}),
    [](const auto& info) { return std::string(info.param.name); });

struct SlotCase {
  std::uint64_t concurrent_requests;
  std::size_t expected_at_once;
};

class UrlLoopSlotTest : public UrlLoopTest, public ::testing::WithParamInterface<SlotCase> {};

TEST_P(UrlLoopSlotTest, RunsAtMostTheConfiguredTasksAtOnce) {
  make_state(loop_config(GetParam().concurrent_requests));
  constexpr std::size_t kUrls = 25;
  for (std::size_t i = 0; i < kUrls; ++i) push({"https://example.com/" + std::to_string(i)});
  tasks_.hold_until_running(GetParam().expected_at_once, kUrls);
  run();
  EXPECT_EQ(tasks_.started().size(), kUrls);
  EXPECT_EQ(tasks_.most_at_once(), GetParam().expected_at_once);
  EXPECT_EQ(state_->page_results->load(), kUrls);
}

// 0 slots count as one, so the loop neither spins nor hangs.
INSTANTIATE_TEST_SUITE_P(Slots, UrlLoopSlotTest,
                         ::testing::Values(SlotCase{0, 1}, SlotCase{1, 1}, SlotCase{3, 3},
                                           SlotCase{12, 12}));

TEST_F(UrlLoopTest, VisitedUrlsAreDroppedWhenTaken) {
  make_state(loop_config(1));
  state_->visited_urls->write()->insert("https://example.com/seen");
  push({"https://example.com/a", "https://example.com/seen", "https://example.com/a"});
  run();
  EXPECT_THAT(tasks_.started(), ElementsAre("https://example.com/a"));
}

struct LimitCase {
  std::uint64_t limit;
  std::size_t tasks;
};

class UrlLoopLimitTest : public UrlLoopTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(UrlLoopLimitTest, StopsAtThePageLimitAndClearsTheStack) {
  CrawlConfig config = loop_config(1);
  config.max_pages = GetParam().limit;
  make_state(config);
  push({"https://example.com/1", "https://example.com/2", "https://example.com/3",
        "https://example.com/4"});
  run();
  const std::string limit = std::to_string(GetParam().limit);
  EXPECT_EQ(tasks_.started().size(), GetParam().tasks);
  EXPECT_EQ(state_->page_results->load(), GetParam().limit);
  EXPECT_TRUE(state_->url_stack->read()->empty());
  const auto lines = log_.host_lines();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[1], "Page analysis limit: " + limit);
  EXPECT_THAT(lines,
              ::testing::Contains("Page limit reached (" + limit + " pages). Stopping crawl."));
  EXPECT_EQ(lines.back(), "Stack processing complete. Total pages analyzed: " + limit);
}

INSTANTIATE_TEST_SUITE_P(Limits, UrlLoopLimitTest,
                         ::testing::Values(LimitCase{0, 0}, LimitCase{2, 2}));

// The loop dispatches a page of the site only with a place under the limit: the others wait in
// the stack and are never started once the limit is reached.
TEST_F(UrlLoopTest, PagesWithoutAPlaceWaitInTheStack) {
  CrawlConfig config = loop_config(4);
  config.max_pages = 1;
  make_state(config);
  push({"https://example.com/1", "https://example.com/2", "https://example.com/3",
        "https://example.com/4"});
  run();
  EXPECT_THAT(tasks_.started(), ElementsAre("https://example.com/4"));
  EXPECT_EQ(state_->page_results->load(), 1u);
  EXPECT_TRUE(state_->url_stack->read()->empty());
  EXPECT_EQ(log_.host_lines().back(), "Stack processing complete. Total pages analyzed: 1");
}

// A task that makes no page result (it fails, throws, or ends without a page, as a duplicate
// body does) gives its place back, and the next page waiting gets it, until as many page
// results were made as the limit allows.
TEST_F(UrlLoopTest, ATaskWithoutAPageResultGivesItsPlaceToTheNextOne) {
  CrawlConfig config = loop_config(4);
  config.max_pages = 2;
  make_state(config);
  push({"https://example.com/1", "https://example.com/2", "https://example.com/3",
        "https://example.com/4", "https://example.com/5", "https://example.com/6"});
  tasks_.set("https://example.com/6", {{}, true, ScriptedTasks::End::kFailure});
  tasks_.set("https://example.com/5", {{}, false});
  tasks_.set("https://example.com/3", {{}, true, ScriptedTasks::End::kThrow});
  run();
  EXPECT_THAT(tasks_.started(),
              UnorderedElementsAre("https://example.com/6", "https://example.com/5",
                                   "https://example.com/4", "https://example.com/3",
                                   "https://example.com/2"));
  EXPECT_EQ(state_->page_results->load(), 2u);
  EXPECT_EQ(state_->active_tasks->load(), 0u);
  EXPECT_THAT(log_.host_lines(),
              ::testing::Contains("Page limit reached (2 pages). Stopping crawl."));
}

// External links take no place: the one running when the limit is reached is waited for.
TEST_F(UrlLoopTest, AtThePageLimitTheEndStageWaitsForTheTasksStillRunning) {
  CrawlConfig config = loop_config(2);
  config.max_pages = 1;
  make_state(config);
  state_->base_domain->put("example.com");
  push({"https://other.org/slow", "https://example.com/fast"});
  tasks_.set("https://other.org/slow",
             {{}, false, ScriptedTasks::End::kDone, std::chrono::milliseconds(300)});
  run();
  // Both run at once, so either may record its start first.
  EXPECT_THAT(tasks_.started(),
              UnorderedElementsAre("https://example.com/fast", "https://other.org/slow"));
  EXPECT_EQ(state_->page_results->load(), 1u);
  EXPECT_EQ(state_->active_tasks->load(), 0u);
  const auto lines = log_.host_lines();
  const auto waiting =
      std::find(lines.begin(), lines.end(), "Waiting for 1 active tasks to complete...");
  ASSERT_NE(waiting, lines.end());
  EXPECT_THAT(std::vector<std::string>(waiting, lines.end()),
              ::testing::IsSupersetOf({"Waiting for 1 remaining futures to complete...",
                                       "Stack processing complete. Total pages analyzed: 1"}));
  EXPECT_EQ(lines.back(), "Stack processing complete. Total pages analyzed: 1");
}

TEST_F(UrlLoopTest, WritesStatusAndProgressRecordsToTheLogFile) {
  make_state(loop_config(1));
  for (int i = 0; i < 60; ++i) push({"https://example.com/" + std::to_string(i)});
  tasks_.set("https://example.com/50", {{"https://example.com/60", "https://example.com/61"}});
  run();
  // One task per pass: pass 10 collects /50, whose two links run next (passes 11 and 12);
  // from pass 13 on pass k runs /(62 - k). Pass 50 starts with /0 to /12 left.
  EXPECT_THAT(log_.loop_records(),
              ElementsAre("Completed URL: https://example.com/50 - Found 2 URLs",
                          "Completed URL: https://example.com/42 - Found 0 URLs",
                          "Completed URL: https://example.com/32 - Found 0 URLs",
                          "Completed URL: https://example.com/22 - Found 0 URLs",
                          "Stack size: 13, Active tasks: 0, Active futures: 0",
                          "Completed URL: https://example.com/12 - Found 0 URLs",
                          "Completed URL: https://example.com/2 - Found 0 URLs"));
}

struct AdmissionCase {
  const char* name;
  std::optional<std::string> base_domain;
  bool disable_external_links;
  std::vector<std::string> dispatched;  // besides the start URL
};

class UrlLoopAdmissionTest : public UrlLoopTest,
                             public ::testing::WithParamInterface<AdmissionCase> {};

TEST_P(UrlLoopAdmissionTest, AdmitsTheLinksThatBelongToTheCrawl) {
  CrawlConfig config = loop_config(1);
  config.disable_external_links = GetParam().disable_external_links;
  make_state(config);
  if (GetParam().base_domain) state_->base_domain->put(*GetParam().base_domain);
  push({"https://www.example.com/"});
  tasks_.set("https://www.example.com/",
             {{"https://example.com/x", "https://blog.example.com/y", "https://notexample.com/z",
               "https://other.org/w", "https://example.com:8080/p", "mailto:someone@example.com",
               "ftp://example.com/f", "ws://example.com/socket", "wss://blog.example.com/s",
               "http://localhost:8080/a", "http://notlocalhost:8080/b", "not a url",
               "https://www.example.com/", "https://example.com/x"}});
  run();
  auto started = tasks_.started();
  ASSERT_FALSE(started.empty());
  EXPECT_EQ(started.front(), "https://www.example.com/");
  started.erase(started.begin());
  std::sort(started.begin(), started.end());
  auto expected = GetParam().dispatched;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(started, expected);
}

// Only http and https links are ever dispatched; with external links disabled only those of the
// base domain and its subdomains, compared on label boundaries and with the port.
INSTANTIATE_TEST_SUITE_P(
    Links, UrlLoopAdmissionTest,
    ::testing::Values(AdmissionCase{"ExternalAllowed",
                                    "www.example.com",
                                    false,
                                    {"https://example.com/x", "https://blog.example.com/y",
                                     "https://notexample.com/z", "https://other.org/w",
                                     "https://example.com:8080/p", "http://localhost:8080/a",
                                     "http://notlocalhost:8080/b"}},
                      AdmissionCase{"ExternalDisabled",
                                    "www.example.com",
                                    true,
                                    {"https://example.com/x", "https://blog.example.com/y"}},
                      AdmissionCase{"ExternalDisabledOnAHostWithPort",
                                    "localhost:8080",
                                    true,
                                    {"http://localhost:8080/a"}},
                      AdmissionCase{"NoBaseDomainQueuesEveryUnvisitedHttpLink",
                                    std::nullopt,
                                    true,
                                    {"https://example.com/x", "https://blog.example.com/y",
                                     "https://notexample.com/z", "https://other.org/w",
                                     "https://example.com:8080/p", "http://localhost:8080/a",
                                     "http://notlocalhost:8080/b"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UrlLoopTest, LinksOfATaskWithoutPageAreStillAdmitted) {
  make_state(loop_config(1));
  state_->base_domain->put("example.com");
  push({"https://example.com/"});
  tasks_.set("https://example.com/", {{"https://example.com/next"}, false});
  run();
  EXPECT_THAT(tasks_.started(), ElementsAre("https://example.com/", "https://example.com/next"));
  EXPECT_EQ(state_->page_results->load(), 1u);
}

TEST_F(UrlLoopTest, AnUnbuildableGuardedClientSkipsTheUrl) {
  CrawlConfig config = loop_config(1);
  config.user_agent = "bad\nagent";
  config.enable_net_guard = true;
  make_state(config);
  push({"https://example.com/a"});
  run();
  EXPECT_TRUE(tasks_.started().empty());
  EXPECT_EQ(state_->active_tasks->load(), 0u);
  EXPECT_TRUE(state_->visited_urls->read()->contains("https://example.com/a"));
  EXPECT_THAT(log_.host_lines(), ::testing::Contains(::testing::StartsWith(
                                     "\\x1b[91mError analyzing page https://example.com/a: ")));
}

TEST_F(UrlLoopTest, AnUnbuildableUnguardedClientFallsBackToTheDefaults) {
  CrawlConfig config = loop_config(1);
  config.user_agent = "bad\nagent";
  make_state(config);
  push({"https://example.com/a"});
  run();
  EXPECT_THAT(tasks_.started(), ElementsAre("https://example.com/a"));
}

TEST_F(UrlLoopTest, FailingTasksLeaveTheCounterRight) {
  make_state(loop_config(2));
  push({"https://example.com/ok1", "https://example.com/error", "https://example.com/throw",
        "https://example.com/other", "https://example.com/ok2"});
  tasks_.set("https://example.com/error",
             {{"https://example.com/never"}, true, ScriptedTasks::End::kFailure});
  tasks_.set("https://example.com/throw", {{}, true, ScriptedTasks::End::kThrow});
  tasks_.set("https://example.com/other", {{}, true, ScriptedTasks::End::kThrowOther});
  run();
  EXPECT_THAT(tasks_.started(),
              UnorderedElementsAre("https://example.com/ok1", "https://example.com/error",
                                   "https://example.com/throw", "https://example.com/other",
                                   "https://example.com/ok2"));
  EXPECT_EQ(state_->active_tasks->load(), 0u);
  EXPECT_EQ(state_->page_results->load(), 2u);
  EXPECT_EQ(log_.host_lines().back(), "Stack processing complete. Total pages analyzed: 2");
}

// A task that failed for want of a descriptor ends the crawl: nothing more is dispatched, the
// links of the tasks still running are not admitted, and the URLs that failed so or still
// waited are counted as left unfetched, apart from the pages that were fetched and analysed
// when the shortage kept them from being stored.
TEST_F(UrlLoopTest, AShortageEndsTheLoopAndCountsWhatItLeftUnfetched) {
  using End = ScriptedTasks::End;
  struct Row {
    const char* name;
    End first_ends;  // the task that fails first
    End running_ends;
    std::uint64_t unfetched;
    std::uint64_t not_stored;
    std::uint64_t page_results;
  };
  for (const Row& row : {Row{"the other task stores its page", End::kShortage, End::kDone, 5, 0, 1},
                         Row{"the other task fails too", End::kShortage, End::kShortage, 6, 0, 0},
                         Row{"the other task's page is analysed but not stored", End::kShortage,
                             End::kShortageAfterAnalysis, 5, 1, 0},
                         Row{"the first task's page is analysed but not stored",
                             End::kShortageAfterAnalysis, End::kShortage, 5, 1, 0}}) {
    SCOPED_TRACE(row.name);
    make_state(loop_config(2));
    state_->base_domain->put("example.com");
    push({"https://example.com/1", "https://example.com/2", "https://example.com/3",
          "https://example.com/4", "https://example.com/5", "https://example.com/6"});
    ScriptedTasks tasks;
    tasks.hold_until_running(2, 2);
    tasks.set("https://example.com/6", {{}, true, row.first_ends});
    tasks.set(
        "https://example.com/5",
        {{"https://example.com/found"}, true, row.running_ends, std::chrono::milliseconds(200)});
    run_url_loop(*state_, tasks.runner());
    EXPECT_EQ(state_->page_results->load(), row.page_results);
    EXPECT_EQ(state_->unfetched->load(), row.unfetched);
    EXPECT_EQ(state_->not_stored->load(), row.not_stored);
    EXPECT_EQ(state_->active_tasks->load(), 0u);
    EXPECT_TRUE(state_->url_stack->read()->empty());
  }
}

// A shortage that outlasted its wait anywhere in the process since the crawl began (robots.txt,
// another crawl) ends the loop before its next dispatch.
TEST_F(UrlLoopTest, AShortageSeenBeforeADispatchEndsTheLoop) {
  make_state(loop_config(2));
  push({"https://example.com/a", "https://example.com/b"});
  http::DescriptorBudget& budget = http::DescriptorBudget::process();
  EXPECT_EQ(budget.await_room([] { return EMFILE; }, std::chrono::milliseconds::zero()), EMFILE);
  run();
  // A descriptor seen free again lets the process's later waits wait.
  EXPECT_EQ(budget.await_room([] { return 0; }, std::chrono::milliseconds::zero()), 0);
  EXPECT_TRUE(tasks_.started().empty());
  EXPECT_EQ(state_->unfetched->load(), 2u);
}

}  // namespace
}  // namespace tarvelin::crawler
