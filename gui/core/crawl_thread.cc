#include "core/crawl_thread.h"

namespace tarvelin::gui {

// The program has no crawl thread yet: nothing is started and nothing is printed.
void StartCrawl(const LibraryBinding&, OutputSink&, const AppConfig&) {}

}  // namespace tarvelin::gui
