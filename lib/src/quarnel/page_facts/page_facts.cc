#include "quarnel/page_facts/page_facts.h"

namespace tarvelin {

PageFacts::PageFacts(const base::html::Document& document)
    : document_(&document), elements_(document) {
  static const base::html::Selector& body = base::html::Selector::builtin("body");
  body_ = elements_.select_first(body);
}

const std::string& PageFacts::body_text() const {
  if (!body_text_) body_text_ = body_ ? body_->text() : std::string();
  return *body_text_;
}

}  // namespace tarvelin
