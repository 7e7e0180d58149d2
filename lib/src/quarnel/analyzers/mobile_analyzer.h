// The mobile-friendliness checks of a page (category 13): the viewport declaration, touch
// targets, responsive images, inline font sizes, the breakpoints of inline media queries, and
// how images, frames and render-blocking resources load. Markup only: no external style sheet
// or layout reaches them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/html/document.h"
#include "base/url.h"
#include "quarnel/analyzers/analyzer.h"
#include "quarnel/audit/check_table.h"
#include "quarnel/issues/issue_sink.h"
#include "quarnel/issues/warning_output.h"

namespace tarvelin {

// The mobile check: what it issues, at which level, and the categories that gate it.
extern const CheckTable kMobileAnalyzerTable;

// One media-query header of an inline style sheet.
struct MediaQuery {
  std::string query;                        // from "@media" to the first "{", inclusive
  std::optional<std::uint32_t> breakpoint;  // its min-width in px
  std::vector<WarningOutput> issues;

  friend bool operator==(const MediaQuery&, const MediaQuery&) = default;
};

// Lives for one page. Every issue key begins with "mobile.".
class MobileAnalyzer final : public Analyzer {
 public:
  std::vector<MediaQuery> media_queries;  // of the last run, in the order found
  std::uint32_t min_font_size_px = 16;
  bool check_resource_loading = true;  // lazy loading, blocking resources, hints, service worker

  // Never gives up on a page; the page URL is not read. A page of many small links has an
  // undersized-target issue per link: reported as found, they never make one list.
  std::optional<AnalyzerError> check(const PageFacts& facts, const base::Url& page_url,
                                     IssueSink& issues) override;
};

}  // namespace tarvelin
