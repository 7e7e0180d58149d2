// Whether a preload link for a resource sits next to the element that loads it.
#pragma once

#include <string_view>

#include "base/html/document.h"
#include "base/html/element.h"
#include "quarnel/analyzers/descendants_of_kind.h"

namespace tarvelin {

// Answers, for the elements of one document, whether among the descendants of an element's
// parent element there is a "link[rel='preload']" whose href is exactly a given text. A
// preload link elsewhere in the page, such as in the head for an element in the body, is not
// seen. The hrefs are compared as plain text, so any URL can be asked about. Valid as long as
// the document lives.
class NearbyPreloadLinks {
 public:
  explicit NearbyPreloadLinks(const base::html::Document& document);

  // False when the element has no parent element (its parent is the document).
  bool has(const base::html::Element& element, std::string_view href);

 private:
  DescendantsOfKind links_;
};

}  // namespace tarvelin
