// The page-analysis settings of one crawl: built once from the crawl's configuration, then
// read without a lock by every page analysis of that crawl.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "quarnel/audit/category_filter.h"
#include "quarnel/config/crawl_config.h"
#include "quarnel/config/segment.h"
#include "quarnel/providers/ai_provider_settings.h"
#include "quarnel/providers/send_with_retry.h"

namespace tarvelin {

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
  // Where the providers' requests go and the clock their retries run on: the built-in
  // addresses and real time, except in tests.
  SendContext provider_context;

  // User agent "Tarvelin/1.0", each provider with its default model and neither key nor
  // prompt, no segments, no content selectors, the seven exclusion selectors, a full-profile
  // filter with empty sets, every switch off.
  static AnalyzerSettings defaults();
};

// The crawl's settings: the configuration's user agent, segments and switches, the defaults'
// selector lists, the given filter, and for each switched-on provider its configured key, model
// and prompt file (read here, once per crawl). A switched-off provider keeps its default model
// and neither key nor prompt; its prompt file is never read.
AnalyzerSettings build_ai_analyzers(const CrawlConfig& config,
                                    const CategoryFilter& category_filter);

}  // namespace tarvelin
