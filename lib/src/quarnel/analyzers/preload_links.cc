/*
 * Ties a selector and an href reader to a descendant lookup, then asks it about the parent of the
 * element in question.
 */
#include "quarnel/analyzers/preload_links.h"

#include <optional>

#include "base/html/selector.h"

namespace tarvelin {
namespace {

using base::html::Element;

// Dereferences without a test because the selector admits only links that have an href.
std::string_view href_of(const Element& link) { return *link.attr("href"); }

const base::html::Selector& preload_link() {
  static const base::html::Selector& selector =
      base::html::Selector::builtin("link[rel='preload'][href]");
  return selector;
}

}  // namespace

NearbyPreloadLinks::NearbyPreloadLinks(const base::html::Document& document)
    : links_(document, preload_link(), href_of) {}

bool NearbyPreloadLinks::has(const Element& element, std::string_view href) {
  const std::optional<Element> parent = element.parent_element();
  return parent && links_.contains_below(*parent, href);
}

}  // namespace tarvelin
