// What builds the checks of one page: each registry row holds one of these builders.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "quarnel/analyzers/analyzer.h"
#include "quarnel/issues/issue_sink.h"
#include "quarnel/issues/warning_output.h"
#include "quarnel/page_result/output_budget.h"
#include "quarnel/providers/analyzer_settings.h"

namespace tarvelin {

// The issues of the page analyzer's own web-vitals run, held for the category's check to report
// at its turn instead of repeating the same estimates on the same document. They are held
// while all of them fit the room the page's issue list had when the run began, each taking
// what the merge takes for it, as on every ordinary page. Past that room none is held, and the
// check runs the estimates again at its turn, handing each issue over as found. Either way the
// page gets exactly the issues the run found, in order, and holds no more of them than it could
// keep.
class HeldIssues final : public IssueSink {
 public:
  explicit HeldIssues(std::uint64_t room) noexcept : left_(room) {}

  void add(WarningOutput issue) override;

  // Whether every issue of the run is held.
  bool complete() const noexcept { return complete_; }
  std::vector<WarningOutput> take() noexcept { return std::move(issues_); }

 private:
  std::vector<WarningOutput> issues_;
  std::uint64_t left_;
  bool complete_ = true;
};

// What a check may take from the page when it is built.
struct PageCheckContext {
  std::string_view page_url;  // the page URL as the crawl engine gave it
  const AnalyzerSettings& settings;
  // The issues of the page analyzer's own web-vitals run on this page, when it made one: the
  // category's check takes them over.
  HeldIssues* web_vitals_issues = nullptr;
  // The room of the page's stored result, when the check runs in a page's analysis: the
  // structured-data check bounds the markup items it builds by the room its section has left
  // when it runs, so that a small page's items are bounded before they are built.
  const OutputBudget* output_budget = nullptr;
};

// Builds a fresh check for the page, in its initial state.
using PageCheckBuilder = std::unique_ptr<Analyzer> (*)(const PageCheckContext& page);

// The builder of a check that takes nothing from the page.
template <typename Check>
std::unique_ptr<Analyzer> build_check(const PageCheckContext& /*page*/) {
  return std::make_unique<Check>();
}

// The structured-data check, its markup items bounded by the page's output budget when it has
// one.
std::unique_ptr<Analyzer> build_structured_data_check(const PageCheckContext& page);
// The external-link check for the page's URL, with the crawl's user agent and network guard.
std::unique_ptr<Analyzer> build_external_link_check(const PageCheckContext& page);
// The web-vitals check, reporting the issues the page analyzer's own run held, when it made one.
std::unique_ptr<Analyzer> build_web_vitals_check(const PageCheckContext& page);

}  // namespace tarvelin
