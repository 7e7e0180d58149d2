/*
 * Maps one known fallback reason in a retrieval record to a hint, and anything else to nothing.
 */
#include "core/retrieval_note.h"

#include <nlohmann/json.hpp>

namespace tarvelin::gui {

std::optional<std::string> RetrievalNote(const nlohmann::json& retrieval) {
  if (!retrieval.is_object()) return std::nullopt;
  const auto reason = retrieval.find("fallback_reason");
  // The end check comes first because end() must not be dereferenced; a non-string value compares
  // unequal.
  if (reason == retrieval.end() || *reason != "no_page_vectors") return std::nullopt;
  return "this crawl stored no page vectors. Topic questions need a crawl with semantic "
         "analysis and the sentence model (set enable-semantic-analysis true; see \"The "
         "sentence model\" in README.md).\n";
}

}  // namespace tarvelin::gui
