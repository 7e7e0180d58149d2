#include "quarnel/page/extraction_paragraphs.h"

#include <optional>

#include "base/html/selector.h"
#include "quarnel/page/extraction_white_space.h"
#include "quarnel/page/text_extraction.h"

namespace tarvelin {
namespace {

using base::html::Element;
using base::html::Selector;

constexpr const char* kBlocks =
    "p, li, blockquote, pre, h1, h2, h3, h4, h5, h6, td, dd, dt, figcaption";

// Nested blocks and non-text elements are left out of a block's own text.
const std::vector<Selector>& inner_exclusions() {
  static const std::vector<Selector> exclusions = {
      *Selector::parse(kBlocks), *Selector::parse("script, style, noscript, template")};
  return exclusions;
}

}  // namespace

std::vector<std::string> extract_paragraphs(const base::html::Document& document) {
  static const Selector& blocks = Selector::builtin(kBlocks);
  std::vector<std::string> paragraphs;
  for (const Element& block : document.select(blocks)) {
    std::string text;
    // The block itself matches the exclusions, so its children are collected one by one.
    for (const base::html::Node child : block.children()) {
      if (child.is_text()) {
        append_text_piece(child.data(), text);
      } else if (const std::optional<Element> element = child.as_element()) {
        collect_text_nodes(*element, text, &inner_exclusions());
      }
    }
    std::string paragraph = collapse_white_space(text);
    if (!paragraph.empty()) paragraphs.push_back(std::move(paragraph));
  }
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
