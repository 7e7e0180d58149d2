#include "quarnel/page/page_analyzer_factory.h"

#include <algorithm>

#include "quarnel/analyzers/external_link_analyzer.h"
#include "quarnel/analyzers/structured_data_analyzer.h"
#include "quarnel/analyzers/web_vitals_analyzer.h"
#include "quarnel/page_result/stored_size.h"

namespace tarvelin {
namespace {

// Reports the issues of a web-vitals run made before the check was built, or, when they were
// not all held, runs the estimates again.
class FoundWebVitalsIssues final : public Analyzer {
 public:
  explicit FoundWebVitalsIssues(HeldIssues& held)
      : complete_(held.complete()), issues_(held.take()) {}

  std::optional<AnalyzerError> check(const PageFacts& facts, const base::Url& url,
                                     IssueSink& sink) override {
    if (!complete_) return WebVitalsAnalyzer().check(facts, url, sink);
    for (WarningOutput& issue : issues_) sink.add(std::move(issue));
    issues_.clear();
    return std::nullopt;
  }

 private:
  bool complete_;
  std::vector<WarningOutput> issues_;
};

// The structured-data check with its markup items bounded by the room its section of the
// page's result has left when it runs. It reads the page's budget on its run only: the check
// stays with the page's analyzer, which may move, after the run.
class StructuredDataInRoom final : public Analyzer {
 public:
  explicit StructuredDataInRoom(const OutputBudget& budget) : budget_(&budget) {}

  std::optional<AnalyzerError> check(const PageFacts& facts, const base::Url& url,
                                     IssueSink& sink) override {
    bound();
    return check_.check(facts, url, sink);
  }
  void hand_over(SectionSink& sections) override { check_.hand_over(sections); }

 private:
  void bound() {
    if (budget_ == nullptr) return;
    check_.item_property_bytes =
        std::min(check_.item_property_bytes, budget_->room(OutputSection::kStructuredData));
    budget_ = nullptr;
  }

  const OutputBudget* budget_;
  StructuredDataAnalyzer check_;
};

}  // namespace

// Each issue takes twice its stored size, as the merge takes it (IssueMerge). The first that
// does not fit ends the holding: the list is given back at once.
void HeldIssues::add(WarningOutput issue) {
  if (!complete_) return;
  const std::uint64_t bytes = 2 * stored_size(issue);
  if (bytes > left_) {
    complete_ = false;
    std::vector<WarningOutput>().swap(issues_);
    return;
  }
  left_ -= bytes;
  issues_.push_back(std::move(issue));
}

std::unique_ptr<Analyzer> build_structured_data_check(const PageCheckContext& page) {
  if (page.output_budget) return std::make_unique<StructuredDataInRoom>(*page.output_budget);
  return std::make_unique<StructuredDataAnalyzer>();
}

std::unique_ptr<Analyzer> build_external_link_check(const PageCheckContext& page) {
  return std::make_unique<ExternalLinkAnalyzer>(std::string(page.page_url), page.settings);
}

std::unique_ptr<Analyzer> build_web_vitals_check(const PageCheckContext& page) {
  if (page.web_vitals_issues) {
    return std::make_unique<FoundWebVitalsIssues>(*page.web_vitals_issues);
  }
  return std::make_unique<WebVitalsAnalyzer>();
}

}  // namespace tarvelin
