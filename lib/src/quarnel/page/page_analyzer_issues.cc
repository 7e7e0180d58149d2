#include "quarnel/page/page_analyzer_issues.h"

#include <utility>

#include "quarnel/page_result/stored_size.h"

namespace tarvelin {

IssueMerge::IssueMerge(std::vector<WarningOutput>& issues, OutputBudget& budget)
    : issues_(issues), budget_(budget) {
  seen_.reserve(issues.size() + 16);
  for (const WarningOutput& held : issues) seen_.insert(held.message);
}

void IssueMerge::merge(std::vector<WarningOutput> found) {
  for (WarningOutput& issue : found) add(std::move(issue));
}

// A refused message is not remembered: a page that runs out of room may report many, and the
// set would hold them all. A message refused twice is counted twice.
void IssueMerge::add(WarningOutput issue) {
  if (seen_.contains(issue.message)) return;
  if (!budget_.take(OutputSection::kIssues, 2 * stored_size(issue))) {
    budget_.leave_out("warnings", 1);
    return;
  }
  seen_.insert(issue.message);
  issues_.push_back(std::move(issue));
}

void run_analyzers(std::span<const std::unique_ptr<Analyzer>> analyzers, const PageFacts& facts,
                   const base::Url& page_url, IssueMerge& issues, SectionSink& sections) {
  for (const auto& analyzer : analyzers) {
    if (!analyzer->check(facts, page_url, issues)) analyzer->hand_over(sections);
  }
}

}  // namespace tarvelin
