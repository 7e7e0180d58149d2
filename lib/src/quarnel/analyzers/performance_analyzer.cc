#include "quarnel/analyzers/performance_analyzer.h"

#include <array>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>

#include "base/contains.h"
#include "base/html/selector.h"
#include "base/regex.h"
#include "quarnel/analyzers/descendants_of_kind.h"
#include "quarnel/analyzers/preload_links.h"
#include "quarnel/extraction/text_extraction.h"
#include "quarnel/utils/url_helpers.h"

namespace tarvelin {
namespace {
constexpr Category kPerformanceAnalyzerGates[] = {Category::kPerformance};
constexpr IssueRule kPerformanceAnalyzerIssues[] = {
    {"perf.script_preload_hint", Severity::kMedium},
    {"perf.script_blocking", Severity::kMedium},
    {"perf.module_async", Severity::kMedium},
    {"perf.critical_script_preload", Severity::kMedium},
    {"perf.stylesheet_media", Severity::kLow},
    {"perf.critical_css_preload", Severity::kLow},
    {"perf.print_stylesheet", Severity::kMedium},
    {"perf.lazy_load_image", Severity::kLow},
    {"perf.responsive_image", Severity::kLow},
    {"perf.image_dimensions", Severity::kMedium},
    {"perf.font_crossorigin", Severity::kMedium},
    {"perf.font_format", Severity::kMedium},
    {"perf.font_display", Severity::kMedium},
    {"perf.critical_path", Severity::kLow},
    {"perf.missing_preload", Severity::kLow},
    {"perf.missing_preconnect", Severity::kLow},
    {"perf.missing_cache_busting", Severity::kLow},
    {"perf.font_not_woff2", Severity::kMedium},
    {"perf.image_not_optimized", Severity::kLow},
};
}  // namespace

constexpr CheckTable kPerformanceAnalyzerTable = {
    "performance", kPerformanceAnalyzerGates, kPerformanceAnalyzerIssues, {}};

namespace {

using base::contains;
using base::html::Document;
using base::html::Element;
using base::html::Selector;

// Names in a resource URL that make it critical (a plain, case-sensitive substring test).
constexpr std::array<std::string_view, 5> kHeavyFrontendLibraries = {
    "fontawesome", "bootstrap", "jquery", "polyfill", "modernizr"};

// A critical path of this many blocking resources in the head is reported.
constexpr std::size_t kCriticalPathResources = 4;

// The shortest image source that can name an optimised format.
constexpr std::size_t kShortestImageSource = 5;

// Each list in document order; the selector each one stands for is named beside it.
struct PerformanceElements {
  std::vector<Element> scripts;        // "script[src]"
  std::vector<Element> stylesheets;    // "link[rel='stylesheet']"
  std::vector<Element> images;         // "img[src]"
  std::vector<Element> font_preloads;  // "link[rel='preload'][as='font']"
  // "head > link[rel='stylesheet'], head > script:not([async]):not([defer])"
  std::vector<Element> head_blocking;
  std::vector<Element> hinted;       // "link[rel='preload'], link[rel='prefetch']"
  std::vector<Element> preconnects;  // "link[rel='preconnect']"
  std::vector<Element> cacheable;    // "link[href*='.css'], script[src*='.js'], img[src]"
};

// The elements of every step, found in one walk of the document.
PerformanceElements performance_elements(const PageFacts& facts) {
  static const Selector& scripts = Selector::builtin("script[src]");
  static const Selector& stylesheets = Selector::builtin("link[rel='stylesheet']");
  static const Selector& images = Selector::builtin("img[src]");
  static const Selector& font_preloads = Selector::builtin("link[rel='preload'][as='font']");
  static const Selector& head_blocking =
      Selector::builtin("head > link[rel='stylesheet'], head > script:not([async]):not([defer])");
  static const Selector& hinted = Selector::builtin("link[rel='preload'], link[rel='prefetch']");
  static const Selector& preconnects = Selector::builtin("link[rel='preconnect']");
  static const Selector& cacheable =
      Selector::builtin("link[href*='.css'], script[src*='.js'], img[src]");
  static const Selector any = Selector::any_of(
      {scripts, stylesheets, images, font_preloads, head_blocking, hinted, preconnects, cacheable});
  PerformanceElements found;
  for (const Element& element : facts.select(any)) {
    if (scripts.matches(element)) found.scripts.push_back(element);
    if (stylesheets.matches(element)) found.stylesheets.push_back(element);
    if (images.matches(element)) found.images.push_back(element);
    if (font_preloads.matches(element)) found.font_preloads.push_back(element);
    if (head_blocking.matches(element)) found.head_blocking.push_back(element);
    if (hinted.matches(element)) found.hinted.push_back(element);
    if (preconnects.matches(element)) found.preconnects.push_back(element);
    if (cacheable.matches(element)) found.cacheable.push_back(element);
  }
  return found;
}

// The cleaned value of the first of the attributes the element has; empty with none.
std::string cleaned_reference(const Element& element, std::string_view first,
                              std::string_view second) {
  std::optional<std::string_view> value = element.attr(first);
  if (!value) value = element.attr(second);
  return clean_attribute_value(value.value_or(""));
}

bool parent_is_head(const Element& element) {
  const std::optional<Element> parent = element.parent_element();
  return parent && parent->name() == "head";
}

// An image whose parent's class names a hero or header area is above the fold.
bool is_exempt_from_lazy_loading(const Element& image) {
  const std::optional<Element> parent = image.parent_element();
  if (!parent) return false;
  const std::optional<std::string_view> classes = parent->attr("class");
  return classes && (contains(*classes, "hero") || contains(*classes, "header"));
}

// Whether the first style element below the element's parent lacks a font-display rule;
// false without a parent element or a style element below it.
bool parent_style_lacks_font_display(const Element& element, DescendantsOfKind& styles) {
  const std::optional<Element> parent = element.parent_element();
  if (!parent) return false;
  const std::optional<Element> style = styles.first_below(*parent);
  return style && !contains(style->inner_html(), "font-display");
}

// The host of a text that parses as an absolute URL with a host.
std::optional<std::string> absolute_url_host(std::string_view text) {
  const std::optional<base::Url> url = base::Url::parse(text);
  if (!url || !url->has_host()) return std::nullopt;
  return std::string(url->hostname());
}

const Selector& style_selector() {
  static const Selector& style = Selector::builtin("style");
  return style;
}

// The cleaned hrefs of the preload and prefetch links.
std::unordered_set<std::string> preloaded_urls(const std::vector<Element>& hinted) {
  std::unordered_set<std::string> preloaded;
  for (const Element& link : hinted) {
    if (const std::optional<std::string_view> href = link.attr("href")) {
      preloaded.insert(clean_attribute_value(*href));
    }
  }
  return preloaded;
}

// The hosts of the preconnect links whose href is an absolute URL.
std::unordered_set<std::string> preconnected_hosts(const std::vector<Element>& preconnects) {
  std::unordered_set<std::string> preconnected;
  for (const Element& link : preconnects) {
    if (const std::optional<std::string_view> href = link.attr("href")) {
      if (std::optional<std::string> host = absolute_url_host(*href)) {
        preconnected.insert(std::move(*host));
      }
    }
  }
  return preconnected;
}

// The steps, each handing its issues to the sink as it finds them. The resource steps report
// each resource at once; of the resources, the later steps read only what they report, which
// the resource steps note as they go instead of keeping a record per resource.
class PerformanceChecks {
 public:
  PerformanceChecks(const PerformanceAnalyzer& switches, const Document& document,
                    const PerformanceElements& elements, IssueSink& sink)
      : switches_(switches),
        sink_(sink),
        preload_links_(document),
        styles_(document, style_selector()) {
    if (switches_.check_resource_hints) {
      preloaded_ = preloaded_urls(elements.hinted);
      preconnected_ = preconnected_hosts(elements.preconnects);
    }
  }

