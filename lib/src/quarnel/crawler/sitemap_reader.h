// Reading a sitemap document: the texts of its `loc` elements in document order, whatever
// element holds them (a URL set's `url`, a sitemap index's `sitemap`, or anything else). The
// texts are not tested or normalised; deciding what each one is belongs to the sitemap crawl.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tarvelin::crawler {

// A document that is not well-formed XML; `message` is the display text.
struct SitemapReadError {
  std::string message;
};

// The trimmed, non-empty texts of the `loc` elements (name exactly "loc", no prefix) of a
// UTF-8 document. References to undeclared entities, and character references that name no
// XML character, stay as written; the encoding a declaration names is not acted upon. A
// document without markup gives an empty list. A malformed document gives the error and no
// texts at all.
base::Result<std::vector<std::string>, SitemapReadError> parse_sitemap_locs(
    std::string_view document);

}  // namespace tarvelin::crawler
