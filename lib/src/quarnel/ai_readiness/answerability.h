// How easily an answer engine can quote a page: question-shaped headings, lists or tables to
// lift answers from, and FAQ questions of the structured data that the page does not show.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/html/document.h"
#include "quarnel/issues/warning_output.h"
#include "quarnel/page_facts/page_facts.h"

namespace tarvelin::ai_readiness {

// On a body of 300 words or more: "ai_readiness.no_question_headings" when two or more
// headings (h1-h4) exist and none is a question, "ai_readiness.no_extractable_structure" when
// there is no ul, ol, table or dl. On any page: "ai_readiness.faq_markup_not_visible" counting
// the JSON-LD FAQ questions whose normalised text the normalised body text does not contain.
std::vector<WarningOutput> check_answerability(const PageFacts& facts);

// Appends the "name" of every object at any depth whose "@type" is exactly the string
// "Question" and whose "name" is a string, in document order.
void collect_faq_questions(const nlohmann::json& value, std::vector<std::string>& questions);

}  // namespace tarvelin::ai_readiness