  void check_scripts(const std::vector<Element>& scripts) {
    for (const Element& script : scripts) {
      const ResourceInfo resource = performance_resource(script, "js");
      const auto url = [&] { return MessageParam{"url", resource.url}; };
      if (!resource.is_async && !resource.is_defer && parent_is_head(script)) {
        sink_.add(make_warning("perf.script_preload_hint", {url()}));
        sink_.add(make_warning("perf.script_blocking", {url()}));
      }
      if (script.attr("type") == "module" && !resource.is_async) {
        sink_.add(make_warning("perf.module_async", {url()}));
      }
      if (resource.is_critical && !parent_has_preload_link(script, resource.url)) {
        sink_.add(make_warning("perf.critical_script_preload", {url()}));
      }
      note(resource);
    }
  }

  void check_stylesheets(const std::vector<Element>& stylesheets) {
    for (const Element& link : stylesheets) {
      const ResourceInfo resource = performance_resource(link, "css");
      const auto url = [&] { return MessageParam{"url", resource.url}; };
      const std::optional<std::string_view> media = link.attr("media");
      if (!media) sink_.add(make_warning("perf.stylesheet_media", {url()}));
      if (resource.is_critical && !parent_has_preload_link(link, resource.url)) {
        sink_.add(make_warning("perf.critical_css_preload", {url()}));
      }
      if (media == "print") sink_.add(make_warning("perf.print_stylesheet", {url()}));
      note(resource);
    }
  }

