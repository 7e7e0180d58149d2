// The main text of a page as the content checks read it: the text of its content elements
// (paragraphs, headings, list items, table cells, captions, articles, sections, main and the
// .content / .main-content containers), without code, scripts and templates.
#pragma once

#include <cstddef>
#include <string>

#include "base/html/document.h"
#include "quarnel/page_facts/page_facts.h"

namespace tarvelin {

// Upper bound on the work of one extraction: nodes visited plus bytes collected. A content
// element nested in another is collected once for itself and once inside each ancestor, so a
// page of deeply nested sections would otherwise cost depth x size in time and memory.
// Ordinary pages stay far below it.
inline constexpr std::size_t kMainTextBudget = 8 * 1024 * 1024;

// The texts of every element matching the content selector, in document order, each followed
// by a blank (so "un<b>believ</b>able" reads "unbeliev able"), white space collapsed to single
// blanks and trimmed. Without content elements the first body is the root; without one either
// the text is empty. Collection stops once `budget` is spent.
std::string extract_main_text(const PageFacts& facts, std::size_t budget = kMainTextBudget);

}  // namespace tarvelin
