/*
 * Gathers the text of a document's block elements, one paragraph per block, and joins such
 * paragraphs into one text. An outer walk visits the elements and, for each block, block_text()
 * starts an inner walk that stops at nested blocks. Text within nested blocks is therefore counted
 * once, under its innermost block.
 */
#include "quarnel/page/extraction_paragraphs.h"

#include <optional>

#include "base/html/selector.h"
#include "quarnel/page/extraction_white_space.h"
#include "quarnel/page/node_walk.h"

namespace tarvelin {
namespace {

using base::html::Element;
using base::html::Node;
using base::html::Selector;

// Type selectors compare these lower-case names with an element's local name in any namespace.
const Selector& block_selector() {
  static const Selector& selector =
      Selector::builtin("p, li, blockquote, pre, h1, h2, h3, h4, h5, h6, td, dd, dt, figcaption");
  return selector;
}

const Selector& non_text_selector() {
  static const Selector& selector = Selector::builtin("script, style, noscript, template");
  return selector;
}

// The block's own text: nested blocks and non-text elements are left out.
std::string block_text(const Element& block) {
  std::string text;
  // Returning true makes the walk go below the node. For <li>One<p>Two</p>three</li> the item
  // yields "One three", and the inner p is left to the outer walk.
  walk_below(block, [&](const Node& node) {
    if (node.is_text()) {
      append_text_piece(node.data(), text);
      return false;
    }
    const std::optional<Element> element = node.as_element();
    if (!element) return false;
    return !element->matches(block_selector()) && !element->matches(non_text_selector());
  });
  // Pieces were trimmed only at their ends, so white space inside a node is still collapsed here.
  return collapse_white_space(text);
}

}  // namespace

std::vector<std::string> extract_paragraphs(const base::html::Document& document) {
  std::vector<std::string> paragraphs;
  walk_below(document.root(), [&](const Node& node) {
    const std::optional<Element> element = node.as_element();
    if (!element) return false;
    if (element->matches(block_selector())) {
      std::string paragraph = block_text(*element);
      if (!paragraph.empty()) paragraphs.push_back(std::move(paragraph));
    }
    // Descends into blocks too, so a nested block gets its own paragraph, after the one enclosing
    // it.
    return true;
  });
  return paragraphs;
}

std::string join_paragraphs(const std::vector<std::string>& paragraphs) {
  std::string joined;
  for (const std::string& paragraph : paragraphs) {
    if (!joined.empty()) joined += "\n\n";
    joined += paragraph;
  }
  return joined;
}

}  // namespace tarvelin