  void check_images(const std::vector<Element>& images) {
    for (const Element& image : images) {
      const ResourceInfo resource = performance_resource(image, "img");
      const auto url = [&] { return MessageParam{"url", resource.url}; };
      if (resource.loading == "eager" && !is_exempt_from_lazy_loading(image)) {
        sink_.add(make_warning("perf.lazy_load_image", {url()}));
      }
      if (!image.has_attr("srcset") && !image.has_attr("sizes")) {
        sink_.add(make_warning("perf.responsive_image", {url()}));
      }
      if (!image.has_attr("width") || !image.has_attr("height")) {
        sink_.add(make_warning("perf.image_dimensions", {url()}));
      }
      note(resource);
    }
  }

  void check_font_preloads(const std::vector<Element>& fonts) {
    for (const Element& link : fonts) {
      const ResourceInfo resource = performance_resource(link, "font");
      const auto url = [&] { return MessageParam{"url", resource.url}; };
      if (!link.has_attr("crossorigin")) {
        sink_.add(make_warning("perf.font_crossorigin", {url()}));
      }
      if (!url_path_ends_with(resource.url, ".woff2")) {
        sink_.add(make_warning("perf.font_format", {url()}));
      }
      if (parent_style_lacks_font_display(link, styles_)) {
        sink_.add(make_warning("perf.font_display", {url()}));
      }
      note(resource);
    }
  }

  void check_critical_path(const std::vector<Element>& head_blocking) {
    std::size_t blocking = 0;
    for (const Element& element : head_blocking) {
      // An element with neither attribute, an inline script, loads nothing.
      if (element.has_attr("href") || element.has_attr("src")) ++blocking;
    }
    if (blocking >= kCriticalPathResources) {
      sink_.add(make_warning("perf.critical_path", {{"count", std::to_string(blocking)}}));
    }
  }

  void check_resource_hints() {
    for (const std::string& url : unpreloaded_critical_) {
      sink_.add(make_warning("perf.missing_preload", {{"url", url}}));
    }
    for (const std::string& host : unconnected_hosts_) {
      sink_.add(make_warning("perf.missing_preconnect", {{"domain", host}}));
    }
  }

