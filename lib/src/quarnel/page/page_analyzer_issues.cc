#include "quarnel/page/page_analyzer_issues.h"

#include <utility>

namespace tarvelin {

IssueMerge::IssueMerge(std::vector<WarningOutput>& issues) : issues_(issues) {
  seen_.reserve(issues.size() + 16);
  for (const WarningOutput& held : issues) seen_.insert(held.message);
}

void IssueMerge::merge(std::vector<WarningOutput> found) {
  for (WarningOutput& issue : found) add(std::move(issue));
}

void IssueMerge::add(WarningOutput issue) {
  if (seen_.insert(issue.message).second) issues_.push_back(std::move(issue));
}

void run_analyzers(const std::vector<std::unique_ptr<Analyzer>>& analyzers, const PageFacts& facts,
                   const base::Url& page_url, IssueMerge& issues) {
  for (const auto& analyzer : analyzers) analyzer->check(facts, page_url, issues);
}

}  // namespace tarvelin
