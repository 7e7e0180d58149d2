// Free text typed into the console: requests for the library's interpreter and questions for
// its metrics engine.
#include "core/command_processor.h"

namespace tarvelin::gui {

// The interpreter is not consulted yet, so every request takes the road of a line the
// interpreter does not claim: it is asked as a question.
void CommandProcessor::RunNaturalLanguageCommand(const std::string& line) {
  RunNaturalLanguageQuery(line, false);
}

// Only the library's refusal is handled yet: a library without the metrics engine makes the
// line an unknown command, the one place where a line is reported as such.
void CommandProcessor::RunNaturalLanguageQuery(const std::string& question, bool) {
  const bool has_free = library_.lookup("free_string") != nullptr;
  const bool has_query = library_.lookup("query_crawl_metrics_nl_ffi") != nullptr ||
                         library_.lookup("query_crawl_metrics_nl_ffi_with_options") != nullptr;
  if (has_free && has_query) return;
  PrintColored("Error: ", kErrorColor);
  Print("Unknown command '");
  Print(question);
  Print("'\n");
  Print("Type ");
  PrintColored("help", kCommandColor);
  Print(" for a list of available commands\n\n");
}

}  // namespace tarvelin::gui
