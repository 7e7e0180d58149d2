// The web-vitals checks of a page (category 17): six loading and responsiveness metrics
// estimated from the markup alone, each rated by the issues the markup shows for it, and the
// per-resource budget checks.
//
// No timing, network or rendering data reaches the analyzer: a metric's value is a
// placeholder and a resource's size is ten times the length of its URL. The page analyzer runs
// one instance directly on every page for the page's metrics and score (summarize_web_vitals);
// the category's check reports that run's issues.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/html/document.h"
#include "base/html/element.h"
#include "base/url.h"
#include "quarnel/analyzers/analyzer.h"
#include "quarnel/analyzers/preload_links.h"
#include "quarnel/audit/check_table.h"
#include "quarnel/issues/warning_output.h"
#include "quarnel/page_result/web_vital_metric.h"

namespace tarvelin {

// The web vitals check: what it issues, at which level, and the categories that gate it.
extern const CheckTable kWebVitalsAnalyzerTable;

// Reference thresholds of the metrics ("LCP_GOOD" 2500 ... "TBT_POOR" 600). Only the Total
// Blocking Time pair rates anything: the other metrics are rated by their issue count.
double web_vitals_threshold(std::string_view name);

// The byte budget of a resource kind: "total_page" 1600000, "image" 200000, "script" 150000,
// "stylesheet" 100000, "font" 50000.
std::uint64_t web_vitals_resource_budget(std::string_view kind);

// One resource the analyzer has seen.
struct VitalsResource {
  std::string_view resource_type;  // "script", "stylesheet", "image" or "font"
  std::uint64_t size = 0;          // estimated bytes

  friend bool operator==(const VitalsResource&, const VitalsResource&) = default;
};

class WebVitalsAnalyzer final : public Analyzer {
 public:
  // In estimation order. A metric's issues are those that fit the room the web-vitals section
  // of the page's stored result had when the run began (PageFacts::room); the others are only
  // counted, in issues_not_built.
  std::vector<WebVitalMetric> metrics;
  std::vector<VitalsResource> resources;  // the load estimates' scripts, then the budget checks'
  // One per metric that is not good, in the order of the metrics' names, then one per resource
  // with findings, in resource order; built within the same room, and counted past it.
  std::vector<std::string> recommendations;
  std::size_t recommendations_not_built = 0;
  std::optional<std::string> page_url;   // set by check()
  double estimated_blocking_time = 0.0;  // the Total Blocking Time value; nothing changes it
  bool check_load_metrics = true;        // First Contentful Paint, Time to Interactive, TBT
  bool check_resources = true;           // the per-resource budget checks
  bool check_layout_shift = true;        // Cumulative Layout Shift

  // The metric estimates' issues, then the budget checks', each handed to `sink` as it is
  // found. Never gives up on a page.
  std::optional<AnalyzerError> check(const PageFacts& facts, const base::Url& page_url,
                                     IssueSink& sink) override;

  // Runs the estimates, appends their metrics to `metrics` and returns their issues.
  std::vector<WarningOutput> estimate_web_vitals_metrics(const base::html::Document& document);

  // Whether `reference` points to another host than the page: only absolute http(s) texts can.
  bool is_external_url(std::string_view reference) const;
};

// Whether a preload link for the element's resource (its src, else its href, else the empty
// text) sits among the descendants of its parent element.
bool has_preload_link(const base::html::Element& element, NearbyPreloadLinks& preload_links);

// The rating of a metric by its number of issues: none Good, 1 to 4 NeedsImprovement, more
// Poor.
VitalRating count_rating(std::size_t issues) noexcept;

}  // namespace tarvelin
