// The interface of a per-page check.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/url.h"
#include "quarnel/issues/issue_sink.h"
#include "quarnel/issues/warning_output.h"
#include "quarnel/page_facts/page_facts.h"
#include "quarnel/page_result/section_sink.h"

namespace tarvelin {

// Why one check gave up on a page. The page analyzer drops it and goes on with the next check.
struct AnalyzerError {
  std::string message;
};

using AnalyzerResult = std::variant<std::vector<WarningOutput>, AnalyzerError>;

// One check, built fresh for each page and run once on it. An object may keep what it found
// in its own state during the call; it never reads or writes files or the network itself
// unless its family says so.
class Analyzer {
 public:
  virtual ~Analyzer() = default;

  // Checks the page whose facts are gathered in `facts`, handing the issues to `sink` in the
  // order found, or returns the reason the check gave up, having handed over nothing. The page
  // analysis runs this, and so does run_on_document(): every caller takes the same path.
  virtual std::optional<AnalyzerError> check(const PageFacts& facts, const base::Url& page_url,
                                             IssueSink& sink) = 0;

  // Moves the section of the page result that the last check() wrote into `sections`. The page
  // analysis calls it right after a check that did not give up. A check whose findings are all
  // issues writes no section: this one hands over nothing.
  virtual void hand_over(SectionSink& sections);

 protected:
  // Hands the issues of `result` to `sink` in order, or returns its error.
  static std::optional<AnalyzerError> forward(AnalyzerResult result, IssueSink& sink);
};

using AnalyzerList = std::vector<std::unique_ptr<Analyzer>>;

}  // namespace tarvelin
