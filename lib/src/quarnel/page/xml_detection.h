// Whether a fetched page is an XML document (a feed, a sitemap, an XML file) rather than HTML.
#pragma once

#include <string_view>

#include "quarnel/http/header_map.h"

namespace tarvelin {

// True when the first of these holds, tested from the cheapest on: the header "content-type"
// (name exactly so) contains "application/xml" or "text/xml" (case-sensitive); the URL ends
// with ".xml" in any case; the body, white space trimmed, begins with "<?xml", or with "<"
// and one of "?xml-stylesheet", "rss", "feed", "sitemap", "urlset" (case-sensitive).
bool detect_xml(const http::HeaderMap& headers, std::string_view url, std::string_view html);

}  // namespace tarvelin
