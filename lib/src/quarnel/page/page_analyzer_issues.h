// How the issues of the page's checks come together on the page.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/html/document.h"
#include "base/url.h"
#include "quarnel/analyzers/analyzer.h"
#include "quarnel/issues/issue_sink.h"
#include "quarnel/issues/warning_output.h"
#include "quarnel/page_facts/page_facts.h"
#include "quarnel/page_result/output_budget.h"
#include "quarnel/page_result/section_sink.h"

namespace tarvelin {

// The page's issue list together with the message texts already reported on it. Merging
// appends only issues whose message is new, so the first report of a message wins whatever
// its key or severity, and only while the page's budget has room for it (an issue is stored
// twice: in the page's result and on its own). Issues appended to the list directly, past the
// merge, are neither tested nor remembered.
class IssueMerge final : public IssueSink {
 public:
  // Remembers the messages `issues` holds now; the list and the budget must outlive the merge.
  IssueMerge(std::vector<WarningOutput>& issues, OutputBudget& budget);
  // The same without a bound on the list.
  explicit IssueMerge(std::vector<WarningOutput>& issues) : IssueMerge(issues, unbounded_) {}

  void merge(std::vector<WarningOutput> found);
  void add(WarningOutput issue) override;

 private:
  OutputBudget unbounded_;
  std::vector<WarningOutput>& issues_;
  OutputBudget& budget_;
  std::unordered_set<std::string> seen_;
};

// Runs each check once on the page's facts, in order, merging its issues as it hands them over
// and taking its section right after it; a check that gives up is skipped and hands over no
// section.
void run_analyzers(std::span<const std::unique_ptr<Analyzer>> analyzers, const PageFacts& facts,
                   const base::Url& page_url, IssueMerge& issues, SectionSink& sections);

}  // namespace tarvelin
