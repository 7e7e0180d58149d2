// The resource step of page analysis: a page's links (internal and external) and the URLs of
// its style sheets, scripts and images, resolved to absolute URLs.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/html/document.h"
#include "base/url.h"
#include "quarnel/page_facts/page_facts.h"

namespace tarvelin {

struct PageResources {
  std::vector<std::string> internal_links;  // each URL once, in order of first appearance
  std::vector<std::string> external_links;  // each URL once, in order of first appearance
  std::vector<std::string> stylesheets;     // document order, repeats kept
  std::vector<std::string> scripts;
  std::vector<std::string> images;

  // How many entries past each list the extraction did not build, for want of room in the
  // page's stored result; the fitting counts them as left out. Never stored.
  struct NotBuilt {
    std::size_t internal_links = 0;
    std::size_t external_links = 0;
    std::size_t stylesheets = 0;
    std::size_t scripts = 0;
    std::size_t images = 0;
  };
  NotBuilt not_built;
};

// Appends the page's resources to `resources`: each absolute URL without its fragment, and
// "javascript:", "mailto:" and "tel:" references and references that do not resolve as written
// (backslashes and outer double quotes removed). References resolve against the page's own URL,
// or its <base href> when it has one; a link is internal when it shares the scheme and host
// (one leading "www." ignored) of `site_url`, the page's scheme and the crawl's base domain.
//
// Each list is built within the room its section of the page's stored result has (the facts'
// room): past the first entry that does not fit, entries are only counted in
// `resources.not_built`, so that fitting the lists afterwards keeps exactly what it would keep
// of the whole lists. The links are told apart without a copy of each.
void extract_page_resources(PageResources& resources, const base::Url& site_url,
                            const base::Url& page_url, const PageFacts& facts);

// Whether `candidate` belongs to the site of `site_url` (same scheme, same host text with one
// leading "www." ignored); text that is no absolute URL is internal unless it holds "://".
bool is_internal_link(const base::Url& site_url, std::string_view candidate);

}  // namespace tarvelin
