// The accessibility checks of a page: images without alternative text, links and buttons
// without an accessible name, inputs without a label, the document language and skipped heading
// levels. The page analysis runs them on every HTML page, whatever the audit profile.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "base/html/document.h"
#include "base/url.h"
#include "quarnel/analyzers/analyzer.h"
#include "quarnel/audit/check_table.h"
#include "quarnel/issues/issue_sink.h"
#include "quarnel/issues/warning_output.h"
#include "quarnel/page_facts/page_facts.h"
#include "quarnel/page_result/accessibility_result.h"
#include "quarnel/page_result/entry_room.h"

namespace tarvelin {

// The accessibility check: what it issues, at which level, and the categories that gate it.
extern const CheckTable kAccessibilityAnalyzerTable;

// Finds the page's violations (rules in a fixed order, the elements of one rule in document
// order) and appends to `violations` those that `room` holds, counting the others in it; hands
// `issues` one issue per violation the list held before, then one per violation found, in order.
// The issues carry the violations' fixed English messages and keys, no help link and the severity
// of their key. Returns how many violations the page has. Never fails.
std::size_t analyze_accessibility(const PageFacts& facts,
                                  std::vector<AccessibilityViolation>& violations,
                                  IssueSink& issues, EntryRoom& room);

// 100 without violations, five less for each one, never below 0.
double accessibility_score(std::size_t violation_count) noexcept;

// Lives for one page: run once, then its result is handed over to the page's. Never gives an
// error.
class AccessibilityAnalyzer final : public Analyzer {
 public:
  AccessibilityResult result;  // of the last run

  // Replaces the result with the page's violations and their score, and hands `sink` one issue
  // per violation. The score counts every violation, also those whose issue the page's sink
  // already holds, and those the page's stored result has no room for.
  std::optional<AnalyzerError> check(const PageFacts& facts, const base::Url& page_url,
                                     IssueSink& sink) override;
  void hand_over(SectionSink& sections) override;
};

}  // namespace tarvelin
