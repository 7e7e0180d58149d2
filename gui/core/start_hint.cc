#include "core/start_hint.h"

namespace tarvelin::gui {

void PrintStartHint(OutputSink& out) {
  out.post("Type ", std::nullopt);
  out.post("crawl <url>", kCommandColor);
  out.post(" to begin a new crawl, or ", std::nullopt);
  out.post("help", kCommandColor);
  out.post(" for a list of commands\n", std::nullopt);
}

}  // namespace tarvelin::gui
