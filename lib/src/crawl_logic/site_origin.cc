#include "crawl_logic/site_origin.h"

#include "base/url.h"

namespace tarvelin {

std::optional<std::string> site_origin(std::string_view url) {
  const std::optional<base::Url> parsed = base::Url::parse(url);
  if (!parsed) return std::nullopt;
  const std::string_view scheme = parsed->scheme();
  if (scheme != "http" && scheme != "https") return std::nullopt;
  if (!parsed->has_host() || parsed->hostname().empty()) return std::nullopt;
  // host() is the host and ":port", the parser having dropped a default port already.
  std::string origin(scheme);
  origin += "://";
  origin += parsed->host();
  return origin;
}

}  // namespace tarvelin
