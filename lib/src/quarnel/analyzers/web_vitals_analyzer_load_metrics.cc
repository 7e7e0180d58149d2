// The load-metric estimates of the web-vitals analyzer: First Contentful Paint, Time to
// Interactive and Total Blocking Time.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "base/contains.h"
#include "quarnel/analyzers/web_vitals_analyzer_steps.h"

namespace tarvelin::web_vitals {
namespace {

using base::contains;
using base::html::Element;

// Words that mark above-the-fold content wherever they occur in a text.
constexpr std::array<std::string_view, 7> kAboveFoldMarkers = {
    "header", "hero", "banner", "navigation", "main-content", "above-fold", "critical"};

// The loop and timer words of an inline script that may make a long task, in reporting order.
constexpr std::array<std::string_view, 4> kLongTaskWords = {"while", "for", "setTimeout",
                                                            "setInterval"};

constexpr std::size_t kMaxNetworkRequests = 50;
constexpr std::size_t kMaxDomElements = 1500;
// Critical resources after this many in the page's order come late.
constexpr std::size_t kEarlyCriticalResources = 3;

bool holds_marker(std::string_view text) {
  for (std::string_view marker : kAboveFoldMarkers) {
    if (contains(text, marker)) return true;
  }
  return false;
}

template <typename Texts>
std::string join(const Texts& texts) {
  std::string joined;
  for (std::string_view text : texts) {
    if (!joined.empty()) joined += ", ";
    joined += text;
  }
  return joined;
}

}  // namespace

void estimate_first_contentful_paint(VitalsRun& run, const VitalsElements& elements,
                                     NearbyPreloadLinks& preload_links) {
  MetricIssues found(run, "First Contentful Paint");
  if (!elements.render_blocking.empty()) {
    found.add(make_warning("web_vitals.found_blocking_resources",
                           {{"count", std::to_string(elements.render_blocking.size())},
                            {"resources", join(elements.render_blocking)}}));
  }
  bool critical_css = false;
  for (const std::string& style : elements.styles)
    critical_css = critical_css || holds_marker(style);
  if (!critical_css) found.add(make_simple_warning("web_vitals.no_critical_css"));
  // A preconnect link counts only when a preload link for its own href sits beside it, which
  // hardly any page has: nearly every page gets the issue, as the estimate defines it.
  bool preconnected = false;
  for (const Element& link : elements.preconnects) {
    if (has_preload_link(link, preload_links)) {
      preconnected = true;
      break;
    }
  }
  if (!preconnected) found.add(make_simple_warning("web_vitals.missing_preconnect"));
  std::move(found).finish_count_rated();
}

void estimate_time_to_interactive(VitalsRun& run, const VitalsElements& elements) {
  std::uint64_t total_js = 0;
  for (const Element& script : elements.scripts_with_src) {
    const std::uint64_t size = script.attr("src")->size();
    run.state.resources.push_back(VitalsResource{"script", size});
    total_js += size;
  }
  MetricIssues found(run, "Time to Interactive");
  if (total_js > web_vitals_resource_budget("total_page")) {
    found.add(
        make_warning("web_vitals.total_js_size_exceeds", {{"size", std::to_string(total_js)}}));
  }
  for (const std::string& script : elements.inline_scripts) {
    for (std::string_view word : kLongTaskWords) {
      if (contains(script, word)) {
        found.add(make_warning("web_vitals.potential_long_task", {{"type", word}}));
      }
    }
  }
  if (elements.network_requests > kMaxNetworkRequests) {
    found.add(make_warning("web_vitals.high_network_requests",
                           {{"count", std::to_string(elements.network_requests)}}));
  }
  std::move(found).finish_count_rated();
}

void estimate_total_blocking_time(VitalsRun& run, const VitalsElements& elements) {
  MetricIssues found(run, "Total Blocking Time");
  for (const std::string& script : elements.inline_scripts) {
    if (contains(script, "document.write")) {
      found.add(make_simple_warning("web_vitals.document_write_blocks_parsing"));
    }
  }
  if (elements.element_count > kMaxDomElements) {
    found.add(make_warning("web_vitals.large_dom_size",
                           {{"count", std::to_string(elements.element_count)}}));
  }
  std::vector<std::string_view> third_party;
  for (const Element& script : elements.scripts_with_src) {
    const std::string_view src = *script.attr("src");
    // Root- and protocol-relative sources begin with a slash; every other one, a relative path
    // and the page's own host included, is listed.
    if (!src.starts_with('/') && !src.starts_with("./")) third_party.push_back(src);
  }
  if (!third_party.empty()) {
    found.add(make_warning(
        "web_vitals.found_third_party_scripts",
        {{"count", std::to_string(third_party.size())}, {"scripts", join(third_party)}}));
  }
  std::size_t critical = 0;
  for (std::string_view reference : elements.ordered_references) {
    if (!holds_marker(reference)) continue;
    if (++critical > kEarlyCriticalResources) {
      found.add(make_warning("web_vitals.critical_resource_late", {{"url", reference}}));
    }
  }

  const double value = run.state.estimated_blocking_time;
  VitalRating rating = VitalRating::kPoor;
  if (web_vitals_threshold("TBT_GOOD") >= value) {
    rating = VitalRating::kGood;
  } else if (web_vitals_threshold("TBT_POOR") >= value) {
    rating = VitalRating::kNeedsImprovement;
  }
  if (found.count() > 0) rating = count_rating(found.count());
  std::move(found).finish(value, rating);
}

}  // namespace tarvelin::web_vitals
