#include "quarnel/page/page_analyzer_issues.h"

#include <memory>
#include <string>
#include <unordered_set>
#include <utility>

namespace tarvelin {

void merge_issues(std::vector<WarningOutput>& issues, std::vector<WarningOutput> found) {
  // Messages of `found` are checked against a set, so a page with thousands of issues does
  // not compare every pair.
  std::unordered_set<std::string> known;
  known.reserve(issues.size() + found.size());
  for (const WarningOutput& held : issues) known.insert(held.message);
  for (WarningOutput& issue : found) {
    if (known.insert(issue.message).second) issues.push_back(std::move(issue));
  }
}

void run_analyzers(const std::vector<std::unique_ptr<Analyzer>>& analyzers,
                   const base::html::Document& document, const base::Url& page_url,
                   std::vector<WarningOutput>& issues) {
  for (const auto& analyzer : analyzers) {
    AnalyzerResult result = analyzer->analyze(document, page_url);
    if (auto* found = std::get_if<std::vector<WarningOutput>>(&result)) {
      merge_issues(issues, std::move(*found));
    }
  }
}

}  // namespace tarvelin
