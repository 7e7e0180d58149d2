// Internal to the web-vitals analyzer: the elements its estimates and budget checks read,
// gathered in one walk of the document, and the steps that read them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/html/document.h"
#include "base/html/element.h"
#include "quarnel/analyzers/preload_links.h"
#include "quarnel/analyzers/web_vitals_analyzer.h"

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

// A metric of value 0 rated by its number of issues.
WebVitalMetric count_rated(std::string name, std::vector<WarningOutput> issues);

// Appends the metric to the state's list and its issues to `issues`.
void add_metric(WebVitalsAnalyzer& state, WebVitalMetric metric,
                std::vector<WarningOutput>& issues);

// One metric estimate each; every one appends its metric to the state's list and its issues to
// `issues`.
void estimate_first_contentful_paint(WebVitalsAnalyzer& state, const VitalsElements& elements,
                                     NearbyPreloadLinks& preload_links,
                                     std::vector<WarningOutput>& issues);
void estimate_time_to_interactive(WebVitalsAnalyzer& state, const VitalsElements& elements,
                                  std::vector<WarningOutput>& issues);
void estimate_total_blocking_time(WebVitalsAnalyzer& state, const VitalsElements& elements,
                                  std::vector<WarningOutput>& issues);

// The per-resource budget checks and the page total; appends one record per resource.
std::vector<WarningOutput> check_resource_budgets(WebVitalsAnalyzer& state,
                                                  const VitalsElements& elements);

// The estimates in order, for analyze and estimate_web_vitals_metrics.
std::vector<WarningOutput> estimate_metrics(WebVitalsAnalyzer& state,
                                            const base::html::Document& document,
                                            const VitalsElements& elements);

}  // namespace tarvelin::web_vitals
