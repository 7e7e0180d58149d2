// CrawlConfig: the one record that describes a crawl. Hosts fill it through the C interface;
// the crawl run reads a few fields of the host's record and then works from a copy of its own
// (the effective configuration), so copies are deep and independent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quarnel/config/ai_provider.h"
#include "quarnel/config/segment.h"

namespace tarvelin {

inline constexpr char kDefaultUserAgent[] = "tarvelin v26.11.18";
inline constexpr char kDefaultDbPath[] = "crawl.db";

// Fields in declaration order. An optional text distinguishes absent from present-but-empty.
struct CrawlConfig {
  std::string url;
  std::optional<std::string> log_file;
  std::uint64_t concurrent_requests = 20;
  std::uint64_t rate_limit = 50;  // milliseconds before each page dispatch
  std::optional<std::uint64_t> max_pages;
  bool spa = false;
  bool is_sitemap = false;
  bool disable_external_links = false;
  bool ignore_robots = false;
  std::string locale = "en";

  bool use_anthropic = false;
  std::optional<std::string> anthropic_api_key;
  std::string anthropic_model{default_model(AiProvider::kAnthropic)};
  std::optional<std::string> anthropic_prompt_file;

  bool use_deepseek = false;
  std::optional<std::string> deepseek_api_key;
  std::string deepseek_model{default_model(AiProvider::kDeepSeek)};
  std::optional<std::string> deepseek_prompt_file;

  bool use_openai = false;
  std::optional<std::string> openai_api_key;
  std::string openai_model{default_model(AiProvider::kOpenAi)};
  std::optional<std::string> openai_prompt_file;

  bool use_gemini = false;
  std::optional<std::string> gemini_api_key;
  std::string gemini_model{default_model(AiProvider::kGemini)};
  std::optional<std::string> gemini_prompt_file;

  std::string user_agent = kDefaultUserAgent;
  std::optional<std::string> html_templates_dir;
  std::string device = "auto";
  std::string audit_profile = "full";
  // Present by default; absent still means kDefaultDbPath to the crawl run.
  std::optional<std::string> db_path = std::string(kDefaultDbPath);
  bool enable_semantic_analysis = false;
  std::optional<std::string> semantic_query;
  std::optional<std::string> model_path;
  std::uint64_t query_limit = 10;
  std::vector<Segment> segments;
  bool enable_force_directed_graph = false;
  bool enable_tree_graph = false;
  bool enable_word_cloud = false;

  // Not reachable through the C interface: configurations made there keep these defaults.
  std::optional<std::string> crux_api_key;
  bool enable_net_guard = false;
  std::optional<std::uint64_t> crux_max_urls;  // absent means 50

  // Every default with `url` set to the start URL.
  static CrawlConfig with_url(std::string url);
};

// Every default and an empty `url`.
CrawlConfig default_crawl_config();

}  // namespace tarvelin
