// What the checks of a page read, gathered once from its parsed document: every element in
// document order grouped by tag (for the checks' selector queries, which then test only the
// elements whose tag can match instead of walking the page each time), the text of the body and
// the URL references of its links, style sheets, scripts and images, each read once.
//
// The page analysis gathers the facts right after the parse and hands them to every check. A
// check may still query the document itself where the facts do not hold what it reads. Like
// the document, the facts belong to one thread at a time.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/html/document.h"
#include "base/html/element.h"
#include "base/html/element_index.h"
#include "base/html/selector.h"
#include "base/url.h"
#include "quarnel/page_facts/page_links.h"
#include "quarnel/page_result/output_budget.h"

namespace tarvelin {

class PageFacts {
 public:
  // Walks `document` once; the facts read its tree and must not outlive it. `budget` is the
  // room of the page's stored result when the facts serve a page's analysis; the budget must
  // outlive the facts.
  explicit PageFacts(const base::html::Document& document, const OutputBudget* budget = nullptr);

  PageFacts(const PageFacts&) = delete;
  PageFacts& operator=(const PageFacts&) = delete;

  const base::html::Document& document() const noexcept { return *document_; }

  // What document().select() and document().select_first() give, element for element.
  std::vector<base::html::Element> select(const base::html::Selector& selector) const {
    return elements_.select(selector);
  }
  std::optional<base::html::Element> select_first(const base::html::Selector& selector) const {
    return elements_.select_first(selector);
  }

  // How many elements the page has.
  std::size_t element_count() const noexcept { return elements_.size(); }

  // The first body element, and its text (every text node below it, as Node::text() gives it);
  // none without a body. The text is built when first asked for: few checks read it, and a
  // page's whole text is kept only for them.
  const std::optional<base::html::Element>& body() const noexcept { return body_; }
  const std::string& body_text() const;
  // Hands visit(piece) the pieces of body_text() in order, each a text node's data, while it
  // returns true; for reads that need only the start of the text, which is then never built.
  template <typename Visit>
  void for_each_body_text_piece(Visit&& visit) const;

  // The page's URL references read against `page_url`, the document's own URL. They are read
  // on the first call, by whichever check asks first, and shared by the later calls with the
  // same URL.
  const PageLinks& links(const base::Url& page_url) const;

  // The bytes `section` of the page's stored result has room for now, for a check that builds
  // that section's entries within it (EntryRoom); unbounded outside a page's analysis.
  std::uint64_t room(OutputSection section) const noexcept {
    return budget_ ? budget_->room(section) : std::numeric_limits<std::uint64_t>::max();
  }

 private:
  const base::html::Document* document_;
  const OutputBudget* budget_;
  base::html::ElementIndex elements_;
  std::optional<base::html::Element> body_;
  mutable std::optional<std::string> body_text_;  // built on first use; empty without a body
  // Read on demand: a page whose checks read no links never reads them. One page's facts serve
  // one analysis on one thread.
  mutable std::unique_ptr<PageLinks> links_;
};

template <typename Visit>
void PageFacts::for_each_body_text_piece(Visit&& visit) const {
  if (!body_) return;
  std::optional<base::html::Node> current = body_->first_child();
  while (current) {
    if (current->is_text()) {
      if (!visit(current->data())) return;
    } else if (std::optional<base::html::Node> child = current->first_child()) {
      current = child;
      continue;
    }
    while (!current->next_sibling()) {
      current = current->parent();
      if (*current == *body_) return;
    }
    current = current->next_sibling();
  }
}

}  // namespace tarvelin
