// The console's commands on stored crawls: "list crawls" and "export".
#include "core/command_processor.h"

namespace tarvelin::gui {

// The program does not read the crawl database yet: both commands print nothing.
void CommandProcessor::ListCrawls() {}

void CommandProcessor::ExportCrawl(const std::string&, const std::string&) {}

}  // namespace tarvelin::gui
