// The readable text of a page as the content checks read it, gathered in one walk of the
// document: the main text (the text of the content elements) and the paragraphs (the text of
// each block element). Both collapse white space; each text node is collapsed once and its
// collapsed form added to every text it belongs to.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "base/html/document.h"
#include "base/html/element.h"

namespace tarvelin {

// Upper bound on the work of one main-text extraction: nodes visited plus bytes collected. A
// content element nested in another is collected once for itself and once inside each
// ancestor, so a page of deeply nested sections would otherwise cost depth x size in time and
// memory. Ordinary pages stay far below it.
inline constexpr std::size_t kMainTextBudget = 8 * 1024 * 1024;

struct ContentText {
  // The texts of every element matching the content selector ("p, h1, h2, h3, h4, h5, h6, li,
  // td, th, figcaption, article, section, main, .content, .main-content"), in document order,
  // each followed by a blank (so "un<b>believ</b>able" reads "unbeliev able"), white space
  // collapsed to single blanks and trimmed; script, style, code, pre, noscript and template
  // text is left out. Without content elements the body is the root; without a body the text
  // is empty. Collection stops once the budget is spent: content element by content element,
  // each node visited costing one and each text its bytes.
  std::string main_text;
  // The texts of the block elements (p, li, blockquote, pre, h1-h6, td, dd, dt, figcaption) in
  // document order, white space collapsed, empty ones left out. A block nested in another
  // block is its own paragraph and is not repeated in the outer one; script, style, noscript
  // and template text is left out.
  std::vector<std::string> paragraphs;
};

struct ContentTextParts {
  bool main_text = true;
  bool paragraphs = true;
  std::size_t main_text_budget = kMainTextBudget;
};

// `body` is the document's first body element, the main text's root without content elements.
ContentText extract_content_text(const base::html::Document& document,
                                 const std::optional<base::html::Element>& body,
                                 const ContentTextParts& parts = {});

}  // namespace tarvelin
