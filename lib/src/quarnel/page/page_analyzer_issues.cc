#include "quarnel/page/page_analyzer_issues.h"

#include <utility>
#include <variant>

namespace tarvelin {

IssueMerge::IssueMerge(std::vector<WarningOutput>& issues) : issues_(issues) {
  seen_.reserve(issues.size() + 16);
  for (const WarningOutput& held : issues) seen_.insert(held.message);
}

void IssueMerge::merge(std::vector<WarningOutput> found) {
  for (WarningOutput& issue : found) merge_one(std::move(issue));
}

void IssueMerge::merge_one(WarningOutput issue) {
  if (seen_.insert(issue.message).second) issues_.push_back(std::move(issue));
}

void run_analyzers(const std::vector<std::unique_ptr<Analyzer>>& analyzers,
                   const base::html::Document& document, const base::Url& page_url,
                   IssueMerge& issues) {
  for (const auto& analyzer : analyzers) {
    AnalyzerResult result = analyzer->analyze(document, page_url);
    if (auto* found = std::get_if<std::vector<WarningOutput>>(&result)) {
      issues.merge(std::move(*found));
    }
  }
}

}  // namespace tarvelin