  void check_caching(const std::vector<Element>& cacheable) {
    static const base::Regex& busted = base::Regex::builtin(
        R"(\.(js|css|png|jpg|gif)\?v=|\.(js|css|png|jpg|gif)\.[a-f0-9]{8,}\.)");
    for (const Element& element : cacheable) {
      const std::string url = cleaned_reference(element, "href", "src");
      if (!busted.is_match(url)) {
        sink_.add(make_warning("perf.missing_cache_busting", {{"url", url}}));
      }
    }
  }

  void check_compression(const std::vector<Element>& images) {
    for (const std::string& url : non_woff2_fonts_) {
      sink_.add(make_warning("perf.font_not_woff2", {{"url", url}}));
    }
    for (const Element& image : images) {
      // The whole value, query and fragment included, compared case-sensitively.
      const std::string src = clean_attribute_value(*image.attr("src"));
      const bool optimized =
          src.starts_with("data:") || src.ends_with(".webp") || src.ends_with(".avif");
      if (src.size() < kShortestImageSource || !optimized) {
        sink_.add(make_warning("perf.image_not_optimized", {{"url", src}}));
      }
    }
  }

 private:
  // Whether a preload link for `url` sits among the descendants of the element's parent.
  bool parent_has_preload_link(const Element& element, std::string_view url) {
    return preload_links_.has(element, url);
  }

  // Notes, in the order of the resources, what the hint and compression steps will report of
  // this one: a critical resource without a preload link; its host, the first time a resource
  // names a host without a preconnect link (every absolute URL names one, the page's own host
  // included, so almost every page with one gets the issue); a font not in WOFF2.
  void note(const ResourceInfo& resource) {
    if (switches_.check_resource_hints) {
      if (resource.is_critical && !preloaded_.contains(resource.url)) {
        unpreloaded_critical_.push_back(resource.url);
      }
      std::optional<std::string> host = absolute_url_host(resource.url);
      if (host && !preconnected_.contains(*host) && reported_hosts_.insert(*host).second) {
        unconnected_hosts_.push_back(std::move(*host));
      }
    }
    if (switches_.check_compression && resource.kind == "font" &&
        !url_path_ends_with(resource.url, ".woff2")) {
      non_woff2_fonts_.push_back(resource.url);
    }
  }

  const PerformanceAnalyzer& switches_;
  IssueSink& sink_;
  NearbyPreloadLinks preload_links_;
  DescendantsOfKind styles_;
  std::unordered_set<std::string> preloaded_;
  std::unordered_set<std::string> preconnected_;
  std::unordered_set<std::string> reported_hosts_;
  std::vector<std::string> unpreloaded_critical_;
  std::vector<std::string> unconnected_hosts_;
  std::vector<std::string> non_woff2_fonts_;
};

}  // namespace

ResourceInfo performance_resource(const Element& element, std::string_view kind) {
  ResourceInfo resource;
  resource.url = cleaned_reference(element, "src", "href");
  resource.kind = std::string(kind);
  for (std::string_view library : kHeavyFrontendLibraries) {
    if (contains(resource.url, library)) resource.is_critical = true;
  }
  resource.is_async = element.has_attr("async");
  resource.is_defer = element.has_attr("defer");
  resource.loading = std::string(element.attr("loading").value_or("eager"));
  return resource;
}

std::optional<AnalyzerError> PerformanceAnalyzer::check(const PageFacts& facts, const base::Url&,
                                                        IssueSink& sink) {
  const PerformanceElements elements = performance_elements(facts);
  PerformanceChecks checks(*this, facts.document(), elements, sink);
  checks.check_scripts(elements.scripts);
  checks.check_stylesheets(elements.stylesheets);
  checks.check_images(elements.images);
  checks.check_font_preloads(elements.font_preloads);
  if (check_critical_path) checks.check_critical_path(elements.head_blocking);
  if (check_resource_hints) checks.check_resource_hints();
  if (check_caching) checks.check_caching(elements.cacheable);
  if (check_compression) checks.check_compression(elements.images);
  return std::nullopt;
}

}  // namespace tarvelin
