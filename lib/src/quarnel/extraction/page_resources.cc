#include "quarnel/extraction/page_resources.h"

#include <optional>
#include <unordered_set>
#include <utility>

namespace tarvelin {
namespace {

using base::Url;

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

bool is_internal_url(const Url& site_url, const Url& url) {
  return url.scheme() == site_url.scheme() &&
         without_www(url.hostname()) == without_www(site_url.hostname());
}

// The URL a resource list holds for `reference`: its absolute URL, read on its own when it is
// an http(s) URL, else resolved against the document base; none for "javascript:", "mailto:"
// and "tel:" references and for references that do not resolve, which the lists hold as
// written.
const Url* resource_url(const LinkReference& reference) {
  const std::string_view text = reference.cleaned();
  if (text.starts_with("javascript:") || text.starts_with("mailto:") || text.starts_with("tel:")) {
    return nullptr;
  }
  const Url* absolute = reference.url().absolute();
  if (absolute && (absolute->scheme() == "http" || absolute->scheme() == "https")) {
    return absolute;
  }
  return reference.url().resolved();
}

}  // namespace

bool is_internal_link(const Url& site_url, std::string_view candidate) {
  const std::optional<Url> url = Url::parse(candidate);
  if (!url) return candidate.find("://") == std::string_view::npos;
  return is_internal_url(site_url, *url);
}

void extract_page_resources(PageResources& resources, const Url& site_url, const Url& page_url,
                            const PageFacts& facts) {
  UniqueList internal(resources.internal_links);
  UniqueList external(resources.external_links);
  for (const LinkReference& reference : facts.links(page_url).references()) {
    const Url* url = resource_url(reference);
    // Dropping the fragment changes neither the scheme nor the host.
    std::string text(url ? url->href_without_fragment() : reference.cleaned());
    switch (reference.kind()) {
      case ReferenceKind::kAnchor: {
        // Text kept as written is internal when it reads as a URL of the site, or when it is
        // no URL and names no other site.
        const Url* own = url ? url : reference.url().absolute();
        const bool internal_link =
            own ? is_internal_url(site_url, *own) : text.find("://") == std::string::npos;
        (internal_link ? internal : external).add(std::move(text));
        break;
      }
      case ReferenceKind::kStylesheet:
        resources.stylesheets.push_back(std::move(text));
        break;
      case ReferenceKind::kScript:
        resources.scripts.push_back(std::move(text));
        break;
      case ReferenceKind::kImage:
        resources.images.push_back(std::move(text));
        break;
    }
  }
}

}  // namespace tarvelin
