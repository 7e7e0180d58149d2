// The 45 top-level members of a page result, in the order every JSON form writes them.
#pragma once

#include <string>
#include <vector>

namespace tarvelin {

// Supplies one fixed list of member names for checks that depend on order, with "url" at index 0
// and "redirected_to" at index 44. The list is built on the first call, which C++ makes
// thread-safe, and later calls return a reference to the same vector. Callers can keep that
// reference but cannot change the list; adding, removing or moving a name shifts the positions
// after it.
inline const std::vector<std::string>& page_output_member_order() {
  static const std::vector<std::string> names = {
      "url",
      "base_domain",
      "encoding",
      "title",
      "description",
      "author",
      "hostname",
      "sitename",
      "date",
      "og_title",
      "og_description",
      "og_image",
      "twitter_title",
      "twitter_description",
      "twitter_image",
      "warnings",
      "internal_links",
      "external_links",
      "total_word_count",
      "content_hash",
      "headings",
      "additional_info",
      "ttfb_millis",
      "total_load_time_millis",
      "stylesheets",
      "scripts",
      "images",
      "web_vitals_metrics",
      "web_vitals_score",
      "web_vitals_recommendations",
      "css_analysis",
      "structured_data_analysis",
      "javascript_analysis",
      "anthropic_analysis",
      "deepseek_analysis",
      "openai_analysis",
      "gemini_analysis",
      "accessibility_analysis",
      "link_analysis",
      "ssl_expiration_date",
      "ssl_issuer_name",
      "ngrams_1",
      "ngrams_2",
      "ngrams_3",
      "redirected_to",
  };
  return names;
}

}  // namespace tarvelin
