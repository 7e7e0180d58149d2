/*
 * Answers questions about URLs by two routes. Host, site and depth questions rely on a parsed URL,
 * while the stripping, suffix and cleaning functions work on the raw text and so accept input that
 * does not parse. Functions returning a string_view point into their argument, which must outlive
 * the result.
 */
#include "quarnel/utils/url_helpers.h"

#include "base/url.h"

namespace tarvelin {
namespace {

// Changes only A to Z, so bytes of UTF-8 sequences pass through untouched and the length stays the
// same.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  }
  return out;
}

std::string normalize_site(std::string_view host) {
  if (host.substr(0, 4) == "www.") host.remove_prefix(4);
  return ascii_lower(host);
}

}  // namespace

std::optional<std::string> url_host_port(std::string_view url) {
  const auto parsed = base::Url::parse(url);
  if (!parsed || parsed->hostname().empty()) return std::nullopt;
  return std::string(parsed->host());
}

bool same_host_ignoring_www(std::string_view host, std::string_view base) {
  const std::string h = normalize_site(host);
  const std::string b = normalize_site(base);
  // The character before the suffix must be a dot. With base "example.com", "shop.example.com" has
  // one at index 4 and matches, while "notexample.com" has "t" at index 2 and does not.
  if (h == b) return true;
  // An empty base names no site, so nothing is its subdomain.
  return !b.empty() && h.size() > b.size() && h.ends_with(b) && h[h.size() - b.size() - 1] == '.';
}

std::string_view site_domain(const base::Url& url) {
  std::string_view domain = url.domain().value_or("");
  if (domain.starts_with("www.")) domain.remove_prefix(4);
  return domain;
}

std::optional<std::string> segment_for_url(
    const std::optional<std::vector<CompiledSegment>>& segments, std::string_view page_url) {
  if (!segments) return std::nullopt;
  // List order decides when several patterns match, so a broad pattern placed early hides the
  // later ones.
  for (const auto& [name, pattern] : *segments) {
    if (pattern.is_match(page_url)) return name;
  }
  return std::nullopt;
}

std::uint64_t url_path_depth(std::string_view url) {
  const auto parsed = base::Url::parse(url);
  if (!parsed) return UINT64_MAX;
  std::uint64_t depth = 0;
  std::string_view path = parsed->pathname();
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    // A slash at position 0 marks an empty segment and is not counted: "/a//b/" gives 2.
    if (slash != 0) ++depth;
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return depth;
}

std::string_view strip_query_and_fragment(std::string_view url) {
  // Without either character find_first_of returns npos, and substr then keeps the whole text.
  return url.substr(0, url.find_first_of("?#"));
}

std::string_view strip_fragment(std::string_view url) { return url.substr(0, url.find('#')); }

bool url_path_ends_with(std::string_view url, std::string_view suffix) {
  return ascii_lower(strip_query_and_fragment(url)).ends_with(ascii_lower(suffix));
}

std::string clean_attribute_value(std::string_view value) {
  // Most values hold no backslash and no quotes at their ends: one copy, no second pass.
  std::string cleaned;
  if (value.find('\\') == std::string_view::npos) {
    cleaned = value;
  } else {
    cleaned.reserve(value.size());
    for (char c : value) {
      if (c != '\\') cleaned.push_back(c);
    }
  }
  const std::size_t first = cleaned.find_first_not_of('"');
  // Covers empty input and values made up only of quotes and backslashes.
  if (first == std::string::npos) return {};
  const std::size_t last = cleaned.find_last_not_of('"');
  if (first == 0 && last + 1 == cleaned.size()) return cleaned;
  // For \"/a\" the cleaned text is "/a" with its quotes, first is 1 and last is 2, so two
  // characters remain: /a.
  return cleaned.substr(first, last - first + 1);
}

}  // namespace tarvelin
