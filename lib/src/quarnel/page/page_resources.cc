/*
 * Collects the addresses of a page's links, stylesheets, scripts and images from its parsed
 * document. The base address is settled first, then each attribute value is cleaned, resolved
 * against it and appended to its list. Links are sorted into internal and external after
 * resolving, and each of these two lists holds an address once, while the other three keep
 * repeats. Results are added to what the lists already hold.
 */
#include "quarnel/page/page_resources.h"

#include <optional>
#include <unordered_set>

#include "base/html/selector.h"
#include "quarnel/page/text_extraction.h"

namespace tarvelin {
namespace {

using base::Url;
using base::html::Document;
using base::html::Element;
using base::html::Selector;

std::string_view without_www(std::string_view host) {
  if (host.starts_with("www.")) host.remove_prefix(4);
  return host;
}

// Appends each resolved reference of the attribute; `append` decides where it goes.
template <typename Append>
void for_each_reference(const Document& document, const Selector& selector,
                        std::string_view attribute, const Url& base, Append append) {
  for (const Element& element : document.select(selector)) {
    const std::optional<std::string_view> value = element.attr(attribute);
    // Needed for the stylesheet selector, which also matches a link element without an href.
    if (!value) continue;
    append(resolve_resource_url(base, clean_attribute_value(*value)));
  }
}

// A link list with its set of seen texts, so de-duplication stays linear.
class UniqueList {
 public:
  // Starts from the entries already in the list, so a second extraction into the same resources
  // adds no link twice. The list is held by reference and must outlive this object.
  explicit UniqueList(std::vector<std::string>& list)
      : list_(list), seen_(list.begin(), list.end()) {}
  void add(std::string text) {
    // The set takes a copy, which leaves the text intact to be moved into the list.
    if (seen_.insert(text).second) list_.push_back(std::move(text));
  }

 private:
  std::vector<std::string>& list_;
  std::unordered_set<std::string> seen_;
};

}  // namespace

Url resource_base_url(const Document& document, const Url& page_url) {
  static const Selector& base_href = Selector::builtin("base[href]");
  const std::optional<Element> element = document.select_first(base_href);
  if (!element) return page_url;
  std::optional<Url> base = page_url.join(*element->attr("href"));
  return base ? std::move(*base) : page_url;
}

std::string resolve_resource_url(const Url& base, std::string_view reference) {
  if (reference.starts_with("javascript:") || reference.starts_with("mailto:") ||
      reference.starts_with("tel:")) {
    return std::string(reference);
  }
  if (std::optional<Url> absolute = Url::parse(reference)) {
    if (absolute->scheme() == "http" || absolute->scheme() == "https") {
      return std::string(absolute->href_without_fragment());
    }
  }
  if (std::optional<Url> resolved = base.join(reference)) {
    return std::string(resolved->href_without_fragment());
  }
  return std::string(reference);
}

bool is_internal_link(const Url& site_url, std::string_view candidate) {
  const std::optional<Url> url = Url::parse(candidate);
  if (!url) return candidate.find("://") == std::string_view::npos;
  return url->scheme() == site_url.scheme() &&
         without_www(url->hostname()) == without_www(site_url.hostname());
}

void extract_page_resources(PageResources& resources, const Url& site_url, const Url& page_url,
                            const Document& document) {
  static const Selector& links = Selector::builtin("a[href]");
  static const Selector& stylesheets = Selector::builtin("link[rel='stylesheet']");
  static const Selector& scripts = Selector::builtin("script[src]");
  static const Selector& images = Selector::builtin("img[src]");

  const Url base = resource_base_url(document, page_url);
  UniqueList internal(resources.internal_links);
  UniqueList external(resources.external_links);
  for_each_reference(document, links, "href", base, [&](std::string url) {
    if (is_internal_link(site_url, url)) {
      internal.add(std::move(url));
    } else {
      external.add(std::move(url));
    }
  });
  // The returned function keeps a reference to the list itself, which lives in the resources and
  // so outlasts the call that uses it.
  const auto append_to = [](std::vector<std::string>& list) {
    return [&list](std::string url) { list.push_back(std::move(url)); };
  };
  for_each_reference(document, stylesheets, "href", base, append_to(resources.stylesheets));
  for_each_reference(document, scripts, "src", base, append_to(resources.scripts));
  for_each_reference(document, images, "src", base, append_to(resources.images));
}

}  // namespace tarvelin
