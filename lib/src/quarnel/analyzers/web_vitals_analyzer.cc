/*
 * Estimates web-vitals metrics from a page's markup and turns the findings into issues, metric
 * records and recommendations. check gathers the elements once, puts them in a run together with
 * the sink and the room for stored output, then estimates the metrics, recommends improvements and
 * checks the resource budgets, in that order. For each metric a MetricIssues object passes every
 * issue on to the sink, keeps a copy while there is room, and builds the recommendation text
 * alongside. Finishing it appends the metric and its recommendation to two lists whose matching
 * order recommend_metrics relies on.
 */
#include "quarnel/analyzers/web_vitals_analyzer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <numeric>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "base/contains.h"
#include "base/number.h"
#include "quarnel/analyzers/web_vitals_analyzer_steps.h"
#include "quarnel/page_result/stored_size.h"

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

// The header's extern declaration gives this constexpr table external linkage; without it the name
// would be local to this file.
constexpr CheckTable kWebVitalsAnalyzerTable = {
    "web vitals", kWebVitalsAnalyzerGates, kWebVitalsAnalyzerIssues, {}};

namespace {

using base::contains;
using base::html::Document;
using base::html::Element;
using web_vitals::MetricIssues;
using web_vitals::VitalsElements;
using web_vitals::VitalsRun;

struct Threshold {
  std::string_view name;
  double value;
};

// Looked up by exact name in web_vitals_threshold. The times are in milliseconds; the layout shift
// values are plain scores without a unit.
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

// The budgets are decimal: 200'000 bytes is less than 200 KiB, which would be 204'800.
constexpr std::array<Budget, 5> kResourceBudgets = {{
    {"total_page", 1'600'000},
    {"image", 200'000},
    {"script", 150'000},
    {"stylesheet", 100'000},
    {"font", 50'000},
}};

// The issue counts from which a metric rated by them needs improvement, and is poor.
constexpr std::size_t kNeedsImprovementIssues = 1;
// Both bounds are inclusive: four issues still need improvement, the fifth makes the metric poor.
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
    // The width is widened to 64 bits before the multiplication, so the product of two 32-bit
    // numbers cannot overflow: 70000 by 70000 is 4'900'000'000, already past 32 bits.
    const std::uint64_t area =
        std::uint64_t{number_attribute(candidate, "width").value_or(0)} * *height;
    // The strict comparison keeps the earlier candidate on a tie, and since the search starts from
    // 0 it also keeps out a candidate without a readable width.
    if (area > largest_area) {
      largest = candidate;
      largest_area = area;
    }
  }
  return largest;
}

void estimate_largest_contentful_paint(VitalsRun& run, const VitalsElements& elements,
                                       NearbyPreloadLinks& preload_links) {
  const std::optional<Element> element = lcp_element(elements.lcp_candidates);
  // Leaving before MetricIssues is built means that a page without a usable candidate gets no
  // record of this metric at all, rather than one rated good.
  if (!element) return;
  MetricIssues found(run, "Largest Contentful Paint");
  const std::string_view tag = element->name();
  if (tag == "img") {
    if (!element->has_attr("loading")) {
      found.add(make_simple_warning("web_vitals.lcp_image_missing_loading"));
    }
    if (!element->has_attr("srcset")) {
      found.add(make_simple_warning("web_vitals.lcp_image_missing_srcset"));
    }
  } else if (tag == "video") {
    if (!element->has_attr("preload")) {
      found.add(make_simple_warning("web_vitals.lcp_video_missing_preload"));
    }
  } else if (!element->has_attr("font-display")) {
    found.add(make_simple_warning("web_vitals.lcp_text_missing_font_display"));
  }
  // Tested for every kind of element, in addition to the findings of its tag, so an img without
  // loading, srcset and a preload link gives three issues.
  if (!has_preload_link(*element, preload_links)) {
    found.add(make_simple_warning("web_vitals.lcp_missing_preload"));
  }
  std::move(found).finish_count_rated();
}

// Always records its metric, even without findings. Blocking scripts and inline handlers add one
// issue each, whatever their number, but every matching inline script adds its own. Three blocking
// scripts, two handlers and one script with a loop word make three issues, which needs
// improvement.
void estimate_first_input_delay(VitalsRun& run, const VitalsElements& elements) {
  MetricIssues found(run, "First Input Delay");
  if (elements.blocking_scripts > 0) {
    found.add(make_warning("web_vitals.found_blocking_scripts",
                           {{"count", std::to_string(elements.blocking_scripts)}}));
  }
  if (elements.inline_handlers > 0) {
    found.add(make_warning("web_vitals.found_inline_handlers",
                           {{"count", std::to_string(elements.inline_handlers)}}));
  }
  for (const std::string& script : elements.inline_scripts) {
    // Substrings: "before" holds "for".
    if (contains(script, "while") || contains(script, "for")) {
      found.add(make_simple_warning("web_vitals.heavy_computation"));
    }
  }
  std::move(found).finish_count_rated();
}

// Raises one issue for each offending element, so five images without dimensions are enough to
// rate the metric poor.
void estimate_cumulative_layout_shift(VitalsRun& run, const VitalsElements& elements) {
  MetricIssues found(run, "Cumulative Layout Shift");
  for (const Element& image : elements.images) {
    if (!image.has_attr("width") || !image.has_attr("height")) {
      found.add(make_warning("web_vitals.image_missing_dimensions",
                             {{"url", image.attr("src").value_or("")}}));
    }
  }
  for (const Element& container : elements.dynamic) {
    const std::optional<std::string_view> style = container.attr("style");
    // Only the inline style attribute is read; a min-height set in a stylesheet does not count.
    if (!style || !contains(*style, "min-height")) {
      found.add(make_simple_warning("web_vitals.dynamic_content_missing_dimensions"));
    }
  }
  for (const std::string& style : elements.styles) {
    // Each style text is judged as a whole: one "font-display:" anywhere in it satisfies all its
    // @font-face rules, and several rules without it give one issue.
    if (contains(style, "@font-face") && !contains(style, "font-display:")) {
      found.add(make_simple_warning("web_vitals.font_missing_display"));
    }
  }
  for (const Element& element : elements.lazy_data) {
    // An absent attribute compares unequal to "lazy" and is therefore reported too.
    if (element.attr("loading") != "lazy") {
      found.add(make_simple_warning("web_vitals.async_resource_missing_lazy"));
    }
  }
  std::move(found).finish_count_rated();
}

// The bytes a text takes inside a stored string: without its quotes and separator.
std::uint64_t written_bytes(std::string_view text) { return stored_string_size(text) - 3; }

}  // namespace

// An unknown name gives 0.0 and no error, so a misspelt name looks like a threshold of zero.
double web_vitals_threshold(std::string_view name) {
  for (const Threshold& threshold : kThresholds) {
    if (threshold.name == name) return threshold.value;
  }
  return 0.0;
}

// An unknown kind gives a budget of 0, which no caller can tell from a real one by the value
// alone.
std::uint64_t web_vitals_resource_budget(std::string_view kind) {
  for (const Budget& budget : kResourceBudgets) {
    if (budget.kind == kind) return budget.bytes;
  }
  return 0;
}

VitalRating count_rating(std::size_t issues) noexcept {
  // The higher bound must be tested first, because five issues also satisfy the lower one.
  if (issues >= kPoorIssues) return VitalRating::kPoor;
  if (issues >= kNeedsImprovementIssues) return VitalRating::kNeedsImprovement;
  return VitalRating::kGood;
}

bool has_preload_link(const Element& element, NearbyPreloadLinks& preload_links) {
  return preload_links.has(element, web_vitals::element_reference(element));
}

// The metrics, resources and recommendations are appended to what the analyzer already holds,
// while page_url and recommendations_not_built are replaced by each run.
std::optional<AnalyzerError> WebVitalsAnalyzer::check(const PageFacts& facts, const base::Url& url,
                                                      IssueSink& sink) {
  page_url = std::string(url.href());
  const VitalsElements elements = web_vitals::gather_vitals_elements(facts);
  const std::size_t scripts = elements.scripts_with_src.size();
  // The scripts count twice when both flags are set, since the load estimates and the budget
  // checks each record them. Ten scripts, two stylesheets, five images and one font preload
  // reserve 10 + 18 = 28 places.
  resources.reserve(resources.size() + (check_load_metrics ? scripts : 0) +
                    (check_resources
                         ? scripts + elements.stylesheets.size() + elements.images_with_src.size() +
                               elements.font_preloads.size()
                         : 0));
  web_vitals::VitalsRun run(*this, sink, facts.room(OutputSection::kWebVitals));
  web_vitals::estimate_metrics(run, facts.document(), elements);
  // Must follow the estimates, whose results it reads, and precede the budget checks, so that the
  // metrics' recommendations come before those of the resources.
  web_vitals::recommend_metrics(run);
  if (check_resources) web_vitals::check_resource_budgets(run, elements);
  // Read last, because the budget checks draw on the same recommendation room.
  recommendations_not_built = run.recommendation_room.not_built();
  return std::nullopt;
}

// Gives the run unlimited room, so no issue is left out of the metrics. It builds no
// recommendations for the caller and leaves page_url as it was.
std::vector<WarningOutput> WebVitalsAnalyzer::estimate_web_vitals_metrics(
    const Document& document) {
  std::vector<WarningOutput> issues;
  IssueList list(issues);
  web_vitals::VitalsRun run(*this, list, std::numeric_limits<std::uint64_t>::max());
  // The temporary PageFacts lives until the end of this full expression, so it outlasts the whole
  // call of estimate_metrics. Moving the gathering to a statement of its own would end it sooner.
  web_vitals::estimate_metrics(run, document,
                               web_vitals::gather_vitals_elements(PageFacts(document)));
  return issues;
}

namespace web_vitals {

// The start is measured before it is moved. If it does not fit by itself, the text stays empty and
// the size stays past the room, which makes add ignore every message.
Recommendation::Recommendation(std::string start, std::uint64_t room)
    : room_(room), stored_bytes_(stored_string_size(start)) {
  if (stored_bytes_ <= room_) text_ = std::move(start);
}

// Past the room the size only needs to stay past it: the messages are no longer measured.
void Recommendation::add(std::string_view message) {
  constexpr std::string_view kSeparator = ", ";
  if (stored_bytes_ > room_) return;
  if (has_messages_) stored_bytes_ += kSeparator.size();
  // The quotes and separator of the stored string were counted once with the start, so a message
  // adds only its own bytes. A start of 20 written bytes counts 23; messages of 30 and 10 bytes
  // bring it to 53 and then 53 + 2 + 10 = 65.
  stored_bytes_ += written_bytes(message);
  if (stored_bytes_ > room_) {
    // Swapping with an empty string gives the buffer up at once; clear() would usually keep its
    // capacity. The size is left past the room as the mark of a text that did not fit.
    std::string().swap(text_);
    return;
  }
  if (has_messages_) text_ += kSeparator;
  text_ += message;
  // Set last, because both separator tests above must see the state before this message: the first
  // message gets no separator, neither in the size nor in the text.
  has_messages_ = true;
}

// The name is moved only in the body, since the initialiser of recommendation_ still reads it.
MetricIssues::MetricIssues(VitalsRun& run, std::string name)
    : run_(run), room_(run.room), recommendation_("Improve " + name + " metric: ", run.room) {
  metric_.name = std::move(name);
}

// The count covers every issue, so the rating does not depend on the room. Once the room is closed
// an issue is only counted as skipped and its stored size is no longer worked out.
void MetricIssues::add(WarningOutput issue) {
  ++count_;
  recommendation_.add(issue.message);
  if (!room_.open()) {
    room_.skip();
  } else if (room_.take(stored_size(issue))) {
    metric_.issues.push_back(issue);
  }
  // The sink receives every issue, kept or not. The move must come last, since the lines above
  // read the message and copy the issue.
  run_.sink.add(std::move(issue));
}

// Callable only on an rvalue, because it moves the metric and recommendation out; the object must
// not be used afterwards. The two lists grow together here, also for a good metric, so that equal
// positions belong together. An object that is never finished leaves no metric behind.
void MetricIssues::finish(double value, VitalRating rating) && {
  metric_.value = value;
  metric_.rating = rating;
  metric_.issues_not_built = room_.not_built();
  run_.state.metrics.push_back(std::move(metric_));
  run_.metric_recommendations.push_back(std::move(recommendation_));
}

// The order of the calls is the order of the metrics in the state. One NearbyPreloadLinks serves
// both paint estimates.
void estimate_metrics(VitalsRun& run, const Document& document, const VitalsElements& elements) {
  NearbyPreloadLinks preload_links(document);
  estimate_largest_contentful_paint(run, elements, preload_links);
  estimate_first_input_delay(run, elements);
  if (run.state.check_layout_shift) estimate_cumulative_layout_shift(run, elements);
  if (run.state.check_load_metrics) {
    estimate_first_contentful_paint(run, elements, preload_links);
    estimate_time_to_interactive(run, elements);
    estimate_total_blocking_time(run, elements);
  }
}

void recommend_metrics(VitalsRun& run) {
  // The run's metrics are the last of the state's.
  const std::span<const WebVitalMetric> metrics =
      std::span(run.state.metrics).last(run.metric_recommendations.size());
  // Indexes are sorted instead of the metrics, which keeps the estimation order in the state and
  // lets one index reach both lists. If the state held six metrics before a run that adds six, the
  // span covers places 6 to 11 and its index 0 matches the run's first recommendation.
  std::vector<std::size_t> by_name(metrics.size());
  std::iota(by_name.begin(), by_name.end(), std::size_t{0});
  std::sort(by_name.begin(), by_name.end(),
            [&](std::size_t a, std::size_t b) { return metrics[a].name < metrics[b].name; });
  for (const std::size_t index : by_name) {
    if (metrics[index].rating == VitalRating::kGood) continue;
    Recommendation& recommendation = run.metric_recommendations[index];
    // The size is taken from the room before the text is moved out, so a recommendation that does
    // not fit is never appended.
    if (run.recommendation_room.take(recommendation.stored_bytes())) {
      run.state.recommendations.push_back(recommendation.take());
    }
  }
}

}  // namespace web_vitals
}  // namespace tarvelin
