// The error of a crawl that a shortage of descriptors stopped tells the URLs never fetched from
// the pages fetched and analysed but not stored.
#include "crawl_logic/shortage_stop_reason.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "quarnel/crawler/crawler_state.h"
#include "quarnel/crawler/url_loop.h"

namespace tarvelin {
namespace {

TEST(ShortageStopReason, TellsTheUrlsNeverFetchedFromThoseNotStored) {
  struct Row {
    std::uint64_t unfetched;
    std::uint64_t not_stored;
    std::string said;  // after the shortage and its wait
  };
  const Row rows[] = {
      {580, 20, "580 URLs of the site were left unfetched, and 20 were fetched but not stored"},
      {1, 1, "1 URL of the site was left unfetched, and 1 was fetched but not stored"},
      {599, 0, "599 URLs of the site were left unfetched"},
      {0, 3, "no URL of the site was left unfetched, but 3 were fetched and not stored"},
      {0, 0, "every URL of the site was fetched, but other requests were not"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(shortage_stop_reason(ENFILE, row.unfetched, row.not_stored),
              "The crawl stopped: too many open files in the system, and none came free within "
              "30 s; " +
                  row.said);
  }
}

// The URLs counted as left unfetched are the site's: the outbound links queued for their check
// are none of its pages. The first task fails for want of a descriptor, which stops the crawl.
TEST(ShortageStopReason, CountsOnlyTheSitesUrlsAsLeftUnfetched) {
  CrawlConfig config = CrawlConfig::with_url("https://example.com/");
  config.concurrent_requests = 1;
  config.rate_limit = 0;
  config.ignore_robots = true;
  crawler::CrawlerState state(config, CategoryFilter(AuditProfile::kFull));
  state.base_domain->put("example.com");
  for (const char* url :
       {"https://example.com/1", "https://other.test/a", "https://www.example.com/2",
        "https://shop.example.com/3", "https://example.com:8443/b", "https://other.test/c"}) {
    state.url_stack->write()->push_back(url);
  }
  crawler::run_url_loop(state, [](crawler::PageTaskInput) -> crawler::PageTaskOutcome {
    return crawler::PageTaskError{"no descriptor", true};
  });
  // The task of https://other.test/c failed; of the five still waiting, three are the site's
  // (another port is another site).
  EXPECT_EQ(state.unfetched->load(), 3u);
  EXPECT_EQ(state.not_stored->load(), 0u);
}

// A shortage of threads names threads and the system's reason, and no descriptor.
TEST(ShortageStopReason, AShortageOfThreadsSaysNoThreadCouldBeStarted) {
  EXPECT_EQ(thread_shortage_stop_reason(EAGAIN, 40, 0),
            "The crawl stopped: no thread could be started: Resource temporarily unavailable, and "
            "none could be within 30 s; 40 URLs of the site were left unfetched");
  EXPECT_EQ(thread_shortage_stop_reason(0, 0, 2),
            "The crawl stopped: no thread could be started: Resource temporarily unavailable, and "
            "none could be within 30 s; no URL of the site was left unfetched, but 2 were fetched "
            "and not stored");
}

}  // namespace
}  // namespace tarvelin
