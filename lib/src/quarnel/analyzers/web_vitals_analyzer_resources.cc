// The resource budget checks of the web-vitals analyzer: one pass per resource kind, each
// element a record with its estimated size and findings, then the page total.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/contains.h"
#include "quarnel/analyzers/web_vitals_analyzer_steps.h"
#include "quarnel/utils/url_helpers.h"

namespace tarvelin {
namespace {

using base::contains;
using base::html::Element;

// A resource's estimated size is this many times the length of its reference.
constexpr std::uint64_t kBytesPerReferenceByte = 10;

VitalsResource web_vitals_resource(const Element& element, std::string_view type) {
  return VitalsResource{std::string(type),
                        kBytesPerReferenceByte * web_vitals::element_reference(element).size(),
                        {}};
}

bool over_budget(const VitalsResource& resource) {
  return resource.size > web_vitals_resource_budget(resource.resource_type);
}

void check_script(const WebVitalsAnalyzer& state, const Element& script, VitalsResource& resource) {
  const std::string_view src = *script.attr("src");
  if (over_budget(resource)) {
    resource.issues.push_back(make_warning("web_vitals.script_size_exceeds", {{"url", src}}));
  }
  if (!script.has_attr("async") && !script.has_attr("defer")) {
    resource.issues.push_back(
        make_warning("web_vitals.script_missing_async_defer", {{"url", src}}));
  }
  if (!state.is_external_url(src) && !contains(src, ".min.")) {
    resource.issues.push_back(make_warning("web_vitals.script_not_minified", {{"url", src}}));
  }
}

void check_stylesheet(const WebVitalsAnalyzer& state, const Element& link,
                      VitalsResource& resource) {
  const std::optional<std::string_view> href = link.attr("href");
  if (over_budget(resource)) {
    resource.issues.push_back(
        make_warning("web_vitals.stylesheet_size_exceeds", {{"url", href.value_or("")}}));
  }
  if (!link.has_attr("media")) {
    resource.issues.push_back(
        make_warning("web_vitals.stylesheet_missing_media", {{"url", href.value_or("")}}));
  }
  if (href && !state.is_external_url(*href) && !contains(*href, ".min.")) {
    resource.issues.push_back(make_warning("web_vitals.stylesheet_not_minified", {{"url", *href}}));
  }
}

void check_image(const Element& image, VitalsResource& resource) {
  const std::string_view src = *image.attr("src");
  if (over_budget(resource)) {
    resource.issues.push_back(make_warning("web_vitals.image_size_exceeds", {{"url", src}}));
  }
  if (image.attr("loading") != "lazy") {
    resource.issues.push_back(
        make_warning("web_vitals.image_missing_lazy_loading", {{"url", src}}));
  }
  if (!image.has_attr("srcset")) {
    resource.issues.push_back(make_warning("web_vitals.image_missing_srcset", {{"url", src}}));
  }
  // The whole text, query and fragment included, compared case-sensitively.
  if (!src.ends_with(".webp") && !src.ends_with(".avif")) {
    resource.issues.push_back(make_warning("web_vitals.image_modern_format", {{"url", src}}));
  }
}

void check_font(const Element& link, VitalsResource& resource) {
  const std::optional<std::string_view> href = link.attr("href");
  if (over_budget(resource)) {
    resource.issues.push_back(
        make_warning("web_vitals.font_size_exceeds", {{"url", href.value_or("")}}));
  }
  if (!link.has_attr("crossorigin")) {
    resource.issues.push_back(make_simple_warning("web_vitals.font_missing_crossorigin"));
  }
  if (href && !url_path_ends_with(*href, ".woff2")) {
    resource.issues.push_back(make_simple_warning("web_vitals.font_not_woff2"));
  }
}

// One pass: a record per element with its findings, which also join the result in order.
template <typename Check>
void check_pass(WebVitalsAnalyzer& state, const std::vector<Element>& elements,
                std::string_view type, Check&& check, std::vector<WarningOutput>& issues) {
  for (const Element& element : elements) {
    VitalsResource resource = web_vitals_resource(element, type);
    check(element, resource);
    issues.insert(issues.end(), resource.issues.begin(), resource.issues.end());
    state.resources.push_back(std::move(resource));
  }
}

}  // namespace

bool WebVitalsAnalyzer::is_external_url(std::string_view reference) const {
  constexpr std::size_t kShortestAbsolute = 7;  // "http://"
  if (reference.size() < kShortestAbsolute ||
      (!reference.starts_with("http://") && !reference.starts_with("https://"))) {
    return false;
  }
  if (!page_url) return true;
  const std::optional<base::Url> url = base::Url::parse(reference);
  const std::optional<base::Url> page = base::Url::parse(*page_url);
  if (!url || !page) return true;
  return url->hostname() != page->hostname();
}

namespace web_vitals {

std::vector<WarningOutput> check_resource_budgets(WebVitalsAnalyzer& state,
                                                  const VitalsElements& elements) {
  std::vector<WarningOutput> issues;
  check_pass(
      state, elements.scripts_with_src, "script",
      [&](const Element& element, VitalsResource& resource) {
        check_script(state, element, resource);
      },
      issues);
  check_pass(
      state, elements.stylesheets, "stylesheet",
      [&](const Element& element, VitalsResource& resource) {
        check_stylesheet(state, element, resource);
      },
      issues);
  check_pass(state, elements.images_with_src, "image", check_image, issues);
  check_pass(state, elements.font_preloads, "font", check_font, issues);

  // The load estimates' script records count too: a script with a src counts once at its
  // length and once at ten times it, as the page total is defined.
  std::uint64_t total = 0;
  for (const VitalsResource& resource : state.resources) total += resource.size;
  if (total > web_vitals_resource_budget("total_page")) {
    issues.push_back(
        make_warning("web_vitals.total_page_size_exceeds", {{"size", std::to_string(total)}}));
  }
  return issues;
}

}  // namespace web_vitals
}  // namespace tarvelin
