#include "quarnel/page/extraction_paragraphs.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "quarnel/page/extraction_white_space.h"
#include "quarnel/page/node_walk.h"

namespace tarvelin {
namespace {

using base::html::Element;
using base::html::Node;

// Compared with an element's local name, which is what the type selectors of these lower-case
// names compare in any namespace; one name lookup per element instead of a selector list.
constexpr std::array<std::string_view, 14> kBlocks = {"p",  "li", "blockquote", "pre",       "h1",
                                                      "h2", "h3", "h4",         "h5",        "h6",
                                                      "td", "dd", "dt",         "figcaption"};
constexpr std::array<std::string_view, 4> kNonText = {"script", "style", "noscript", "template"};

bool is_block(std::string_view name) {
  return std::find(kBlocks.begin(), kBlocks.end(), name) != kBlocks.end();
}

bool is_non_text(std::string_view name) {
  return std::find(kNonText.begin(), kNonText.end(), name) != kNonText.end();
}

// The block's own text: nested blocks and non-text elements are left out.
std::string block_text(const Element& block) {
  std::string text;
  walk_below(block, [&](const Node& node) {
    if (node.is_text()) {
      append_text_piece(node.data(), text);
      return false;
    }
    const std::optional<Element> element = node.as_element();
    if (!element) return false;
    const std::string_view name = element->name();
    return !is_block(name) && !is_non_text(name);
  });
  return collapse_white_space(text);
}

}  // namespace

std::vector<std::string> extract_paragraphs(const base::html::Document& document) {
  std::vector<std::string> paragraphs;
  walk_below(document.root(), [&](const Node& node) {
    const std::optional<Element> element = node.as_element();
    if (!element) return false;
    if (is_block(element->name())) {
      std::string paragraph = block_text(*element);
      if (!paragraph.empty()) paragraphs.push_back(std::move(paragraph));
    }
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
