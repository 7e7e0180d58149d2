#include "quarnel/page_facts/page_links.h"

#include <utility>

#include "base/html/selector.h"
#include "quarnel/utils/url_helpers.h"

namespace tarvelin {
namespace {

using base::Url;
using base::html::Element;
using base::html::Selector;

// Whether resolving `text`, which parses on its own to `absolute`, against `base` gives that
// same URL, so that one parse serves both readings. The parser consults the base of a text
// with a scheme only when the scheme is special and the base's own; and a special scheme
// other than "file" followed at once by "//" reads alike either way. Text whose scheme may hold
// tabs or newlines is simply resolved.
bool resolves_to_itself(std::string_view text, const Url& absolute, const Url& base) {
  if (!absolute.is_special() || absolute.scheme() != base.scheme()) return true;
  if (absolute.scheme() == "file") return false;
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
  const std::size_t colon = text.find(':');
  return colon == absolute.scheme().size() && text.substr(colon + 1).starts_with("//");
}

bool needs_cleaning(std::string_view text) {
  return text.find('\\') != std::string_view::npos || text.starts_with('"') || text.ends_with('"');
}

}  // namespace

UrlReading::UrlReading(std::string_view text, const Url& base) : absolute_(Url::parse(text)) {
  if (absolute_ && resolves_to_itself(text, *absolute_, base)) {
    resolved_ = std::move(absolute_);
    absolute_.reset();
    absolute_is_resolved_ = true;
  } else {
    resolved_ = base.join(text);
  }
}

LinkReference::LinkReference(Element element, ReferenceKind kind, std::string_view written,
                             const Url& base)
    : element_(element),
      kind_(kind),
      written_(written),
      cleaned_(needs_cleaning(written) ? std::optional(clean_attribute_value(written))
                                       : std::nullopt),
      cleaned_reading_(cleaned(), base) {
  if (cleaned_) written_reading_ = std::make_unique<UrlReading>(written, base);
}

namespace {

Url base_of_document(const base::html::ElementIndex& elements, const Url& page_url) {
  static const Selector& base_href = Selector::builtin("base[href]");
  const std::optional<Element> element = elements.select_first(base_href);
  if (!element) return page_url;
  std::optional<Url> base = page_url.join(*element->attr("href"));
  return base ? std::move(*base) : page_url;
}

}  // namespace

PageLinks::PageLinks(const base::html::ElementIndex& elements, const Url& page_url)
    : page_url_(page_url), document_base_(base_of_document(elements, page_url)) {
  static const Selector& anchors = Selector::builtin("a[href]");
  static const Selector& stylesheets = Selector::builtin("link[rel='stylesheet']");
  static const Selector& scripts = Selector::builtin("script[src]");
  static const Selector& images = Selector::builtin("img[src]");
  // One pass for all four kinds, in document order.
  static const Selector& any_reference = Selector::any_of({anchors, stylesheets, scripts, images});

  const std::vector<Element> found = elements.select(any_reference);
  references_.reserve(found.size());
  for (const Element& element : found) {
    if (anchors.matches(element)) {
      references_.emplace_back(element, ReferenceKind::kAnchor, *element.attr("href"),
                               document_base_);
    } else if (stylesheets.matches(element)) {
      // The selector does not ask for the href: a stylesheet link without one refers to nothing.
      if (const auto href = element.attr("href")) {
        references_.emplace_back(element, ReferenceKind::kStylesheet, *href, document_base_);
      }
    } else if (scripts.matches(element)) {
      references_.emplace_back(element, ReferenceKind::kScript, *element.attr("src"),
                               document_base_);
    } else if (images.matches(element)) {
      references_.emplace_back(element, ReferenceKind::kImage, *element.attr("src"),
                               document_base_);
    }
  }
}

}  // namespace tarvelin
