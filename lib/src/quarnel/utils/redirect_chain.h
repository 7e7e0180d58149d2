// How long a chain of redirects the crawl follows.
#pragma once

#include <cstdint>

namespace tarvelin {

// Browsers give up after this many redirects, and so does the crawl: a URL reached through
// this many is fetched, and where it leads is not. A server that answers every missing URL with
// a redirect to a longer one would otherwise lead the crawl on without end. The broken-links
// export calls a longer chain broken.
inline constexpr std::uint32_t kLongestRedirectChain = 20;

}  // namespace tarvelin
