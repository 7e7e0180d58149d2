/*
 * Sorts a page's elements, in one walk, into the lists and counts that the estimates and budget
 * checks read. gather_vitals_elements selects by the union of the selectors, so gather_element
 * sees only elements that at least one of them matches, and there it tests each selector
 * separately. The selector set is built on first use and shared by later calls. element_reference
 * gives the src or href text both to the ordered references here and to the budget checks.
 */
#include <optional>
#include <string_view>

#include "base/html/selector.h"
#include "quarnel/analyzers/web_vitals_analyzer_steps.h"

namespace tarvelin::web_vitals {
namespace {

using base::html::Element;
using base::html::Selector;

// The selectors the estimates and budget checks read, each parsed once.
struct VitalsSelectors {
  // The references must be declared before `any`, since members initialize in declaration order
  // and its list reads them. A selector added here has to join that list too, or elements matching
  // it alone never reach gather_element.
  const Selector& lcp_candidate = Selector::builtin(
      "img, video, h1, h2, .hero img, .banner img, [class*='hero'], [class*='banner']");
  const Selector& blocking_script = Selector::builtin("script:not([async]):not([defer])");
  const Selector& inline_handler = Selector::builtin("[onclick], [onload], [onscroll]");
  const Selector& inline_script = Selector::builtin("script:not([src])");
  const Selector& image = Selector::builtin("img");
  const Selector& dynamic = Selector::builtin("[data-dynamic], [id*='dynamic']");
  const Selector& style = Selector::builtin("style");
  const Selector& lazy_data = Selector::builtin("[data-src], [data-srcset]");
  const Selector& render_blocking = Selector::builtin(
      "link[rel='stylesheet']:not([media='print']), script:not([async]):not([defer])");
  const Selector& preconnect = Selector::builtin("link[rel='preconnect']");
  const Selector& network_request = Selector::builtin(
      "img[src], script[src], link[rel='stylesheet'][href], link[rel='preload'][href]");
  const Selector& ordered_reference =
      Selector::builtin("script[src], link[rel='stylesheet'][href]");
  const Selector& script_with_src = Selector::builtin("script[src]");
  const Selector& stylesheet = Selector::builtin("link[rel='stylesheet']");
  const Selector& image_with_src = Selector::builtin("img[src]");
  const Selector& font_preload = Selector::builtin("link[rel='preload'][as='font']");
  // Whatever any of the above matches: most elements of a page match none and are passed
  // over after this one test.
  const Selector any = Selector::any_of(
      {lcp_candidate, blocking_script, inline_handler, inline_script, image, dynamic, style,
       lazy_data, render_blocking, preconnect, network_request, ordered_reference, script_with_src,
       stylesheet, image_with_src, font_preload});
};

const VitalsSelectors& selectors() {
  // Built by the first call; concurrent first calls wait for it to finish.
  static const VitalsSelectors built;
  return built;
}

// `element` matches the selectors' `any`.
void gather_element(const Element& element, const VitalsSelectors& s, VitalsElements& found) {
  // Separate tests, not an else chain, as one element may belong in several places: a script with
  // src a.js and neither async nor defer raises both blocking_scripts and network_requests and
  // enters render_blocking, ordered_references and scripts_with_src.
  if (s.lcp_candidate.matches(element)) found.lcp_candidates.push_back(element);
  // Inline scripts count too, as the selector does not ask for a src.
  if (s.blocking_script.matches(element)) ++found.blocking_scripts;
  if (s.inline_handler.matches(element)) ++found.inline_handlers;
  if (s.inline_script.matches(element)) found.inline_scripts.push_back(element.inner_html());
  if (s.image.matches(element)) found.images.push_back(element);
  if (s.dynamic.matches(element)) found.dynamic.push_back(element);
  if (s.style.matches(element)) found.styles.push_back(element.inner_html());
  if (s.lazy_data.matches(element)) found.lazy_data.push_back(element);
  if (s.render_blocking.matches(element)) {
    // Here href goes before src, the reverse of element_reference. Only a view is stored, so the
    // attribute's text must outlive the result.
    std::optional<std::string_view> value = element.attr("href");
    if (!value) value = element.attr("src");
    if (value) found.render_blocking.push_back(*value);
  }
  if (s.preconnect.matches(element)) found.preconnects.push_back(element);
  if (s.network_request.matches(element)) ++found.network_requests;
  if (s.ordered_reference.matches(element)) {
    found.ordered_references.push_back(element_reference(element));
  }
  if (s.script_with_src.matches(element)) found.scripts_with_src.push_back(element);
  if (s.stylesheet.matches(element)) found.stylesheets.push_back(element);
  if (s.image_with_src.matches(element)) found.images_with_src.push_back(element);
  if (s.font_preload.matches(element)) found.font_preloads.push_back(element);
}

}  // namespace

std::string_view element_reference(const Element& element) {
  // Presence decides, not content: an empty src still wins over an href.
  if (const std::optional<std::string_view> src = element.attr("src")) return *src;
  return element.attr("href").value_or("");
}

VitalsElements gather_vitals_elements(const PageFacts& facts) {
  const VitalsSelectors& s = selectors();
  VitalsElements found;
  // Taken from the facts because the walk below skips elements that match nothing.
  found.element_count = facts.element_count();
  // The walk's order becomes the order of the lists; estimate_total_blocking_time needs it to tell
  // the first three critical references from later ones.
  for (const Element& element : facts.select(s.any)) gather_element(element, s, found);
  return found;
}

}  // namespace tarvelin::web_vitals
