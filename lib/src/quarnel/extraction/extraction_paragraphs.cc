/*
 * Narrows the shared content walk to its paragraphs alone, and joins such a list into one text.
 */
#include "quarnel/extraction/extraction_paragraphs.h"

#include <string>
#include <vector>

#include "quarnel/extraction/content_text.h"

namespace tarvelin {

std::vector<std::string> extract_paragraphs(const base::html::Document& document) {
  return extract_content_text(document, std::nullopt, {.main_text = false}).paragraphs;
}

std::string join_paragraphs(const std::vector<std::string>& paragraphs) {
  std::string joined;
  for (const std::string& paragraph : paragraphs) {
    // Looks at the text so far, so leading empty strings add no separator.
    if (!joined.empty()) joined += "\n\n";
    joined += paragraph;
  }
  return joined;
}

}  // namespace tarvelin
