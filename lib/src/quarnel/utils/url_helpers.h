// Small stateless functions on URL text shared by the crawl engine, the analyzers and the
// report writers: host and port, same-site test, segment names, path depth, suffix tests,
// lower-case hex and the cleaning of URL attribute values.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/hex.h"
#include "base/regex.h"

namespace tarvelin::base {
class Url;
}

namespace tarvelin {

// A segment's name and its compiled pattern, in the order the configuration lists them.
using CompiledSegment = std::pair<std::string, base::Regex>;

// The host of an absolute URL and, when it names a port other than its scheme's default,
// ":" and the port ("example.com:8080", "[::1]:8443"). Absent when the text does not parse
// or the URL has no host, or only an empty one (file:///x).
std::optional<std::string> url_host_port(std::string_view url);

// Whether `host` is `base` or a subdomain of it, after dropping a leading lower-case "www."
// from each and lower-casing ASCII letters. Not symmetric; a port must match exactly.
bool same_host_ignoring_www(std::string_view host, std::string_view base);

// The domain name that decides whether a link leaves its page's site: the URL's host when it
// is a domain, with one leading "www." dropped; empty for an IP address and for a URL without
// a host. A view into `url`.
std::string_view site_domain(const base::Url& url);

// The name of the first segment whose pattern matches anywhere in `page_url`; absent without
// a list or a match.
std::optional<std::string> segment_for_url(
    const std::optional<std::vector<CompiledSegment>>& segments, std::string_view page_url);

// Number of non-empty segments of the parsed URL's path; UINT64_MAX when it does not parse,
// so that unparsable URLs sort last.
std::uint64_t url_path_depth(std::string_view url);

// The text before its first "?" or "#" (a view into `url`; not parsed).
std::string_view strip_query_and_fragment(std::string_view url);

// The text before its first "#": the URL a client sends for it (a view into `url`; not parsed).
std::string_view strip_fragment(std::string_view url);

// Whether the URL without query and fragment ends with `suffix`, ASCII case-insensitively.
bool url_path_ends_with(std::string_view url, std::string_view suffix);

// Two lower-case hex digits per byte, no separators.
using base::to_hex_lower;

// An attribute value holding a URL as the checks read it: every backslash removed, then the
// double quotes at both ends.
std::string clean_attribute_value(std::string_view value);

}  // namespace tarvelin
