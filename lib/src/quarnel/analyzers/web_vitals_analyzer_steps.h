// Internal to the web-vitals analyzer: the elements its estimates and budget checks read,
// gathered in one walk of the document, where a run's findings go, and the steps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/html/document.h"
#include "base/html/element.h"
#include "quarnel/analyzers/preload_links.h"
#include "quarnel/analyzers/web_vitals_analyzer.h"
#include "quarnel/issues/issue_sink.h"
#include "quarnel/page_result/entry_room.h"

namespace tarvelin::web_vitals {

// Each list in document order; the selector each one stands for is named beside it.
struct VitalsElements {
  std::size_t element_count = 0;  // "*"
  // "img, video, h1, h2, .hero img, .banner img, [class*='hero'], [class*='banner']"
  std::vector<base::html::Element> lcp_candidates;
  std::size_t blocking_scripts = 0;            // "script:not([async]):not([defer])"
  std::size_t inline_handlers = 0;             // "[onclick], [onload], [onscroll]"
  std::vector<std::string> inline_scripts;     // the texts of "script:not([src])"
  std::vector<base::html::Element> images;     // "img"
  std::vector<base::html::Element> dynamic;    // "[data-dynamic], [id*='dynamic']"
  std::vector<std::string> styles;             // the texts of "style"
  std::vector<base::html::Element> lazy_data;  // "[data-src], [data-srcset]"
  // The href, else the src, of "link[rel='stylesheet']:not([media='print']),
  // script:not([async]):not([defer])"; elements with neither left out.
  std::vector<std::string_view> render_blocking;
  std::vector<base::html::Element> preconnects;  // "link[rel='preconnect']"
  // "img[src], script[src], link[rel='stylesheet'][href], link[rel='preload'][href]"
  std::size_t network_requests = 0;
  // The reference of "script[src], link[rel='stylesheet'][href]".
  std::vector<std::string_view> ordered_references;
  std::vector<base::html::Element> scripts_with_src;  // "script[src]"
  std::vector<base::html::Element> stylesheets;       // "link[rel='stylesheet']"
  std::vector<base::html::Element> images_with_src;   // "img[src]"
  std::vector<base::html::Element> font_preloads;     // "link[rel='preload'][as='font']"
};

VitalsElements gather_vitals_elements(const PageFacts& facts);

// The reference of an element: its src, else its href, else the empty text.
std::string_view element_reference(const base::html::Element& element);

// A recommendation: a fixed start, then messages joined with ", ". Its text is built only while
// its stored size stays within `room`, which a longer one could never fit; its size is counted
// either way, without the text.
class Recommendation {
 public:
  Recommendation(std::string start, std::uint64_t room);

  void add(std::string_view message);
  // The bytes the whole text takes in the stored list; past the room, only some more than it.
  std::uint64_t stored_bytes() const noexcept { return stored_bytes_; }
  // The text; only when its stored size is within the room.
  std::string take() { return std::move(text_); }

 private:
  std::string text_;
  std::uint64_t room_;
  std::uint64_t stored_bytes_;
  bool has_messages_ = false;
};

// One run of the estimates and budget checks: where its issues go, and the room its lists are
// built in. Every issue reaches the sink, in the order found; the metrics' issue lists and the
// recommendations are built within the room the web-vitals section had when the run began and
// only counted past it (EntryRoom), so that a page with an issue per element holds no more of
// them than its stored result can keep.
struct VitalsRun {
  VitalsRun(WebVitalsAnalyzer& state, IssueSink& sink, std::uint64_t room)
      : state(state), sink(sink), room(room), recommendation_room(room) {}

  WebVitalsAnalyzer& state;
  IssueSink& sink;
  std::uint64_t room;
  EntryRoom recommendation_room;
  // The recommendation of each metric of the state, in the same order.
  std::vector<Recommendation> metric_recommendations;
};

// The issues of one metric as its estimate finds them: counted for its rating, kept in its list
// while they fit the run's room, joined into its recommendation and handed to the run's sink.
class MetricIssues {
 public:
  MetricIssues(VitalsRun& run, std::string name);

  void add(WarningOutput issue);
  std::size_t count() const noexcept { return count_; }
  // Appends the metric, with this value and rating, to the run's state.
  void finish(double value, VitalRating rating) &&;
  // The same with the value 0 and the rating by the number of issues.
  void finish_count_rated() && { std::move(*this).finish(0.0, count_rating(count_)); }

 private:
  VitalsRun& run_;
  WebVitalMetric metric_;
  EntryRoom room_;
  Recommendation recommendation_;
  std::size_t count_ = 0;
};

// One metric estimate each; every one appends its metric to the run's state.
void estimate_first_contentful_paint(VitalsRun& run, const VitalsElements& elements,
                                     NearbyPreloadLinks& preload_links);
void estimate_time_to_interactive(VitalsRun& run, const VitalsElements& elements);
void estimate_total_blocking_time(VitalsRun& run, const VitalsElements& elements);

// The estimates in order.
void estimate_metrics(VitalsRun& run, const base::html::Document& document,
                      const VitalsElements& elements);

// The recommendations of the metrics that are not good, in the order of their names (the
// order of the page's metric map).
void recommend_metrics(VitalsRun& run);

// The per-resource budget checks and the page total: a record per resource, and a
// recommendation per resource with findings.
void check_resource_budgets(VitalsRun& run, const VitalsElements& elements);

}  // namespace tarvelin::web_vitals
