#include "quarnel/page_facts/page_facts.h"

namespace tarvelin {

PageFacts::PageFacts(const base::html::Document& document)
    : document_(&document), elements_(document) {
  static const base::html::Selector& body = base::html::Selector::builtin("body");
  body_ = elements_.select_first(body);
  if (body_) body_text_ = body_->text();
}

}  // namespace tarvelin
