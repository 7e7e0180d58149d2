// Whether a fetched page is an XML document (a feed, a sitemap, an XML file) rather than HTML.
#pragma once

#include <string_view>

#include "quarnel/http/header_map.h"

namespace tarvelin {

// True when the header "content-type" (name exactly so) contains "application/xml" or
// "text/xml" (case-sensitive). Otherwise false for a page the server calls HTML (text/html or
// application/xhtml+xml) whose first element after the XML prolog is <html>: XHTML. Otherwise
// true when the URL ends with ".xml" in any case, or the body, white space trimmed, begins
// with "<?xml", or with "<" and one of "?xml-stylesheet", "rss", "feed", "sitemap", "urlset"
// (case-sensitive).
bool detect_xml(const http::HeaderMap& headers, std::string_view url, std::string_view html);

}  // namespace tarvelin
