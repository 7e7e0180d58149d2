/*
 * Runs the shared content extraction with paragraph collection switched off and keeps only the
 * main text.
 */
#include "quarnel/analyzers/content_analyzer_main_text.h"

namespace tarvelin {

std::string extract_main_text(const PageFacts& facts, std::size_t budget) {
  return extract_content_text(facts.document(), facts.body(),
                              {.paragraphs = false, .main_text_budget = budget})
      .main_text;
}

}  // namespace tarvelin
