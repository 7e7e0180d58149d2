// The error of a crawl that a shortage of descriptors stopped tells the URLs never fetched from
// the pages fetched and analysed but not stored.
#include "crawl_logic/shortage_stop_reason.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>

namespace tarvelin {
namespace {

TEST(ShortageStopReason, TellsTheUrlsNeverFetchedFromThoseNotStored) {
  struct Row {
    std::uint64_t unfetched;
    std::uint64_t not_stored;
    std::string said;  // after the shortage and its wait
  };
  const Row rows[] = {
      {580, 20, "580 URLs were left unfetched, and 20 were fetched but not stored"},
      {1, 1, "1 URL was left unfetched, and 1 was fetched but not stored"},
      {599, 0, "599 URLs were left unfetched"},
      {0, 3, "no URL was left unfetched, but 3 were fetched and not stored"},
      {0, 0, "every URL of the site was fetched, but other requests were not"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(shortage_stop_reason(ENFILE, row.unfetched, row.not_stored),
              "The crawl stopped: too many open files in the system, and none came free within "
              "30 s; " +
                  row.said);
  }
}

// A shortage of threads names threads and the system's reason, and no descriptor.
TEST(ShortageStopReason, AShortageOfThreadsSaysNoThreadCouldBeStarted) {
  EXPECT_EQ(thread_shortage_stop_reason(EAGAIN, 40, 0),
            "The crawl stopped: no thread could be started: Resource temporarily unavailable, and "
            "none could be within 30 s; 40 URLs were left unfetched");
  EXPECT_EQ(thread_shortage_stop_reason(0, 0, 2),
            "The crawl stopped: no thread could be started: Resource temporarily unavailable, and "
            "none could be within 30 s; no URL was left unfetched, but 2 were fetched and not "
            "stored");
}

}  // namespace
}  // namespace tarvelin
