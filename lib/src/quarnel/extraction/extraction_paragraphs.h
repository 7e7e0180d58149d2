// The paragraphs of a page for the paragraph-level content checks: one text per block element,
// so long or repeated paragraphs are judged as the reader sees them.
#pragma once

#include <string>
#include <vector>

#include "base/html/document.h"

namespace tarvelin {

// The texts of the block elements (p, li, blockquote, pre, h1-h6, td, dd, dt, figcaption) in
// document order, white space collapsed, empty ones left out. A block nested in another block
// is its own paragraph and is not repeated in the outer one; script, style, noscript and
// template text is left out.
std::vector<std::string> extract_paragraphs(const base::html::Document& document);

// The paragraphs joined with "\n\n", the form the paragraph checks split again.
std::string join_paragraphs(const std::vector<std::string>& paragraphs);

}  // namespace tarvelin
