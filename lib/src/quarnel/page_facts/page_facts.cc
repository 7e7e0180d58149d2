/*
 * Indexes the document and finds its body at construction, leaving the body text and links until
 * first asked for.
 */
#include "quarnel/page_facts/page_facts.h"

namespace tarvelin {

PageFacts::PageFacts(const base::html::Document& document, const OutputBudget* budget)
    : document_(&document), budget_(budget), elements_(document) {
  static const base::html::Selector& body = base::html::Selector::builtin("body");
  body_ = elements_.select_first(body);
}

const std::string& PageFacts::body_text() const {
  if (!body_text_) body_text_ = body_ ? body_->text() : std::string();
  return *body_text_;
}

const PageLinks& PageFacts::links(const base::Url& page_url) const {
  // Another page URL replaces the stored links, so references returned earlier then dangle.
  if (!links_ || links_->page_url() != page_url) {
    links_ = std::make_unique<PageLinks>(elements_, page_url);
  }
  return *links_;
}

}  // namespace tarvelin
