// The interface of a per-page check.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/html/document.h"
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

  // The issues found on the page, in the order found, or the reason the check gave up.
  virtual AnalyzerResult analyze(const base::html::Document& document,
                                 const base::Url& page_url) = 0;

  // Hands the issues analyze() would return to `sink`, in the same order, or returns the reason
  // the check gave up, having handed over nothing. This one runs analyze() and forwards its
  // list; a check that finds an issue per element reports each as found instead, so that the
  // page never holds its whole list.
  virtual std::optional<AnalyzerError> analyze_into(const base::html::Document& document,
                                                    const base::Url& page_url, IssueSink& sink);

  // What the page analysis runs: analyze_into() on the facts' document, in this form. A check
  // that reads the page's gathered facts instead of walking the document itself overrides it,
  // and then gives the same issues from either entry.
  virtual std::optional<AnalyzerError> check(const PageFacts& facts, const base::Url& page_url,
                                             IssueSink& sink);

  // Moves the section of the page result that the last check() wrote into `sections`. The page
  // analysis calls it right after a check that did not give up. A check whose findings are all
  // issues writes no section: this one hands over nothing.
  virtual void hand_over(SectionSink& sections);

 protected:
  // Hands the issues of `result` to `sink` in order, or returns its error.
  static std::optional<AnalyzerError> forward(AnalyzerResult result, IssueSink& sink);
};

}  // namespace tarvelin
