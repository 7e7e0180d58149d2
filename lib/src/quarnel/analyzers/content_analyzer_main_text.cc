#include "quarnel/analyzers/content_analyzer_main_text.h"

#include <optional>
#include <vector>

#include "base/html/selector.h"
#include "quarnel/extraction/extraction_white_space.h"

namespace tarvelin {
namespace {

using base::html::Element;
using base::html::Node;
using base::html::Selector;

const Selector& main_content_selector() {
  static const Selector& selector = Selector::builtin(
      "p, h1, h2, h3, h4, h5, h6, li, td, th, figcaption, article, section, main, .content, "
      ".main-content");
  return selector;
}

const Selector& excluded_text_selector() {
  static const Selector& selector =
      Selector::builtin("script, style, code, pre, noscript, template");
  return selector;
}

// What one extraction may still spend; every visited node and every collected byte costs.
struct Budget {
  std::size_t left;

  bool spend(std::size_t cost) {
    if (cost > left) {
      left = 0;
      return false;
    }
    left -= cost;
    return true;
  }
};

// Appends the text nodes below `element` and white space after every element left, skipping
// excluded subtrees (which add no white space either). Iterative, so depth never matters.
// Returns false once the budget is spent.
bool collect_main_text(const Element& element, CollapsedText& output, Budget& budget) {
  const Selector& excluded = excluded_text_selector();
  if (!budget.spend(1)) return false;
  if (element.matches(excluded)) return true;
  std::optional<Node> current = element.first_child();
  while (current) {
    if (!budget.spend(1)) return false;
    bool descend = false;
    if (current->is_text()) {
      const std::string_view text = current->data();
      if (!budget.spend(text.size())) return false;
      output.append(text);
    } else if (const std::optional<Element> child = current->as_element()) {
      if (!child->matches(excluded)) {
        descend = child->first_child().has_value();
        if (!descend) output.separate();
      }
    }
    if (descend) {
      current = current->first_child();
      continue;
    }
    // Climb out of every element whose children are done, closing each with a blank.
    while (!current->next_sibling()) {
      current = current->parent();
      if (*current == element) {
        output.separate();
        return true;
      }
      output.separate();
    }
    current = current->next_sibling();
  }
  output.separate();
  return true;
}

}  // namespace

std::string extract_main_text(const PageFacts& facts, std::size_t budget) {
  std::vector<Element> roots = facts.select(main_content_selector());
  if (roots.empty() && facts.body()) roots.push_back(*facts.body());
  CollapsedText output;
  Budget left{budget};
  for (const Element& root : roots) {
    if (!collect_main_text(root, output, left)) break;
  }
  return output.take();
}

}  // namespace tarvelin
