// The site-level AI-readiness audit: the site's robots.txt and llms.txt, fetched once per crawl
// and checked for the AI crawlers they shut out and for a usable map of the site.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/url.h"
#include "quarnel/http/http_client.h"
#include "quarnel/issues/warning_output.h"

namespace tarvelin::ai_readiness {

// The most of a site file's text that is audited.
inline constexpr std::size_t kSiteFileTextLimit = 524'288;

// What the fetch of a site file gave: the text of the file, or nothing when the site answered
// without it; an error when no answer came at all, or the body of a 2xx answer broke off.
using SiteFileFetch = http::HttpResult<std::optional<std::string>>;

// The text of `path` resolved against the site root: the body of a 2xx answer, decoded by the
// charset of its Content-Type (UTF-8 without one, bad sequences replaced) and cut to at most
// kSiteFileTextLimit bytes on a character boundary. The body is read only as far as the cut
// needs, however large the file. Nothing for a path that does not resolve, another status or a
// redirect chain the client's policy stops: the site has no such file for a crawler. The
// client's error when no answer came (no connection, a failed name lookup, a time-out, the
// network guard's refusal), and the body's error when a 2xx body broke off: such a file may
// well exist. Nothing is logged.
SiteFileFetch fetch_site_file(const http::HttpClient& client, const base::Url& site_root,
                              std::string_view path);

// The robots.txt findings (an absent file checked as an empty one), then the llms.txt ones. A
// file whose fetch got no answer is not checked at all: it is neither empty nor missing.
std::vector<WarningOutput> audit_site_ai_readiness(const SiteFileFetch& robots_txt,
                                                   const SiteFileFetch& llms_txt);

}  // namespace tarvelin::ai_readiness
