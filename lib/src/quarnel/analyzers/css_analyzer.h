// The CSS checks of a page, from its markup alone: the stylesheet links (listed, never
// fetched) and their preload hints, the CSS text of its style elements (size, !important,
// vendor prefixes, colours, units, duplicate selectors), its style attributes, media queries,
// colour and font-size accessibility and render-blocking stylesheets.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/html/document.h"
#include "base/url.h"
#include "quarnel/analyzers/analyzer.h"
#include "quarnel/audit/check_table.h"
#include "quarnel/issues/issue_sink.h"
#include "quarnel/issues/warning_output.h"
#include "quarnel/page_facts/page_facts.h"
#include "quarnel/page_result/css_analysis.h"

namespace tarvelin {

// The CSS check: what it issues, at which level, and the categories that gate it.
extern const CheckTable kCssAnalyzerTable;

// Lives for one page: run once, then its record is handed over to the page's result. The
// limits are broken only by a greater value. Never gives an error.
class CssAnalyzer final : public Analyzer {
 public:
  std::optional<CssAnalysis> analysis;                // the record of the last run
  std::uint64_t max_inline_stylesheet_size = 500000;  // bytes of one style element's CSS
  std::uint64_t max_style_attributes = 10;            // elements with a style attribute
  std::uint64_t max_color_variations = 20;            // distinct colours in one style element
  bool check_accessibility = true;  // text colour without background, tiny font sizes
  bool check_performance = true;    // render-blocking and print stylesheets

  // Replaces the record with one for the page and hands `sink` the run's issues: those of the
  // stylesheet links, of the style elements and style attributes, the missing media queries,
  // then the accessibility, performance and duplicate-selector issues. Every issue key begins
  // with "css.".
  std::optional<AnalyzerError> check(const PageFacts& facts, const base::Url& page_url,
                                     IssueSink& sink) override;
  void hand_over(SectionSink& sections) override;
};

}  // namespace tarvelin
