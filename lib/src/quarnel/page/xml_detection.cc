#include "quarnel/page/xml_detection.h"

#include <array>

#include "base/html/ascii_case.h"
#include "base/unicode.h"

namespace tarvelin {
namespace {

// Only the start of the first tag's name is compared, so "<sitemapindex" and "<rss2" count.
constexpr std::array<std::string_view, 5> kXmlRootStarts = {"?xml-stylesheet", "rss", "feed",
                                                            "sitemap", "urlset"};

bool xml_content_type(const http::HeaderMap& headers) {
  auto entry = headers.find("content-type");
  if (entry == headers.end()) return false;
  const std::string& value = entry->second;
  return value.find("application/xml") != std::string::npos ||
         value.find("text/xml") != std::string::npos;
}

// No character outside ASCII lower-cases to '.', 'x', 'm' or 'l', so comparing the last four
// bytes without regard to ASCII case equals lower-casing the whole URL first.
bool xml_url(std::string_view url) {
  constexpr std::string_view kSuffix = ".xml";
  return url.size() >= kSuffix.size() &&
         base::html::detail::equals_ascii_ci(url.substr(url.size() - kSuffix.size()), kSuffix);
}

// The tests look only at the start of the body, which trailing white space cannot change.
bool xml_body(std::string_view html) {
  std::string_view trimmed = base::trim_start_white_space(html);
  if (trimmed.starts_with("<?xml")) return true;
  if (!trimmed.starts_with('<')) return false;
  std::string_view tag = trimmed.substr(1);
  for (std::string_view start : kXmlRootStarts) {
    if (tag.starts_with(start)) return true;
  }
  return false;
}

}  // namespace

bool detect_xml(const http::HeaderMap& headers, std::string_view url, std::string_view html) {
  return xml_content_type(headers) || xml_url(url) || xml_body(html);
}

}  // namespace tarvelin
