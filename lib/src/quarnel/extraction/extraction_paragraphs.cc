#include "quarnel/extraction/extraction_paragraphs.h"

#include <optional>
#include <string>
#include <vector>

#include "base/html/selector.h"
#include "quarnel/extraction/extraction_white_space.h"
#include "quarnel/extraction/node_walk.h"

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

// An open block element or non-text element while walking the document. Text belongs to the
// innermost one, and is a paragraph's text only when that one is a block.
struct OpenScope {
  Node element;
  std::size_t paragraph;  // the block's slot in the paragraph list; unused for non-text
  bool is_block;
  CollapsedText text;
};

}  // namespace

// One walk over the document: every text node goes to the block that holds it directly, so no
// block's subtree is walked a second time for its text. Each block takes its slot at its start
// tag, which keeps the paragraphs in document order; empty ones are dropped at the end.
std::vector<std::string> extract_paragraphs(const base::html::Document& document) {
  std::vector<std::string> paragraphs;
  std::vector<OpenScope> open;
  walk_elements_and_text(
      document.root(),
      [&](const Element& element) {
        const bool is_block = element.matches(block_selector());
        if (is_block || element.matches(non_text_selector())) {
          open.push_back({element, paragraphs.size(), is_block, {}});
          if (is_block) paragraphs.emplace_back();
        }
        return true;
      },
      [&](const Element& element) {
        if (open.empty() || open.back().element != element) return;
        if (open.back().is_block) paragraphs[open.back().paragraph] = open.back().text.take();
        open.pop_back();
      },
      [&](std::string_view data) {
        if (open.empty() || !open.back().is_block) return;
        open.back().text.separate();
        open.back().text.append(data);
      });
  std::erase_if(paragraphs, [](const std::string& paragraph) { return paragraph.empty(); });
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
