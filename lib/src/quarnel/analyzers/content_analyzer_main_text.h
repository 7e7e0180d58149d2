// The main text of a page as the content checks read it: the text of its content elements
// (paragraphs, headings, list items, table cells, captions, articles, sections, main and the
// .content / .main-content containers), without code, scripts and templates.
#pragma once

#include <cstddef>
#include <string>

#include "quarnel/extraction/content_text.h"
#include "quarnel/page_facts/page_facts.h"

namespace tarvelin {

// ContentText::main_text of the page, collected within `budget`.
std::string extract_main_text(const PageFacts& facts, std::size_t budget = kMainTextBudget);

}  // namespace tarvelin
