// Which of the known AI crawlers a site's robots.txt shuts out of its root, and what that costs.
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "quarnel/audit/check_table.h"
#include "quarnel/issues/warning_output.h"

namespace tarvelin::ai_readiness {

// The AI crawler access check: what it issues, at which level, and the categories that gate it.
extern const CheckTable kAiCrawlerAccessTable;

enum class AiCrawlerKind { kTraining, kSearch, kUserAction };

struct AiCrawler {
  std::string_view name;  // the user-agent token robots.txt groups name
  std::string_view vendor;
  AiCrawlerKind kind;
};

inline constexpr std::array<AiCrawler, 13> kAiCrawlers = {{
    {"GPTBot", "OpenAI", AiCrawlerKind::kTraining},
    {"OAI-SearchBot", "OpenAI", AiCrawlerKind::kSearch},
    {"ChatGPT-User", "OpenAI", AiCrawlerKind::kUserAction},
    {"ClaudeBot", "Anthropic", AiCrawlerKind::kTraining},
    {"Claude-SearchBot", "Anthropic", AiCrawlerKind::kSearch},
    {"Claude-User", "Anthropic", AiCrawlerKind::kUserAction},
    {"PerplexityBot", "Perplexity", AiCrawlerKind::kSearch},
    {"Perplexity-User", "Perplexity", AiCrawlerKind::kUserAction},
    {"Google-Extended", "Google", AiCrawlerKind::kTraining},
    {"Applebot-Extended", "Apple", AiCrawlerKind::kTraining},
    {"CCBot", "Common Crawl", AiCrawlerKind::kTraining},
    {"Bytespider", "ByteDance", AiCrawlerKind::kTraining},
    {"meta-externalagent", "Meta", AiCrawlerKind::kTraining},
}};

struct AiCrawlerAccess {
  AiCrawler crawler;
  bool allowed = true;
};

// One row per known crawler, in table order: whether robots.txt lets it fetch "/". An empty
// text allows every crawler.
std::vector<AiCrawlerAccess> resolve_ai_crawler_access(std::string_view robots_txt);

// "ai_readiness.all_ai_crawlers_blocked" alone when every crawler is blocked; else one finding
// per blocked crawler by its kind, then "ai_readiness.no_retrieval_access" when no search
// crawler may fetch the site.
std::vector<WarningOutput> check_ai_crawler_access(std::string_view robots_txt);

}  // namespace tarvelin::ai_readiness
