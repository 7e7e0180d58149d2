// The page-analysis settings of one crawl: built once from the crawl's configuration, then
// read without a lock by every page analysis of that crawl.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "quarnel/audit/category_filter.h"
#include "quarnel/config/ai_provider.h"
#include "quarnel/config/segment.h"

namespace tarvelin {

// One provider's configured model, key and custom prompt. The key is a secret: it never goes
// into a log line or an error text.
struct AiProviderSettings {
  std::string model;
  std::optional<std::string> api_key;
  std::optional<std::string> custom_prompt;
  AiProvider provider = AiProvider::kAnthropic;
};

struct AnalyzerSettings {
  std::string user_agent;
  AiProviderSettings anthropic;
  AiProviderSettings deepseek;
  AiProviderSettings openai;
  AiProviderSettings gemini;
  std::vector<Segment> segments;
  // The roots of a page's body text; absent means the whole body.
  std::optional<std::vector<std::string>> content_selectors;
  // Subtrees left out of the body text.
  std::optional<std::vector<std::string>> exclude_selectors;
  CategoryFilter category_filter{AuditProfile::kFull};
  bool disable_external_links = false;
  bool use_anthropic = false;
  bool use_deepseek = false;
  bool use_openai = false;
  bool use_gemini = false;
  bool enable_semantic_analysis = false;
  bool spa = false;
  bool network_guard = false;

  // User agent "Tarvelin/1.0", each provider with its default model and neither key nor
  // prompt, no segments, no content selectors, the seven exclusion selectors, a full-profile
  // filter with empty sets, every switch off.
  static AnalyzerSettings defaults();
};

}  // namespace tarvelin
