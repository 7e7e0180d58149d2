/*
 * Builds the error sentence of a crawl that ran out of descriptors or threads. Both public
 * functions join the shortage's text and the longest wait into an opening that ends in "; ", and
 * with_cost completes it from the two counts.
 */
#include "crawl_logic/shortage_stop_reason.h"

#include <cerrno>
#include <chrono>

#include "base/descriptor_shortage.h"
#include "base/thread_start.h"
#include "quarnel/http/descriptor_budget.h"

namespace tarvelin {
namespace {

// The site's URLs only: the checks of outbound links left undone are not counted.
std::string site_urls_were(std::uint64_t count) {
  return std::to_string(count) + (count == 1 ? " URL of the site was" : " URLs of the site were");
}

// `reason` ("The crawl stopped: ...; "), and what the stop cost.
std::string with_cost(const std::string& reason, std::uint64_t unfetched,
                      std::uint64_t not_stored) {
  // Both counts at 0 still means a stopped crawl, so the sentence says that other requests were
  // lost.
  if (unfetched == 0 && not_stored == 0) {
    return reason + "every URL of the site was fetched, but other requests were not";
  }
  const std::string were_not_stored =
      std::to_string(not_stored) + (not_stored == 1 ? " was" : " were");
  if (unfetched == 0) {
    return reason + "no URL of the site was left unfetched, but " + were_not_stored +
           " fetched and not stored";
  }
  // With 3 unfetched and 1 not stored this gives "3 URLs of the site were left unfetched, and 1
  // was fetched but not stored".
  std::string text = reason + site_urls_were(unfetched) + " left unfetched";
  if (not_stored > 0) text += ", and " + were_not_stored + " fetched but not stored";
  return text;
}

std::string longest_wait_seconds() {
  // The cast drops any fraction of a second.
  return std::to_string(
      std::chrono::duration_cast<std::chrono::seconds>(http::DescriptorBudget::kLongestWait)
          .count());
}

}  // namespace

std::string shortage_stop_reason(int error, std::uint64_t unfetched, std::uint64_t not_stored) {
  // An error of 0 means no errno was kept, so EMFILE stands in.
  return with_cost(
      "The crawl stopped: " + base::descriptor_shortage_text(error != 0 ? error : EMFILE) +
          ", and none came free within " + longest_wait_seconds() + " s; ",
      unfetched, not_stored);
}

std::string thread_shortage_stop_reason(int error, std::uint64_t unfetched,
                                        std::uint64_t not_stored) {
  return with_cost(
      "The crawl stopped: " + base::thread_start_failure_text(error != 0 ? error : EAGAIN) +
          ", and none could be within " + longest_wait_seconds() + " s; ",
      unfetched, not_stored);
}

}  // namespace tarvelin
