/*
 * Parses the robots.txt text anew for each known crawler, asks whether the root path is open to
 * it, and turns the refusals into findings. The check works on those resolved rows: it settles the
 * case where no crawler gets in first, and only then reports blocked crawlers one by one.
 */
#include "quarnel/site_ai_readiness/ai_crawler_access.h"

#include <algorithm>
#include <string>

#include "quarnel/crawler/robots_rules.h"

namespace tarvelin::ai_readiness {
namespace {
constexpr Category kAiCrawlerAccessGates[] = {Category::kAiReadiness};
// These keys are repeated as literals in the functions below, so a renamed key has to change in
// both places.
constexpr IssueRule kAiCrawlerAccessIssues[] = {
    {"ai_readiness.training_bot_blocked", Severity::kLow},
    {"ai_readiness.search_bot_blocked", Severity::kHigh},
    {"ai_readiness.user_action_bot_blocked", Severity::kMedium},
    {"ai_readiness.all_ai_crawlers_blocked", Severity::kHigh},
    {"ai_readiness.no_retrieval_access", Severity::kHigh},
};
}  // namespace

// The extern declaration in the header gives this constant external linkage; a constexpr variable
// is otherwise local to its file.
constexpr CheckTable kAiCrawlerAccessTable = {
    "AI crawler access", kAiCrawlerAccessGates, kAiCrawlerAccessIssues, {}};

namespace {

std::string_view blocked_key(AiCrawlerKind kind) {
  switch (kind) {
    case AiCrawlerKind::kTraining:
      return "ai_readiness.training_bot_blocked";
    case AiCrawlerKind::kSearch:
      return "ai_readiness.search_bot_blocked";
    case AiCrawlerKind::kUserAction:
      return "ai_readiness.user_action_bot_blocked";
  }
  // Reached only by a value outside the enumerators. Without a default label, a compiler can warn
  // when a new kind has no case.
  return "ai_readiness.training_bot_blocked";
}

}  // namespace

std::vector<AiCrawlerAccess> resolve_ai_crawler_access(std::string_view robots_txt) {
  std::vector<AiCrawlerAccess> rows;
  rows.reserve(kAiCrawlers.size());
  for (const AiCrawler& crawler : kAiCrawlers) {
    const crawler::RobotsRules rules = crawler::parse_robots_txt(robots_txt, crawler.name);
    rows.push_back({crawler, crawler::robots_path_allowed(rules, "/")});
  }
  return rows;
}

std::vector<WarningOutput> check_ai_crawler_access(std::string_view robots_txt) {
  const std::vector<AiCrawlerAccess> rows = resolve_ai_crawler_access(robots_txt);
  const auto allowed = [](const AiCrawlerAccess& row) { return row.allowed; };
  // Past this return at least one crawler is allowed.
  if (std::none_of(rows.begin(), rows.end(), allowed)) {
    return {make_warning("ai_readiness.all_ai_crawlers_blocked",
                         {{"count", std::to_string(rows.size())}})};
  }
  std::vector<WarningOutput> findings;
  bool search_allowed = false;
  for (const AiCrawlerAccess& row : rows) {
    if (row.crawler.kind == AiCrawlerKind::kSearch && row.allowed) search_allowed = true;
    if (row.allowed) continue;
    findings.push_back(make_warning(blocked_key(row.crawler.kind),
                                    {{"bot", row.crawler.name}, {"vendor", row.crawler.vendor}}));
  }
  // With only the three search crawlers of the table blocked, the result is their three findings
  // and this one, four in all.
  if (!search_allowed && !findings.empty()) {
    findings.push_back(make_simple_warning("ai_readiness.no_retrieval_access"));
  }
  return findings;
}

}  // namespace tarvelin::ai_readiness
