// The resource budget checks of the web-vitals analyzer: one pass per resource kind, each
// element a record with its estimated size and its findings handed over as made, then the page
// total.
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

// The findings of one resource as its check makes them: joined into the resource's
// recommendation and handed to the run's sink in order.
class ResourceIssues {
 public:
  ResourceIssues(web_vitals::VitalsRun& run, std::string_view type) : run_(run), type_(type) {}

  void add(WarningOutput issue) {
    if (!recommendation_) {
      // Once a recommendation did not fit, none after it is kept: no text is built.
      const std::uint64_t room = run_.recommendation_room.open() ? run_.room : 0;
      recommendation_.emplace("Optimize " + std::string(type_) + " resource: ", room);
    }
    recommendation_->add(issue.message);
    run_.sink.add(std::move(issue));
  }

  // A resource with findings recommends, while the recommendations have room; past it, its
  // recommendation is only counted.
  void recommend() {
    if (!recommendation_) return;
    if (run_.recommendation_room.take(recommendation_->stored_bytes())) {
      run_.state.recommendations.push_back(recommendation_->take());
    }
  }

 private:
  web_vitals::VitalsRun& run_;
  std::string_view type_;
  std::optional<web_vitals::Recommendation> recommendation_;  // from the first finding on
};

bool over_budget(const VitalsResource& resource) {
  return resource.size > web_vitals_resource_budget(resource.resource_type);
}

void check_script(const WebVitalsAnalyzer& state, const Element& script,
                  const VitalsResource& resource, ResourceIssues& issues) {
  const std::string_view src = *script.attr("src");
  if (over_budget(resource)) {
    issues.add(make_warning("web_vitals.script_size_exceeds", {{"url", src}}));
  }
  if (!script.has_attr("async") && !script.has_attr("defer")) {
    issues.add(make_warning("web_vitals.script_missing_async_defer", {{"url", src}}));
  }
  if (!state.is_external_url(src) && !contains(src, ".min.")) {
    issues.add(make_warning("web_vitals.script_not_minified", {{"url", src}}));
  }
}

void check_stylesheet(const WebVitalsAnalyzer& state, const Element& link,
                      const VitalsResource& resource, ResourceIssues& issues) {
  const std::optional<std::string_view> href = link.attr("href");
  if (over_budget(resource)) {
    issues.add(make_warning("web_vitals.stylesheet_size_exceeds", {{"url", href.value_or("")}}));
  }
  if (!link.has_attr("media")) {
    issues.add(make_warning("web_vitals.stylesheet_missing_media", {{"url", href.value_or("")}}));
  }
  if (href && !state.is_external_url(*href) && !contains(*href, ".min.")) {
    issues.add(make_warning("web_vitals.stylesheet_not_minified", {{"url", *href}}));
  }
}

void check_image(const Element& image, const VitalsResource& resource, ResourceIssues& issues) {
  const std::string_view src = *image.attr("src");
  if (over_budget(resource)) {
    issues.add(make_warning("web_vitals.image_size_exceeds", {{"url", src}}));
  }
  if (image.attr("loading") != "lazy") {
    issues.add(make_warning("web_vitals.image_missing_lazy_loading", {{"url", src}}));
  }
  if (!image.has_attr("srcset")) {
    issues.add(make_warning("web_vitals.image_missing_srcset", {{"url", src}}));
  }
  // The whole text, query and fragment included, compared case-sensitively.
  if (!src.ends_with(".webp") && !src.ends_with(".avif")) {
    issues.add(make_warning("web_vitals.image_modern_format", {{"url", src}}));
  }
}

void check_font(const Element& link, const VitalsResource& resource, ResourceIssues& issues) {
  const std::optional<std::string_view> href = link.attr("href");
  if (over_budget(resource)) {
    issues.add(make_warning("web_vitals.font_size_exceeds", {{"url", href.value_or("")}}));
  }
  if (!link.has_attr("crossorigin")) {
    issues.add(make_simple_warning("web_vitals.font_missing_crossorigin"));
  }
  if (href && !url_path_ends_with(*href, ".woff2")) {
    issues.add(make_simple_warning("web_vitals.font_not_woff2"));
  }
}

// One pass: a record per element, its findings handed over in order and its recommendation.
template <typename Check>
void check_pass(web_vitals::VitalsRun& run, const std::vector<Element>& elements,
                std::string_view type, Check&& check) {
  for (const Element& element : elements) {
    const VitalsResource resource{
        type, kBytesPerReferenceByte * web_vitals::element_reference(element).size()};
    ResourceIssues issues(run, type);
    check(element, resource, issues);
    issues.recommend();
    run.state.resources.push_back(resource);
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

void check_resource_budgets(VitalsRun& run, const VitalsElements& elements) {
  const WebVitalsAnalyzer& state = run.state;
  check_pass(run, elements.scripts_with_src, "script",
             [&](const Element& element, const VitalsResource& resource, ResourceIssues& issues) {
               check_script(state, element, resource, issues);
             });
  check_pass(run, elements.stylesheets, "stylesheet",
             [&](const Element& element, const VitalsResource& resource, ResourceIssues& issues) {
               check_stylesheet(state, element, resource, issues);
             });
  check_pass(run, elements.images_with_src, "image", check_image);
  check_pass(run, elements.font_preloads, "font", check_font);

  // The load estimates' script records count too: a script with a src counts once at its
  // length and once at ten times it, as the page total is defined.
  std::uint64_t total = 0;
  for (const VitalsResource& resource : run.state.resources) total += resource.size;
  if (total > web_vitals_resource_budget("total_page")) {
    run.sink.add(
        make_warning("web_vitals.total_page_size_exceeds", {{"size", std::to_string(total)}}));
  }
}

}  // namespace web_vitals
}  // namespace tarvelin
