// The analysis result of one page: its fields in a fixed order, which is also the order of the
// 45 members of its JSON object (the metadata record gives twelve of them, in its own order).
// Optional fields are written as null when they hold nothing.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/text_map.h"
#include "quarnel/issues/warning_output.h"
#include "quarnel/page_result/accessibility_result.h"
#include "quarnel/page_result/ai_analysis.h"
#include "quarnel/page_result/css_analysis.h"
#include "quarnel/page_result/javascript_analysis.h"
#include "quarnel/page_result/link_info.h"
#include "quarnel/page_result/page_metadata.h"
#include "quarnel/page_result/structured_data_analysis.h"
#include "quarnel/page_result/web_vital_metric.h"

namespace tarvelin {

// Heading level ("h1") or info name to its texts.
using TextListMap = std::map<std::string, std::vector<std::string>>;
// N-gram text to the number of times it occurs, in byte order of the texts.
using NgramCounts = base::TextMap<std::uint32_t>;

struct PageOutput {
  std::string url;
  std::string base_domain;
  std::string encoding;
  PageMetadata metadata;  // title .. twitter_image: twelve members of the JSON object
  std::vector<WarningOutput> warnings;
  std::vector<std::string> internal_links;
  std::vector<std::string> external_links;
  std::uint64_t total_word_count = 0;
  std::optional<std::string> content_hash;
  std::optional<TextListMap> headings;
  std::optional<TextListMap> additional_info;
  std::optional<std::uint64_t> ttfb_millis;
  std::optional<std::uint64_t> total_load_time_millis;
  std::vector<std::string> stylesheets;
  std::vector<std::string> scripts;
  std::vector<std::string> images;
  std::map<std::string, WebVitalMetric> web_vitals_metrics;  // keyed by the metric's name
  double web_vitals_score = 0.0;
  std::vector<std::string> web_vitals_recommendations;
  std::optional<CssAnalysis> css_analysis;
  std::optional<StructuredDataAnalysis> structured_data_analysis;
  std::optional<JavaScriptAnalysis> javascript_analysis;
  std::optional<AiAnalysis> anthropic_analysis;
  std::optional<AiAnalysis> deepseek_analysis;
  std::optional<AiAnalysis> openai_analysis;
  std::optional<AiAnalysis> gemini_analysis;
  std::optional<AccessibilityResult> accessibility_analysis;
  std::optional<std::vector<LinkInfo>> link_analysis;
  std::optional<std::string> ssl_expiration_date;
  std::optional<std::string> ssl_issuer_name;
  std::optional<NgramCounts> ngrams_1;
  std::optional<NgramCounts> ngrams_2;
  std::optional<NgramCounts> ngrams_3;
  std::optional<std::string> redirected_to;

  friend bool operator==(const PageOutput&, const PageOutput&) = default;
};

}  // namespace tarvelin
