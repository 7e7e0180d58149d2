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

// The server calls the page HTML: its media type is text/html, or XHTML's
// application/xhtml+xml.
bool html_content_type(const http::HeaderMap& headers) {
  auto entry = headers.find("content-type");
  if (entry == headers.end()) return false;
  std::string_view media_type = entry->second;
  media_type = base::trim_white_space(media_type.substr(0, media_type.find(';')));
  return base::html::detail::equals_ascii_ci(media_type, "text/html") ||
         base::html::detail::equals_ascii_ci(media_type, "application/xhtml+xml");
}

// Skips what may stand before the root element of an XML document: white space, the XML
// declaration and other processing instructions, comments and the doctype (with an internal
// subset in brackets). Empty when one of them is not closed.
std::string_view skip_prolog(std::string_view text) {
  for (;;) {
    text = base::trim_start_white_space(text);
    std::size_t end = std::string_view::npos;
    if (text.starts_with("<?")) {
      end = text.find("?>");
      if (end != std::string_view::npos) end += 2;
    } else if (text.starts_with("<!--")) {
      end = text.find("-->", 4);
      if (end != std::string_view::npos) end += 3;
    } else if (text.starts_with("<!")) {
      const std::size_t subset = text.find_first_of("[>");
      end =
          subset != std::string_view::npos && text[subset] == '[' ? text.find(']', subset) : subset;
      if (end != std::string_view::npos) end = text.find('>', end);
      if (end != std::string_view::npos) end += 1;
    } else {
      return text;
    }
    if (end == std::string_view::npos) return {};
    text.remove_prefix(end);
  }
}

// The first element after the prolog is <html> (its name in any case).
bool html_root(std::string_view html) {
  const std::string_view root = skip_prolog(html);
  constexpr std::string_view kName = "<html";
  if (root.size() < kName.size() ||
      !base::html::detail::equals_ascii_ci(root.substr(0, kName.size()), kName)) {
    return false;
  }
  if (root.size() == kName.size()) return true;
  const char next = root[kName.size()];
  return next == '>' || next == '/' || next == ' ' || next == '\t' || next == '\n' ||
         next == '\r' || next == '\f';
}

}  // namespace

bool detect_xml(const http::HeaderMap& headers, std::string_view url, std::string_view html) {
  if (xml_content_type(headers)) return true;
  // An XHTML page served as HTML starts like an XML document, but it is a page to audit as
  // HTML: metadata, content and links.
  if (html_content_type(headers) && html_root(html)) return false;
  return xml_url(url) || xml_body(html);
}

}  // namespace tarvelin
