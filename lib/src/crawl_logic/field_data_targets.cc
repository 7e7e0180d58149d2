/*
 * Filters crawled pages by status and URL scheme, and orders URLs so that a limit drops the
 * deepest and longest ones first. The two functions share no state.
 */
#include "crawl_logic/field_data_targets.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <tuple>

#include "base/url.h"
#include "quarnel/utils/url_helpers.h"

namespace tarvelin {

bool is_ok_http_page(const storage::PageRecord& row) {
  if (row.status_code != 200) return false;
  const std::optional<base::Url> url = base::Url::parse(row.url);
  if (!url) return false;
  return url->scheme() == "http" || url->scheme() == "https";
}

std::vector<std::string> sort_pages_by_depth(const std::vector<std::string>& urls,
                                             std::size_t limit) {
  struct Keyed {
    std::uint64_t depth;
    // Points into the caller's `urls`, so sorting moves small records and only the selected texts
    // are copied.
    const std::string* url;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(urls.size());
  for (const std::string& url : urls) keyed.push_back({url_path_depth(url), &url});
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    // std::string compares its bytes as unsigned char.
    return std::forward_as_tuple(a.depth, a.url->size(), *a.url) <
           std::forward_as_tuple(b.depth, b.url->size(), *b.url);
  });
  std::vector<std::string> selected;
  const std::size_t count = std::min(limit, keyed.size());
  selected.reserve(count);
  for (std::size_t i = 0; i < count; ++i) selected.push_back(*keyed[i].url);
  return selected;
}

}  // namespace tarvelin
