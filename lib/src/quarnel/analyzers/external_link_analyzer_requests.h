// The requests of the external-link check: each target asked with HEAD (GET where HEAD is
// refused or gets no answer), judged by its status, its body never read.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/http/http_client.h"
#include "quarnel/issues/warning_output.h"

namespace tarvelin::net_guard {
class GuardedResolver;
}

namespace tarvelin {

inline constexpr std::string_view kDefaultExternalLinkUserAgent = "Tarvelin/1.0";
inline constexpr std::chrono::milliseconds kExternalLinkTimeout{10000};
inline constexpr std::size_t kExternalLinkMaxRedirects = 10;

// How the check's client is built. Each page builds its own client from these, so nothing
// (connections included) passes from one page to the next.
struct ExternalLinkRequests {
  std::string user_agent{kDefaultExternalLinkUserAgent};
  // The crawl's network guard: every target, redirect and connected address is vetted.
  bool network_guard = false;
  // For each request, its redirects included.
  std::chrono::milliseconds timeout = kExternalLinkTimeout;
  // The guarded client's resolver; null means a new one with the system's lookup.
  std::shared_ptr<const net_guard::GuardedResolver> resolver;
};

// The check's client: the time-out, at most 10 redirects, the user agent, and the guard when
// it is on. A user agent that is not a valid header value is left out rather than losing the
// check; a client that cannot be built at all gives nothing.
std::optional<http::HttpClient> build_external_link_client(const ExternalLinkRequests& requests);

// The issue of one target, or nothing when it answers with a 2xx status.
std::optional<WarningOutput> check_external_link(const http::HttpClient& client,
                                                 const std::string& url);

// The issues of the targets, in list order; none when no client can be built. The requests
// run one after another on the calling thread, so each target costs at most two time-outs.
std::vector<WarningOutput> check_external_links(const ExternalLinkRequests& requests,
                                                const std::vector<std::string>& urls);

}  // namespace tarvelin
