// The line the console adds below a query answer's retrieval record when the record names a
// cause the user can act on.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

namespace tarvelin::gui {

// For a topic question asked of a crawl that stored no page vectors (the library's reason
// "no_page_vectors"), the text after the "Note: " label: such a crawl answers every topic
// question empty, and the way to an answer is a crawl with semantic analysis and the sentence
// model. None for any other record.
std::optional<std::string> RetrievalNote(const nlohmann::json& retrieval);

}  // namespace tarvelin::gui
