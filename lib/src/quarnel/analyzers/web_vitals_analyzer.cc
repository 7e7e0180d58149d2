#include "quarnel/analyzers/web_vitals_analyzer.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "base/contains.h"
#include "base/number.h"
#include "quarnel/analyzers/web_vitals_analyzer_steps.h"

namespace tarvelin {
namespace {
constexpr Category kWebVitalsAnalyzerGates[] = {Category::kWebVitals};
constexpr IssueRule kWebVitalsAnalyzerIssues[] = {
    {"web_vitals.lcp_image_missing_loading", Severity::kLow},
    {"web_vitals.lcp_image_missing_srcset", Severity::kLow},
    {"web_vitals.lcp_video_missing_preload", Severity::kHigh},
    {"web_vitals.lcp_text_missing_font_display", Severity::kHigh},
    {"web_vitals.lcp_missing_preload", Severity::kLow},
    {"web_vitals.found_blocking_scripts", Severity::kMedium},
    {"web_vitals.found_inline_handlers", Severity::kHigh},
    {"web_vitals.heavy_computation", Severity::kLow},
    {"web_vitals.image_missing_dimensions", Severity::kHigh},
    {"web_vitals.dynamic_content_missing_dimensions", Severity::kHigh},
    {"web_vitals.font_missing_display", Severity::kHigh},
    {"web_vitals.async_resource_missing_lazy", Severity::kHigh},
    {"web_vitals.found_blocking_resources", Severity::kMedium},
    {"web_vitals.no_critical_css", Severity::kLow},
    {"web_vitals.missing_preconnect", Severity::kLow},
    {"web_vitals.total_js_size_exceeds", Severity::kHigh},
    {"web_vitals.potential_long_task", Severity::kLow},
    {"web_vitals.high_network_requests", Severity::kHigh},
    {"web_vitals.document_write_blocks_parsing", Severity::kHigh},
    {"web_vitals.large_dom_size", Severity::kMedium},
    {"web_vitals.found_third_party_scripts", Severity::kLow},
    {"web_vitals.critical_resource_late", Severity::kHigh},
    {"web_vitals.script_size_exceeds", Severity::kHigh},
    {"web_vitals.script_missing_async_defer", Severity::kMedium},
    {"web_vitals.script_not_minified", Severity::kHigh},
    {"web_vitals.stylesheet_size_exceeds", Severity::kHigh},
    {"web_vitals.stylesheet_missing_media", Severity::kLow},
    {"web_vitals.stylesheet_not_minified", Severity::kLow},
    {"web_vitals.image_size_exceeds", Severity::kHigh},
    {"web_vitals.image_missing_lazy_loading", Severity::kLow},
    {"web_vitals.image_missing_srcset", Severity::kLow},
    {"web_vitals.image_modern_format", Severity::kLow},
    {"web_vitals.font_size_exceeds", Severity::kHigh},
    {"web_vitals.font_missing_crossorigin", Severity::kHigh},
    {"web_vitals.font_not_woff2", Severity::kHigh},
    {"web_vitals.total_page_size_exceeds", Severity::kHigh},
};
}  // namespace

constexpr CheckTable kWebVitalsAnalyzerTable = {
    "web vitals", kWebVitalsAnalyzerGates, kWebVitalsAnalyzerIssues, {}};

namespace {

using base::contains;
using base::html::Document;
using base::html::Element;
using web_vitals::add_metric;
using web_vitals::count_rated;
using web_vitals::VitalsElements;

struct Threshold {
  std::string_view name;
  double value;
};

constexpr std::array<Threshold, 12> kThresholds = {{
    {"LCP_GOOD", 2500},
    {"LCP_POOR", 4000},
    {"FID_GOOD", 100},
    {"FID_POOR", 300},
    {"CLS_GOOD", 0.1},
    {"CLS_POOR", 0.25},
    {"FCP_GOOD", 1800},
    {"FCP_POOR", 3000},
    {"TTI_GOOD", 3800},
    {"TTI_POOR", 7300},
    {"TBT_GOOD", 200},
    {"TBT_POOR", 600},
}};

struct Budget {
  std::string_view kind;
  std::uint64_t bytes;
};

constexpr std::array<Budget, 5> kResourceBudgets = {{
    {"total_page", 1'600'000},
    {"image", 200'000},
    {"script", 150'000},
    {"stylesheet", 100'000},
    {"font", 50'000},
}};

// The issue counts from which a metric rated by them needs improvement, and is poor.
constexpr std::size_t kNeedsImprovementIssues = 1;
constexpr std::size_t kPoorIssues = 5;

// A number attribute as the estimates read it: absent when missing or not a plain unsigned
// decimal.
std::optional<std::uint32_t> number_attribute(const Element& element, std::string_view name) {
  const std::optional<std::string_view> value = element.attr(name);
  return value ? base::parse_strict_u32(*value) : std::nullopt;
}

// The first candidate with the largest area above 0. A candidate without a readable height is
// passed over; an unreadable width counts as 0.
std::optional<Element> lcp_element(const std::vector<Element>& candidates) {
  std::optional<Element> largest;
  std::uint64_t largest_area = 0;
  for (const Element& candidate : candidates) {
    const std::optional<std::uint32_t> height = number_attribute(candidate, "height");
    if (!height) continue;
    const std::uint64_t area =
        std::uint64_t{number_attribute(candidate, "width").value_or(0)} * *height;
    if (area > largest_area) {
      largest = candidate;
      largest_area = area;
    }
  }
  return largest;
}

void estimate_largest_contentful_paint(WebVitalsAnalyzer& state, const VitalsElements& elements,
                                       NearbyPreloadLinks& preload_links,
                                       std::vector<WarningOutput>& issues) {
  const std::optional<Element> element = lcp_element(elements.lcp_candidates);
  if (!element) return;
  std::vector<WarningOutput> found;
  const std::string_view tag = element->name();
  if (tag == "img") {
    if (!element->has_attr("loading")) {
      found.push_back(make_simple_warning("web_vitals.lcp_image_missing_loading"));
    }
    if (!element->has_attr("srcset")) {
      found.push_back(make_simple_warning("web_vitals.lcp_image_missing_srcset"));
    }
  } else if (tag == "video") {
    if (!element->has_attr("preload")) {
      found.push_back(make_simple_warning("web_vitals.lcp_video_missing_preload"));
    }
  } else if (!element->has_attr("font-display")) {
    found.push_back(make_simple_warning("web_vitals.lcp_text_missing_font_display"));
  }
  if (!has_preload_link(*element, preload_links)) {
    found.push_back(make_simple_warning("web_vitals.lcp_missing_preload"));
  }
  add_metric(state, count_rated("Largest Contentful Paint", std::move(found)), issues);
}

void estimate_first_input_delay(WebVitalsAnalyzer& state, const VitalsElements& elements,
                                std::vector<WarningOutput>& issues) {
  std::vector<WarningOutput> found;
  if (elements.blocking_scripts > 0) {
    found.push_back(make_warning("web_vitals.found_blocking_scripts",
                                 {{"count", std::to_string(elements.blocking_scripts)}}));
  }
  if (elements.inline_handlers > 0) {
    found.push_back(make_warning("web_vitals.found_inline_handlers",
                                 {{"count", std::to_string(elements.inline_handlers)}}));
  }
  for (const std::string& script : elements.inline_scripts) {
    // Substrings: "before" holds "for".
    if (contains(script, "while") || contains(script, "for")) {
      found.push_back(make_simple_warning("web_vitals.heavy_computation"));
    }
  }
  add_metric(state, count_rated("First Input Delay", std::move(found)), issues);
}

void estimate_cumulative_layout_shift(WebVitalsAnalyzer& state, const VitalsElements& elements,
                                      std::vector<WarningOutput>& issues) {
  std::vector<WarningOutput> found;
  for (const Element& image : elements.images) {
    if (!image.has_attr("width") || !image.has_attr("height")) {
      found.push_back(make_warning("web_vitals.image_missing_dimensions",
                                   {{"url", image.attr("src").value_or("")}}));
    }
  }
  for (const Element& container : elements.dynamic) {
    const std::optional<std::string_view> style = container.attr("style");
    if (!style || !contains(*style, "min-height")) {
      found.push_back(make_simple_warning("web_vitals.dynamic_content_missing_dimensions"));
    }
  }
  for (const std::string& style : elements.styles) {
    if (contains(style, "@font-face") && !contains(style, "font-display:")) {
      found.push_back(make_simple_warning("web_vitals.font_missing_display"));
    }
  }
  for (const Element& element : elements.lazy_data) {
    if (element.attr("loading") != "lazy") {
      found.push_back(make_simple_warning("web_vitals.async_resource_missing_lazy"));
    }
  }
  add_metric(state, count_rated("Cumulative Layout Shift", std::move(found)), issues);
}

}  // namespace

double web_vitals_threshold(std::string_view name) {
  for (const Threshold& threshold : kThresholds) {
    if (threshold.name == name) return threshold.value;
  }
  return 0.0;
}

std::uint64_t web_vitals_resource_budget(std::string_view kind) {
  for (const Budget& budget : kResourceBudgets) {
    if (budget.kind == kind) return budget.bytes;
  }
  return 0;
}

VitalRating count_rating(std::size_t issues) noexcept {
  if (issues >= kPoorIssues) return VitalRating::kPoor;
  if (issues >= kNeedsImprovementIssues) return VitalRating::kNeedsImprovement;
  return VitalRating::kGood;
}

bool has_preload_link(const Element& element, NearbyPreloadLinks& preload_links) {
  return preload_links.has(element, web_vitals::element_reference(element));
}

AnalyzerResult WebVitalsAnalyzer::analyze(const Document& document, const base::Url& url) {
  return analyze_web_vitals(PageFacts(document), url);
}

std::optional<AnalyzerError> WebVitalsAnalyzer::check(const PageFacts& facts,
                                                      const base::Url& page_url, IssueSink& sink) {
  return forward(analyze_web_vitals(facts, page_url), sink);
}

std::vector<WarningOutput> WebVitalsAnalyzer::analyze_web_vitals(const PageFacts& facts,
                                                                 const base::Url& url) {
  page_url = std::string(url.href());
  const VitalsElements elements = web_vitals::gather_vitals_elements(facts);
  std::vector<WarningOutput> issues =
      web_vitals::estimate_metrics(*this, facts.document(), elements);
  if (check_resources) {
    std::vector<WarningOutput> budget_issues = web_vitals::check_resource_budgets(*this, elements);
    issues.insert(issues.end(), std::make_move_iterator(budget_issues.begin()),
                  std::make_move_iterator(budget_issues.end()));
  }
  return issues;
}

std::vector<WarningOutput> WebVitalsAnalyzer::estimate_web_vitals_metrics(
    const Document& document) {
  return web_vitals::estimate_metrics(*this, document,
                                      web_vitals::gather_vitals_elements(PageFacts(document)));
}

namespace web_vitals {

WebVitalMetric count_rated(std::string name, std::vector<WarningOutput> issues) {
  const VitalRating rating = count_rating(issues.size());
  return WebVitalMetric{std::move(name), 0.0, rating, std::move(issues)};
}

void add_metric(WebVitalsAnalyzer& state, WebVitalMetric metric,
                std::vector<WarningOutput>& issues) {
  issues.insert(issues.end(), metric.issues.begin(), metric.issues.end());
  state.metrics.push_back(std::move(metric));
}

std::vector<WarningOutput> estimate_metrics(WebVitalsAnalyzer& state, const Document& document,
                                            const VitalsElements& elements) {
  NearbyPreloadLinks preload_links(document);
  std::vector<WarningOutput> issues;
  estimate_largest_contentful_paint(state, elements, preload_links, issues);
  estimate_first_input_delay(state, elements, issues);
  if (state.check_layout_shift) estimate_cumulative_layout_shift(state, elements, issues);
  if (state.check_load_metrics) {
    estimate_first_contentful_paint(state, elements, preload_links, issues);
    estimate_time_to_interactive(state, elements, issues);
    estimate_total_blocking_time(state, elements, issues);
  }
  return issues;
}

}  // namespace web_vitals
}  // namespace tarvelin
