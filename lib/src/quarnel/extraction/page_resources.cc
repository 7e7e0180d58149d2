#include "quarnel/extraction/page_resources.h"

#include <optional>
#include <unordered_set>

#include "base/html/selector.h"
#include "quarnel/extraction/text_extraction.h"

namespace tarvelin {
namespace {

using base::Url;
using base::html::Element;
using base::html::Selector;

std::string_view without_www(std::string_view host) {
  if (host.starts_with("www.")) host.remove_prefix(4);
  return host;
}

// A link list with its set of seen texts, so de-duplication stays linear.
class UniqueList {
 public:
  explicit UniqueList(std::vector<std::string>& list)
      : list_(list), seen_(list.begin(), list.end()) {}
  void add(std::string text) {
    if (seen_.insert(text).second) list_.push_back(std::move(text));
  }

 private:
  std::vector<std::string>& list_;
  std::unordered_set<std::string> seen_;
};

}  // namespace

Url resource_base_url(const PageFacts& facts, const Url& page_url) {
  static const Selector& base_href = Selector::builtin("base[href]");
  const std::optional<Element> element = facts.select_first(base_href);
  if (!element) return page_url;
  std::optional<Url> base = page_url.join(*element->attr("href"));
  return base ? std::move(*base) : page_url;
}

namespace {

// The resolved URL of `reference` when it resolves to one that resolve_resource_url keeps;
// nullopt for references it returns unchanged.
std::optional<Url> resolved_resource(const Url& base, std::string_view reference) {
  if (reference.starts_with("javascript:") || reference.starts_with("mailto:") ||
      reference.starts_with("tel:")) {
    return std::nullopt;
  }
  if (std::optional<Url> absolute = Url::parse(reference)) {
    if (absolute->scheme() == "http" || absolute->scheme() == "https") return absolute;
  }
  return base.join(reference);
}

bool is_internal_url(const Url& site_url, const Url& url) {
  return url.scheme() == site_url.scheme() &&
         without_www(url.hostname()) == without_www(site_url.hostname());
}

// A resolved link's scheme and host are known without parsing its text again: dropping the
// fragment changes neither.
void add_link(const Element& element, const Url& site_url, const Url& base, UniqueList& internal,
              UniqueList& external) {
  const std::optional<std::string_view> value = element.attr("href");
  if (!value) return;
  const std::string reference = clean_attribute_value(*value);
  const std::optional<Url> resolved = resolved_resource(base, reference);
  std::string url(resolved ? resolved->href_without_fragment() : reference);
  const bool internal_link =
      resolved ? is_internal_url(site_url, *resolved) : is_internal_link(site_url, url);
  (internal_link ? internal : external).add(std::move(url));
}

}  // namespace

std::string resolve_resource_url(const Url& base, std::string_view reference) {
  const std::optional<Url> resolved = resolved_resource(base, reference);
  return std::string(resolved ? resolved->href_without_fragment() : reference);
}

bool is_internal_link(const Url& site_url, std::string_view candidate) {
  const std::optional<Url> url = Url::parse(candidate);
  if (!url) return candidate.find("://") == std::string_view::npos;
  return is_internal_url(site_url, *url);
}

void extract_page_resources(PageResources& resources, const Url& site_url, const Url& page_url,
                            const PageFacts& facts) {
  static const Selector& links = Selector::builtin("a[href]");
  static const Selector& stylesheets = Selector::builtin("link[rel='stylesheet']");
  static const Selector& scripts = Selector::builtin("script[src]");
  static const Selector& images = Selector::builtin("img[src]");
  // One walk over the document for all four kinds; each list keeps document order.
  static const Selector& any_resource = Selector::any_of({links, stylesheets, scripts, images});

  const Url base = resource_base_url(facts, page_url);
  UniqueList internal(resources.internal_links);
  UniqueList external(resources.external_links);
  const auto add_reference = [&base](const Element& element, std::string_view attribute,
                                     std::vector<std::string>& list) {
    if (const std::optional<std::string_view> value = element.attr(attribute)) {
      list.push_back(resolve_resource_url(base, clean_attribute_value(*value)));
    }
  };
  for (const Element& element : facts.select(any_resource)) {
    if (links.matches(element)) {
      add_link(element, site_url, base, internal, external);
    } else if (stylesheets.matches(element)) {
      add_reference(element, "href", resources.stylesheets);
    } else if (scripts.matches(element)) {
      add_reference(element, "src", resources.scripts);
    } else if (images.matches(element)) {
      add_reference(element, "src", resources.images);
    }
  }
}

}  // namespace tarvelin
